#!/usr/bin/env python3
"""Converts a folder of films on a Dask cluster, as `vornfilm export` would.

    python3 dask_export.py FILMS OUT [--scheduler tcp://HOST:8786] [--workers N]

Each film FILMS/NAME.film becomes OUT/NAME/f0001.png... (frames at display
size, numbered from 1) and OUT/NAME.wav (the soundtrack as a viewer hears it,
16-bit stereo at 44100 Hz). Without --scheduler a LocalCluster of this
machine's processors does the work. The films travel to the workers as bytes
and the pictures come back as bytes, so the workers need no shared folder,
only the vornfilm module.
"""
import argparse
import io
import os
import sys
import wave

EXPORT_RATE = 44100


def convert(data):
    """One film's bytes to {relative name: file bytes}; runs on a worker."""
    import numpy as np
    import vornfilm
    from PIL import Image

    film = vornfilm.open(data)
    files = {}
    for index in range(film.frame_count):
        picture = io.BytesIO()
        Image.fromarray(film.frame_rgb(index)).save(picture, "PNG")
        files["f%04d.png" % (index + 1)] = picture.getvalue()
    audio = np.ascontiguousarray(film.soundtrack_audio(rate=EXPORT_RATE, channels=2), dtype="<i2")
    sound = io.BytesIO()
    with wave.open(sound, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(EXPORT_RATE)
        out.writeframes(audio.tobytes())
    files[".wav"] = sound.getvalue()
    return files


def write_outputs(out, name, files):
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    for relative, content in files.items():
        path = folder + ".wav" if relative == ".wav" else os.path.join(folder, relative)
        # Under a temporary name first, so that a stopped run leaves no part-written file.
        with open(path + ".part", "wb") as f:
            f.write(content)
        os.replace(path + ".part", path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("films", help="folder of .film files")
    parser.add_argument("out", help="folder for the outputs")
    parser.add_argument("--scheduler", help="address of a running dask scheduler (default: a LocalCluster)")
    parser.add_argument("--workers", type=int, help="LocalCluster workers (default: one a processor)")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster, as_completed

    names = sorted(f for f in os.listdir(args.films) if f.endswith(".film"))
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    failed = 0
    try:
        futures = {}
        for name in names:
            with open(os.path.join(args.films, name), "rb") as f:
                futures[client.submit(convert, f.read(), key="convert-" + name, pure=False)] = name
        for future in as_completed(futures):
            name = futures[future]
            try:
                files = future.result()
            except Exception as error:  # one bad film does not stop the others
                print("%s: %s" % (name, error), file=sys.stderr)
                failed += 1
                continue
            write_outputs(args.out, name[: -len(".film")], files)
            print("%s: %d frames to %s" % (name, len(files) - 1, os.path.join(args.out, name[: -len(".film")])))
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
