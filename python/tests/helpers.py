"""Helpers for the tests: small frames and palettes, and a look inside film files."""

import struct

import numpy as np

DEPTHS = (1, 4, 8, 16, 32)


def pixel_dtype(bits):
    return {16: np.uint16, 32: np.uint32}.get(bits, np.uint8)


def make_frames(bits, width, height, count, seed=1):
    """Frames of random pixel values that use the whole range of the depth."""
    rng = np.random.default_rng(seed)
    top = {16: 0x8000, 32: 1 << 24}.get(bits, 1 << bits)
    return [rng.integers(0, top, size=(height, width)).astype(pixel_dtype(bits)) for _ in range(count)]


def make_palette(bits):
    """A palette of distinct colours with no spare low nibbles, so the player keeps it as it is."""
    size = {1: 2, 4: 16}.get(bits, 256)
    return [((i * 37 + 5) % 256, (i * 91 + 3) % 256, (255 - i) % 256) for i in range(size)]


def chunks(data):
    """(tag, start, end) of each chunk of a film file, end including the pad."""
    found, offset = [], 0
    while offset + 8 <= len(data):
        tag, length = data[offset:offset + 4], struct.unpack_from("<I", data, offset + 4)[0]
        end = offset + ((length + 3) & ~3)
        found.append((tag, offset, end))
        offset = end
    return found


def without_chunk(data, tag):
    kept = [data[start:end] for t, start, end in chunks(data) if t != tag]
    return b"".join(kept)


def expected_rgb(pixels, bits, palette):
    """What a frame of these pixel values looks like."""
    if bits <= 8:
        return np.array(palette, dtype=np.uint8)[pixels]
    if bits == 16:
        fives = np.stack([(pixels >> shift) & 31 for shift in (0, 5, 10)], axis=-1).astype(np.uint8)
        return (fives << 3) | (fives >> 2)
    return np.stack([(pixels >> shift) & 255 for shift in (0, 8, 16)], axis=-1).astype(np.uint8)
