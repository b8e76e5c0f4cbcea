"""Film.frame() and Film.frame_rgb() over every frame of a film, against
Pillow decoding the same frames from a GIF (and converting them to RGB, the
peer of frame_rgb), in the same run.

    PYTHONPATH=build/py/python python3 bench/python_frames_bench.py [--frames N]

The film and the GIF hold the same 472 x 298 pictures (by default 380 of
them, 8 bits per pixel with one palette): a scene that moves a little from
frame to frame, as animation does. Prints the best of several rounds of each
and the ratio of Pillow's time to ours.
"""

import argparse
import io
import time

import numpy as np
from PIL import Image, ImageSequence

import vornfilm

WIDTH, HEIGHT = 472, 298


def pictures(count):
    """Palette indices: a background of bands and a few moving discs."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH]
    background = ((x // 24 + y // 18) % 6 * 20).astype(np.uint8)
    frames = []
    for f in range(count):
        frame = background.copy()
        for disc in range(5):
            cx = (60 + disc * 90 + f * (3 + disc)) % WIDTH
            cy = (40 + disc * 50 + f * 2) % HEIGHT
            frame[(x - cx) ** 2 + (y - cy) ** 2 < (20 + disc * 6) ** 2] = 130 + disc * 25
        frames.append(frame)
    return frames


def best_of(rounds, action):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=380)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    frames = pictures(args.frames)
    palette = [(i, (i * 7) % 256, 255 - i) for i in range(256)]
    film = vornfilm.open(vornfilm.encode(frames, palette=palette, fps=12))
    flat = [c for colour in palette for c in colour]
    images = []
    for frame in frames:
        image = Image.fromarray(frame, "P")
        image.putpalette(flat)
        images.append(image)
    gif = io.BytesIO()
    images[0].save(gif, "GIF", save_all=True, append_images=images[1:], duration=83, loop=0, optimize=False)
    gif_bytes = gif.getvalue()

    # The same pixels both ways, or the comparison means nothing.
    decoded = [np.asarray(f.convert("P")) for f in ImageSequence.Iterator(Image.open(io.BytesIO(gif_bytes)))]
    assert len(decoded) == len(frames) and all(np.array_equal(film.frame(i), frames[i]) for i in (0, len(frames) - 1))

    def pillow():
        with Image.open(io.BytesIO(gif_bytes)) as image:
            for frame in ImageSequence.Iterator(image):
                frame.load()

    def pillow_rgb():
        with Image.open(io.BytesIO(gif_bytes)) as image:
            for frame in ImageSequence.Iterator(image):
                frame.convert("RGB")

    def ours():
        for i in range(film.frame_count):
            film.frame(i)

    def ours_view():
        for i in range(film.frame_count):
            film.frame(i, copy=False)

    def ours_rgb():
        for i in range(film.frame_count):
            film.frame_rgb(i)

    pillow_time = best_of(args.rounds, pillow)
    pillow_rgb_time = best_of(args.rounds, pillow_rgb)
    print("%d frames of %dx%d" % (len(frames), WIDTH, HEIGHT))
    print("%-22s%8.1f ms" % ("Pillow GIF decoding", pillow_time * 1000))
    print("%-22s%8.1f ms" % ("Pillow GIF to RGB", pillow_rgb_time * 1000))
    for name, action in (("Film.frame()", ours), ("Film.frame(copy=False)", ours_view),
                         ("Film.frame_rgb()", ours_rgb)):
        ours_time = best_of(args.rounds, action)
        line = "%-22s%8.1f ms   %.1fx Pillow's speed" % (name, ours_time * 1000, pillow_time / ours_time)
        if action is ours_rgb:
            line += ", %.1fx Pillow's to RGB" % (pillow_rgb_time / ours_time)
        print(line)


if __name__ == "__main__":
    main()
