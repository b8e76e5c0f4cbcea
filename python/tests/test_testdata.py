"""Films made from real pictures, when the shared test pictures are there."""

import os
import pathlib

import numpy as np
import pytest
from PIL import Image, ImageSequence

import vornfilm

ROOT = pathlib.Path(__file__).resolve().parents[2]
# VORNFILM_TESTDATA, else ../shared/testdata beside the project (or beside
# the folder of worktrees that holds it).
FOLDERS = [pathlib.Path(os.environ.get("VORNFILM_TESTDATA", ROOT / "missing")),
           ROOT.parent / "shared" / "testdata", ROOT.parent.parent / "shared" / "testdata"]
TESTDATA = next((folder for folder in FOLDERS if folder.is_dir()), None)
GIFS = sorted(TESTDATA.glob("*.gif")) if TESTDATA else []

pytestmark = pytest.mark.skipif(not GIFS, reason="no test pictures in ../shared/testdata")


@pytest.mark.parametrize("gif", GIFS, ids=[gif.name for gif in GIFS])
def test_first_frame_as_an_8_bit_film(gif):
    with Image.open(gif) as image:
        indexed = image if image.mode in ("P", "L") else image.convert("P")
        palette = indexed.getpalette() if indexed.mode == "P" else [(v, v, v) for v in range(256)]
        pixels = np.asarray(indexed)
        rgb = np.asarray(indexed.convert("RGB"))
    film = vornfilm.open(vornfilm.encode([pixels], palette=palette))
    np.testing.assert_array_equal(film.frame(0), pixels)
    np.testing.assert_array_equal(film.frame_rgb(0), rgb)


@pytest.mark.parametrize("gif", GIFS, ids=[gif.name for gif in GIFS])
def test_every_frame_as_a_32_bit_film(gif):
    with Image.open(gif) as image:
        duration = image.info.get("duration") or 100
        frames = [np.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(image)]
    film = vornfilm.open(vornfilm.encode(frames, period_ms=duration))
    assert film.frame_count == len(frames) and film.frame_period_ms == duration
    for index, want in enumerate(frames):
        np.testing.assert_array_equal(film.frame_rgb(index), want)
