#!/usr/bin/env python3
"""Frames of a few animations for bench/scripts/export_vs_ffmpeg.sh, as PNG series.

    python3 bench/scripts/make_animations.py OUT_DIR [--testdata DIR]

Writes OUT_DIR/NAME/f%04d.png for each animation: "sprite" (a ball moving over
a still photo, 640 x 480, 120 frames: little changes from frame to frame),
"pan" (a photo sliding by, 480 x 320, 60 frames: everything changes) and
"flat" (cartoon shapes on a flat ground, 320 x 240, 200 frames). The photo is
../shared/testdata/harvesters.gif when it is there, else gradients of our own.
"""
import argparse
import os

import numpy as np
from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def photo(testdata, width, height):
    path = os.path.join(testdata, "harvesters.gif")
    if os.path.exists(path):
        return Image.open(path).convert("RGB").resize((width, height), Image.LANCZOS)
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([128 + 127 * np.sin(x / 40.0) * np.cos(y / 55.0), x * 255.0 / width, y * 255.0 / height], -1)
    return Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8))


def save(frames, folder):
    os.makedirs(folder, exist_ok=True)
    for i, frame in enumerate(frames):
        frame.save(os.path.join(folder, "f%04d.png" % (i + 1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--testdata", default=os.path.join(ROOT, "..", "shared", "testdata"))
    args = parser.parse_args()
    # 256 colours at most, as a film of 8 bits holds them.
    still = photo(args.testdata, 640, 480).quantize(255).convert("RGB")
    frames = []
    for i in range(120):
        frame = still.copy()
        x, y = 40 + i * 4, 240 + int(150 * np.sin(i / 12.0))
        ImageDraw.Draw(frame).ellipse((x - 24, y - 24, x + 24, y + 24), fill=(250, 40, 30))
        frames.append(frame)
    save(frames, os.path.join(args.out, "sprite"))
    wide = photo(args.testdata, 960, 320).quantize(256).convert("RGB")
    save([wide.crop((i * 8, 0, i * 8 + 480, 320)) for i in range(60)], os.path.join(args.out, "pan"))
    frames = []
    for i in range(200):
        frame = Image.new("RGB", (320, 240), (90, 160, 220))
        draw = ImageDraw.Draw(frame)
        draw.rectangle((0, 180, 320, 240), fill=(60, 140, 60))
        draw.ellipse((i * 3 % 360 - 40, 60, i * 3 % 360, 100), fill=(255, 255, 255))
        draw.rectangle((140, 120 - abs(i % 40 - 20), 180, 180 - abs(i % 40 - 20)), fill=(200, 60, 40))
        frames.append(frame)
    save(frames, os.path.join(args.out, "flat"))


if __name__ == "__main__":
    main()
