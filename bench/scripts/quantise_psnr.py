#!/usr/bin/env python3
"""How faithfully `vornfilm make --depth 8` keeps photos, beside Pillow's quantize(256).

    python3 bench/scripts/quantise_psnr.py [--program build/native/bin/vornfilm] [--testdata DIR] [PICTURE ...]

Each picture goes through make (with --dither none and fs) and export, and the
PSNR of what comes back against the picture is printed with Pillow's. Without
pictures it takes the photos in ../shared/testdata when they are there (their
256-colour GIFs softened, so they have the many colours of a photo) and a
picture of its own: gradients with noise.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def psnr(want, got):
    a = np.asarray(want.convert("RGB"), dtype=np.float64)
    b = np.asarray(got.convert("RGB"), dtype=np.float64)
    error = ((a - b) ** 2).mean()
    return float("inf") if error == 0 else 10 * np.log10(255.0**2 / error)


def own_pictures(folder, testdata):
    pictures = []
    for name in ("harvesters.gif", "hibiscus.regular.gif"):
        path = os.path.join(testdata, name)
        if os.path.exists(path):
            soft = Image.open(path).convert("RGB").filter(ImageFilter.GaussianBlur(1.2))
            out = os.path.join(folder, name.replace(".gif", ".png"))
            soft.save(out)
            pictures.append(out)
    height, width = 480, 640
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([128 + 127 * np.sin(x / 50.0) * np.cos(y / 70.0), x * 255.0 / width, y * 255.0 / height], -1)
    rgb += np.random.default_rng(1).normal(0, 6, rgb.shape)
    out = os.path.join(folder, "gradient.png")
    Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8)).save(out)
    pictures.append(out)
    return pictures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "native", "bin", "vornfilm"))
    parser.add_argument("--testdata", default=os.path.join(ROOT, "..", "shared", "testdata"))
    parser.add_argument("pictures", nargs="*")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vornfilm-psnr-") as folder:
        pictures = args.pictures or own_pictures(folder, args.testdata)
        print(f"{'picture':28} {'colours':>8} {'Pillow':>8} {'ours':>8} {'ours fs':>8} {'ours-Pillow':>11}")
        for path in pictures:
            picture = Image.open(path).convert("RGB")
            colours = len(picture.getcolors(1 << 24))
            row = [psnr(picture, picture.quantize(256))]
            for dither in ("none", "fs"):
                film, back = os.path.join(folder, "q.vf"), os.path.join(folder, "q.png")
                subprocess.run([args.program, "make", "-y", "-o", film, "--depth", "8", "--dither", dither, path],
                               check=True, stdout=subprocess.DEVNULL)
                subprocess.run([args.program, "export", "-y", film, "-o", back], check=True, stdout=subprocess.DEVNULL)
                row.append(psnr(picture, Image.open(back)))
            print(f"{os.path.basename(path):28} {colours:8} {row[0]:8.2f} {row[1]:8.2f} {row[2]:8.2f} {row[1] - row[0]:+11.2f}")


if __name__ == "__main__":
    sys.exit(main())
