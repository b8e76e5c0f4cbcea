"""Fixtures: small films made with vornfilm's own writer."""

import pytest

import vornfilm
from helpers import make_frames, make_palette


@pytest.fixture
def small_film():
    """Three 8-bit frames of 5 x 3 pixels at 25 frames a second, and what made them."""
    frames = make_frames(8, 5, 3, 3)
    palette = make_palette(8)
    return vornfilm.encode(frames, palette=palette, fps=25), frames, palette
