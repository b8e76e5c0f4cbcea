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


# Indexed pictures make indexed films: "1" at 1 bit, "P" and "L" at 8, and
# "P" frames with palettes of their own at 8 bits with one palette.
@pytest.mark.parametrize("mode,bits", [("P", 8), ("L", 8), ("1", 1), ("P apart", 8), ("RGB", 32)])
def test_pillow_saves_films(tmp_path, mode, bits):
    rng = np.random.default_rng(3)
    pictures = [Image.fromarray(rng.integers(0, 256, size=(5, 7, 3)).astype(np.uint8)) for _ in range(3)]
    if mode == "P":
        pictures = [p.quantize(colors=200, palette=pictures[0].quantize(colors=200)) for p in pictures]
    elif mode == "P apart":
        pictures = [p.quantize(colors=60) for p in pictures]  # 180 colours in all
    else:
        pictures = [p.convert(mode) for p in pictures]
    path = tmp_path / "saved.film"
    pictures[0].save(path, save_all=True, append_images=pictures[1:], duration=60)

    film = vornfilm.open(path)
    assert (film.frame_count, film.size, film.frame_period_ms) == (3, (7, 5), 60)
    assert film.bits_per_pixel == bits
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


def _gif(path, durations):
    frames = [Image.new("P", (4, 3), i) for i in range(len(durations))]
    for frame in frames:
        frame.putpalette([c for i in range(256) for c in (i, 255 - i, i // 2)])
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=durations, loop=0)
    return path


# (GIF delays, what the film's frames must show in turn, period in ms), by
# vornfilm make's rule: the longest period at which every frame starts within
# 10 ms of its time, of those the one nearest; delays of 0 and 1 hundredths
# are 100 ms, as browsers show them.
TIMINGS = [
    ("one delay", [120, 120, 120], [0, 1, 2], 120),
    ("delays with a common step", [100, 200, 100, 300], [0, 1, 1, 2, 3, 3, 3], 100),
    ("delays near a common period", [30, 20], [0, 1], 27),
    ("delays of a hundredth: 100 ms", [10, 10, 200], [0, 1, 2, 2], 100),
]


@pytest.mark.parametrize("delays,shown,period", [c[1:] for c in TIMINGS], ids=[c[0] for c in TIMINGS])
def test_each_frame_keeps_its_own_duration(tmp_path, delays, shown, period):
    gif = _gif(tmp_path / "in.gif", delays)
    with Image.open(gif) as image:
        image.save(tmp_path / "out.film", save_all=True)
    film = vornfilm.open(tmp_path / "out.film")
    assert film.frame_period_ms == period
    # Pillow reads a GIF's later frames in RGB; red tells the frames apart.
    assert [int(film.frame_rgb(i)[0, 0, 0]) for i in range(film.frame_count)] == shown


def test_too_many_repeats_take_the_nearest_period_with_a_warning(tmp_path):
    # 100 and 990 ms: on time would take 11 frames, over 4 times the two.
    gif = _gif(tmp_path / "in.gif", [10, 990])
    with Image.open(gif) as image, pytest.warns(UserWarning, match="ms off their time") as warned:
        image.save(tmp_path / "out.film", save_all=True)
    film = vornfilm.open(tmp_path / "out.film")
    assert film.frame_count <= 8
    shown = [int(film.frame_rgb(i)[0, 0, 0]) for i in range(film.frame_count)]
    assert shown[0] == 0 and set(shown[1:]) == {1}
    off = int(str(warned[0].message).split("up to ")[1].split(" ms")[0])
    # The second frame starts at 100 ms: the mean period (545 ms) would put it 445 ms off.
    assert abs(film.frame_period_ms - 100) <= off <= 40


def test_durations_given_to_save_win(tmp_path):
    frames = [Image.new("L", (2, 2), v) for v in (0, 80, 160)]
    frames[0].save(tmp_path / "out.film", save_all=True, append_images=frames[1:], duration=[50, 100, 50])
    film = vornfilm.open(tmp_path / "out.film")
    assert film.frame_period_ms == 50 and film.frame_count == 4
    with pytest.raises(ValueError, match="2 durations for 3 frames"):
        frames[0].save(tmp_path / "bad.film", save_all=True, append_images=frames[1:], duration=[50, 100])


def test_a_gif_saved_from_a_film_loops_at_the_period(tmp_path):
    vornfilm.write(tmp_path / "in.film", [np.full((3, 4), v, np.uint8) for v in (10, 20, 30)], period_ms=70)
    with Image.open(tmp_path / "in.film") as film:
        assert film.info["loop"] == 0
        film.save(tmp_path / "out.gif", save_all=True)
    with Image.open(tmp_path / "out.gif") as gif:
        assert gif.info.get("loop") == 0
        assert gif.n_frames == 3
        assert [frame.info["duration"] for frame in ImageSequence.Iterator(gif)] == [70, 70, 70]


def _see_through_film(tmp_path, bits):
    """Frames of indices in which 0, the film's see-through entry, turns up,
    turns clear after being opaque and shares its colour with an opaque entry."""
    colours = 1 << bits
    palette = [(51, 102, 153)] + [((i * 97) % 256, (i * 53) % 256, (i * 29) % 256) for i in range(1, colours)]
    palette[colours - 1] = palette[0]
    rng = np.random.default_rng(bits)
    frames = [rng.integers(0, colours, size=(4, 7), dtype=np.uint8) for _ in range(3)]
    frames[1][frames[0] != 0] = 0
    path = tmp_path / ("clear%d.film" % bits)
    vornfilm.write(path, frames, palette=palette, bits_per_pixel=bits, period_ms=100)
    return path, frames, palette


def _rgba(indices, palette):
    rgba = np.zeros(indices.shape + (4,), np.uint8)
    rgba[..., :3] = np.asarray(palette, np.uint8)[indices]
    rgba[..., 3] = np.where(indices == 0, 0, 255)
    return rgba


def _clear_black(rgba):
    rgba = rgba.copy()
    rgba[rgba[..., 3] == 0] = 0
    return rgba


@pytest.mark.parametrize("bits", [1, 4, 8])
def test_see_through_pixels_open_clear_and_stay_clear_in_gif_and_png(tmp_path, bits):
    path, frames, palette = _see_through_film(tmp_path, bits)
    with Image.open(path) as image:
        assert "transparency" not in image.info
    with vornfilm.pillow.open(path, transparent=True) as image:
        assert image.info["transparency"] == 0
        for index, frame in enumerate(ImageSequence.Iterator(image)):
            np.testing.assert_array_equal(np.asarray(frame.convert("RGBA")), _rgba(frames[index], palette))
            for kind in ("gif", "png"):
                frame.save(tmp_path / ("%d.%s" % (index, kind)))
    for index, indices in enumerate(frames):
        for kind in ("gif", "png"):
            with Image.open(tmp_path / ("%d.%s" % (index, kind))) as saved:
                np.testing.assert_array_equal(_clear_black(np.asarray(saved.convert("RGBA"))),
                                              _clear_black(_rgba(indices, palette)), err_msg=kind)


@pytest.mark.parametrize("bits", [16, 32])
def test_see_through_pixels_need_a_palette(tmp_path, bits):
    path, _ = write_film(tmp_path, bits)
    assert vornfilm.open(path).see_through_index is None
    with pytest.raises(ValueError, match="%d-bit film" % bits):
        vornfilm.pillow.open(path, transparent=True)


def test_rgba_pictures_keep_their_alpha_through_a_film(tmp_path):
    # RGBA pictures -> a film with see-through pixels -> RGBA again: every
    # alpha (0 or 255) and every opaque colour kept, as make --transparent
    # and export --transparent keep them.
    rng = np.random.default_rng(11)
    pictures = []
    for index in range(3):
        rgba = rng.integers(0, 256, size=(6, 9, 4)).astype(np.uint8)
        rgba[..., 3] = np.where(rng.random((6, 9)) < 0.4, 0, 255)
        rgba[0, 0, 3] = 255  # at least one opaque pixel a frame
        pictures.append(Image.fromarray(rgba, "RGBA"))
    pictures[0].save(tmp_path / "clear.film", save_all=True, append_images=pictures[1:], transparent=True,
                     duration=100)
    film = vornfilm.open(tmp_path / "clear.film")
    assert film.bits_per_pixel == 8 and film.see_through_index == 0
    with vornfilm.pillow.open(tmp_path / "clear.film", transparent=True) as image:
        for index, picture in enumerate(pictures):
            image.seek(index)
            got, want = np.asarray(image.convert("RGBA")), np.asarray(picture)
            np.testing.assert_array_equal(got[..., 3], want[..., 3])
            opaque = want[..., 3] == 255
            np.testing.assert_array_equal(got[opaque][:, :3], want[opaque][:, :3])
    # Without the option alpha is dropped, as before.
    pictures[0].save(tmp_path / "plain.film")
    assert vornfilm.open(tmp_path / "plain.film").bits_per_pixel == 32
