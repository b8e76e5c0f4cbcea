"""Films written with vornfilm.write and read back with vornfilm.open."""

import numpy as np
import pytest

import vornfilm
from helpers import DEPTHS, expected_rgb, make_frames, make_palette, pixel_dtype

# Widths that leave every kind of row end: a part byte, a part word, none.
SIZES = [(1, 1), (5, 3), (33, 2), (8, 4)]


@pytest.mark.parametrize("bits", DEPTHS)
@pytest.mark.parametrize("width,height", SIZES)
def test_frames_come_back_as_written(bits, width, height):
    frames = make_frames(bits, width, height, 3, seed=width * 100 + bits)
    palette = make_palette(bits) if bits <= 8 else None
    film = vornfilm.open(vornfilm.encode(frames, palette=palette, bits_per_pixel=bits))

    assert (film.frame_count, film.size, film.display_size, film.bits_per_pixel) == (
        3, (width, height), (width, height), bits)
    for index in (2, 0, 1):  # out of order, so no frame is left over from the one before
        pixels = film.frame(index)
        assert pixels.dtype == pixel_dtype(bits) and pixels.shape == (height, width)
        np.testing.assert_array_equal(pixels, frames[index])
        colours = film.palette if bits <= 8 else None
        np.testing.assert_array_equal(film.frame_rgb(index), expected_rgb(frames[index], bits, colours))
    if bits <= 8:
        assert film.palette == palette


def test_iteration_indexing_and_length(small_film):
    data, frames, _ = small_film
    film = vornfilm.open(data)
    assert len(film) == 3
    for got, want in zip(film, frames, strict=True):
        np.testing.assert_array_equal(got, want)
    np.testing.assert_array_equal(film.frame(-1), frames[2])
    for bad in (3, -4):
        with pytest.raises(IndexError, match="out of range"):
            film.frame(bad)
        with pytest.raises(IndexError):
            film.frame_rgb(bad)


@pytest.mark.parametrize("shift,pixel_size,display_size", [
    ((2, 0), (4, 3), (8, 3)),
    ((0, 3), (4, 3), (4, 6)),
    ((1, 1), (4, 3), (4, 3)),  # a shift of 1 halves nothing on screen
    ((2, 2), (4, 3), (8, 6)),
])
def test_coarse_pixels_are_shown_doubled(shift, pixel_size, display_size):
    frames = make_frames(8, *pixel_size, 1)
    film = vornfilm.open(vornfilm.encode(frames, palette=make_palette(8), shift=shift))
    assert film.size == pixel_size and film.display_size == display_size

    stored = film.frame(0)
    np.testing.assert_array_equal(stored, frames[0])
    rows, columns = display_size[1] // pixel_size[1], display_size[0] // pixel_size[0]
    doubled = np.repeat(np.repeat(frames[0], rows, axis=0), columns, axis=1)
    np.testing.assert_array_equal(film.frame(0, display_size=True), doubled)
    shown = expected_rgb(doubled, 8, film.palette)
    np.testing.assert_array_equal(film.frame_rgb(0), shown)
    np.testing.assert_array_equal(film.frame_rgb(0, display_size=False), expected_rgb(stored, 8, film.palette))


@pytest.mark.parametrize("rate,period", [
    ({"fps": 25}, 40),
    ({"fps": 3}, 333),
    ({"period_ms": 120}, 120),
    ({"period_ms": 125}, 125),
    ({"period_ms": 33}, 33),  # not a multiple of 10: as vornfilm make --period writes it
    ({"fps": 12.5}, 80),  # as vornfilm make --fps 12.5
    ({"fps": 29.97}, 33),
    ({"fps": None}, 125),  # no rate in the file
])
def test_frame_period(rate, period):
    film = vornfilm.open(vornfilm.encode(make_frames(8, 2, 2, 1), **rate))
    assert film.frame_period_ms == period


def test_base_colours_expand_to_256():
    base = [(i * 17, (15 - i) * 17, 0x55) for i in range(16)]
    film = vornfilm.open(vornfilm.encode([np.arange(256, dtype=np.uint8).reshape(16, 16)], palette=base))
    assert len(film.palette) == 256
    # Indices 0-15 are the base colours with the bits that higher indices
    # set cleared; index 255 sets them all again.
    assert film.palette[0] == (0x00, 0x33, 0x55) and film.palette[255] == (0xFF, 0xCC, 0xDD)
    np.testing.assert_array_equal(film.frame_rgb(0).reshape(256, 3), np.array(film.palette, dtype=np.uint8))


def test_open_takes_a_path_a_file_and_bytes(tmp_path, small_film):
    data, frames, palette = small_film
    path = tmp_path / "small.film"
    vornfilm.write(path, frames, palette=palette, fps=25)
    assert path.read_bytes() == data
    with open(path, "rb") as file:
        sources = [path, str(path), file, data, bytearray(data), memoryview(data)]
        for source in sources:
            np.testing.assert_array_equal(vornfilm.open(source).frame(1), frames[1])


def test_rgb_frames_are_written_at_32_and_16_bits():
    rgb = np.random.default_rng(7).integers(0, 256, size=(3, 4, 3)).astype(np.uint8)
    film = vornfilm.open(vornfilm.encode([rgb]))
    assert film.bits_per_pixel == 32
    np.testing.assert_array_equal(film.frame_rgb(0), rgb)
    film16 = vornfilm.open(vornfilm.encode([rgb], bits_per_pixel=16))
    # Each channel to the nearest of 32 levels, as vornfilm make does: 5
    # rounds up to level 1 where cutting off the low bits would give 0.
    fives = (rgb.astype(np.uint32) * 31 + 127) // 255
    np.testing.assert_array_equal(film16.frame_rgb(0), (fives << 3) | (fives >> 2))
    edges = np.array([[[4, 5, 132], [255, 0, 251]]], np.uint8)
    words = vornfilm.open(vornfilm.encode([edges], bits_per_pixel=16)).frame(0)
    np.testing.assert_array_equal(words, [[0 | 1 << 5 | 16 << 10, 31 | 0 << 5 | 31 << 10]])


def test_frames_of_one_film_from_many_threads():
    from concurrent.futures import ThreadPoolExecutor

    frames = make_frames(4, 64, 48, 6)
    film = vornfilm.open(vornfilm.encode(frames, palette=make_palette(4), bits_per_pixel=4))
    order = [i % 6 for i in range(60)]
    with ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(film.frame, order))
    for index, pixels in zip(order, results):
        np.testing.assert_array_equal(pixels, frames[index])


def test_version_is_the_projects_one():
    import pathlib
    import re
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    assert vornfilm.__version__ == re.search(r"project\(vornfilm VERSION ([0-9.]+)", cmake).group(1)


@pytest.mark.parametrize("bits", (1, 4, 8))
def test_colour_frames_are_quantised_at_8_bits_and_fewer(bits):
    rng = np.random.default_rng(bits)
    colours = rng.integers(0, 256, size=(1 << min(bits, 3), 3), dtype=np.uint8)
    frames = [colours[rng.integers(0, len(colours), size=(6, 9))] for _ in range(3)]
    film = vornfilm.open(vornfilm.encode(frames, bits_per_pixel=bits))
    assert film.bits_per_pixel == bits
    for index, frame in enumerate(frames):  # as few colours as the depth holds: exact
        np.testing.assert_array_equal(film.frame_rgb(index), frame)


def test_many_colours_share_one_palette_and_a_given_palette_is_kept():
    rng = np.random.default_rng(5)
    frames = [rng.integers(0, 256, size=(24, 32, 3), dtype=np.uint8) for _ in range(2)]
    film = vornfilm.open(vornfilm.encode(frames, bits_per_pixel=8))
    for index, frame in enumerate(frames):
        shown = film.frame_rgb(index).astype(int)
        # Each pixel is its palette's nearest colour to the one given.
        palette = np.array(film.palette, dtype=int)
        distances = ((frame.astype(int)[:, :, None, :] - palette[None, None]) ** 2).sum(-1)
        np.testing.assert_array_equal(((shown - frame) ** 2).sum(-1), distances.min(-1))
        assert np.abs(shown - frame).mean() < 24

    grey = [(0, 0, 0), (128, 128, 128), (255, 255, 255)]
    film = vornfilm.open(vornfilm.encode(frames[:1], bits_per_pixel=4, palette=grey))
    assert film.palette[:3] == grey
    assert set(map(tuple, film.frame_rgb(0).reshape(-1, 3))) <= set(grey)


@pytest.mark.parametrize("bits", (8, 16, 32))
def test_frames_without_a_copy_view_the_films_own_bitmap(bits):
    frames = make_frames(bits, 5, 3, 2, seed=bits)
    film = vornfilm.open(vornfilm.encode(frames, palette=make_palette(8) if bits == 8 else None,
                                         bits_per_pixel=bits))
    view = film.frame(0, copy=False)
    assert view.dtype == pixel_dtype(bits) and not view.flags.writeable and not view.flags.owndata
    np.testing.assert_array_equal(view, frames[0])
    again = film.frame(0, copy=False)
    assert np.shares_memory(view, again)  # no copy: the same bitmap
    film.frame(1)
    np.testing.assert_array_equal(view, frames[1])  # it shows the frame decoded last
    del film, again
    np.testing.assert_array_equal(view, frames[1])  # and keeps the film alive


@pytest.mark.parametrize("bits,shift,words", [(4, (0, 0), "packed"), (1, (0, 0), "packed"),
                                              (8, (2, 0), "doubled")])
def test_frames_that_need_a_copy_say_so(bits, shift, words):
    film = vornfilm.open(vornfilm.encode(make_frames(bits, 4, 2, 1), bits_per_pixel=bits, shift=shift))
    np.testing.assert_array_equal(film.frame(0, copy=False) if bits == 8 else film.frame(0), film.frame(0))
    with pytest.raises(ValueError, match=words):
        film.frame(0, display_size=True, copy=False)
