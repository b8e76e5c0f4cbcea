"""Films through Pillow: open, walk the frames, convert to GIF and back."""

import io

import numpy as np
import pytest
from PIL import Image, ImageSequence, UnidentifiedImageError

import vornfilm
import vornfilm.pillow  # noqa: F401  (registers the format)
from helpers import DEPTHS, expected_rgb, make_frames, make_palette


def write_film(tmp_path, bits, count=4, size=(6, 5), shift=(0, 0)):
    frames = make_frames(bits, *size, count, seed=bits)
    palette = make_palette(bits) if bits <= 8 else None
    path = tmp_path / ("depth%d.film" % bits)
    vornfilm.write(path, frames, palette=palette, bits_per_pixel=bits, period_ms=120, shift=shift)
    return path, vornfilm.open(path)


@pytest.mark.parametrize("bits", DEPTHS)
def test_pillow_sees_the_frames_that_vornfilm_decodes(tmp_path, bits):
    path, film = write_film(tmp_path, bits)
    with Image.open(path) as image:
        assert image.format == "VORNFILM"
        assert image.mode == ("P" if bits <= 8 else "RGB")
        assert (image.size, image.n_frames, image.is_animated) == ((6, 5), 4, True)
        assert image.info["duration"] == 120
        for index, frame in enumerate(ImageSequence.Iterator(image)):
            assert image.tell() == index
            if bits <= 8:
                np.testing.assert_array_equal(np.asarray(frame), film.frame(index))
            np.testing.assert_array_equal(np.asarray(frame.convert("RGB")), film.frame_rgb(index))
        image.seek(1)  # back again, after the last
        np.testing.assert_array_equal(np.asarray(image.convert("RGB")), film.frame_rgb(1))
        with pytest.raises(EOFError):
            image.seek(4)


def test_pillow_opens_films_at_their_display_size(tmp_path):
    path, film = write_film(tmp_path, 8, count=1, size=(3, 4), shift=(2, 0))
    with Image.open(path) as image:
        assert image.size == (6, 4) == film.display_size
        np.testing.assert_array_equal(np.asarray(image), film.frame(0, display_size=True))


@pytest.mark.parametrize("bits", [4, 8, 32])
def test_film_to_gif_with_pillow_alone(tmp_path, bits):
    path, film = write_film(tmp_path, bits)
    gif = tmp_path / "film.gif"
    with Image.open(path) as image:
        image.save(gif, save_all=True)
    with Image.open(gif) as back:
        assert back.n_frames == film.frame_count
        assert back.info["duration"] == film.frame_period_ms
        for index, frame in enumerate(ImageSequence.Iterator(back)):
            got = np.asarray(frame.convert("RGB"))
            if bits <= 8:  # a GIF keeps up to 256 colours exactly
                np.testing.assert_array_equal(got, film.frame_rgb(index))
            else:  # and quantises the others
                assert got.shape == film.frame_rgb(index).shape


@pytest.mark.parametrize("mode", ["P", "L", "RGB"])
def test_pillow_saves_films(tmp_path, mode):
    rng = np.random.default_rng(3)
    pictures = [Image.fromarray(rng.integers(0, 256, size=(5, 7, 3)).astype(np.uint8)) for _ in range(3)]
    if mode == "P":
        pictures = [p.quantize(colors=200, palette=pictures[0].quantize(colors=200)) for p in pictures]
    else:
        pictures = [p.convert(mode) for p in pictures]
    path = tmp_path / "saved.film"
    pictures[0].save(path, save_all=True, append_images=pictures[1:], duration=60)

    film = vornfilm.open(path)
    assert (film.frame_count, film.size, film.frame_period_ms) == (3, (7, 5), 60)
    assert film.bits_per_pixel == (32 if mode == "RGB" else 8)
    for index, picture in enumerate(pictures):
        np.testing.assert_array_equal(film.frame_rgb(index), np.asarray(picture.convert("RGB")))


def test_pillow_passes_over_what_is_not_a_film(tmp_path, small_film):
    data, _, _ = small_film
    damaged = tmp_path / "damaged.film"
    damaged.write_bytes(data[:40])
    with pytest.raises(UnidentifiedImageError):
        Image.open(damaged)
    png = io.BytesIO()
    Image.new("RGB", (2, 2)).save(png, "PNG")
    png.seek(0)
    with Image.open(png) as image:
        assert image.format == "PNG"


def test_palette_of_a_one_bit_film(tmp_path):
    path, film = write_film(tmp_path, 1, count=1)
    with Image.open(path) as image:
        colours = image.getpalette()[:6]
        assert [tuple(colours[i:i + 3]) for i in (0, 3)] == film.palette
        np.testing.assert_array_equal(np.asarray(image.convert("RGB")),
                                      expected_rgb(film.frame(0), 1, film.palette))


def test_pillow_judges_sizes_by_its_own_limit(tmp_path, monkeypatch):
    path, _ = write_film(tmp_path, 8)  # 6 x 5
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 10)
    with pytest.raises(Image.DecompressionBombError):
        Image.open(path)
    # The module's own limit is for its own calls, not for Pillow's.
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 1000)
    monkeypatch.setattr(vornfilm, "MAX_IMAGE_PIXELS", 10)
    with Image.open(path) as image:
        image.load()
        assert image.size == (6, 5)
