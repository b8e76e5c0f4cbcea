"""Bad input: a clear FilmError or ValueError, never a crash."""

import struct
import warnings

import numpy as np
import pytest

import vornfilm
from helpers import chunks, make_frames, without_chunk


def replace_chunk_data(data, tag, new_data):
    """The film with one chunk's data replaced (its length word follows)."""
    out = []
    for t, start, end in chunks(data):
        if t == tag:
            length = 8 + len(new_data)
            out.append(t + struct.pack("<I", length) + new_data + bytes((-length) % 4))
        else:
            out.append(data[start:end])
    return b"".join(out)


def body_of(data):
    (start, end), = [(s, e) for t, s, e in chunks(data) if t == b"ZOLF"]
    length = struct.unpack_from("<I", data, start + 4)[0]
    return data[start + 8:start + length]


# (name, how to spoil a good film, words the reason must hold)
SPOILED = [
    ("empty", lambda d: b"", "film"),
    ("not chunks", lambda d: b"GIF89a" + bytes(40), "film"),
    ("no palette", lambda d: without_chunk(d, b"PALE"), "PALE"),
    ("no body", lambda d: without_chunk(d, b"ZOLF"), "ZOLF"),
    ("cut in the body", lambda d: d[:len(d) - 30], ""),
    ("frame chain leaves the body",
     lambda d: replace_chunk_data(d, b"ZOLF", body_of(d)[:-4] + struct.pack("<I", 0x10000)), ""),
    ("depth of 2 bits", lambda d: replace_chunk_data(d, b"PALE", bytes(12) + struct.pack("<I", 1) + bytes(1036)), ""),
    # Loaded by the library, then released by the module: what it held is
    # freed once, however often the film is released after.
    ("negative width",
     lambda d: replace_chunk_data(d, b"ZOLF", body_of(d)[:20] + struct.pack("<i", -8) + body_of(d)[24:]), "negative"),
]


@pytest.mark.parametrize("spoil,words", [case[1:] for case in SPOILED], ids=[case[0] for case in SPOILED])
def test_spoiled_films_raise_film_error(small_film, spoil, words):
    data, _, _ = small_film
    with pytest.raises(vornfilm.FilmError, match=words) as raised:
        vornfilm.open(spoil(data))
    assert str(raised.value).strip()


def test_film_error_is_a_value_error():
    assert issubclass(vornfilm.FilmError, ValueError)


def exercise(film):
    """Everything a host may ask of a film; each answer must be well formed."""
    width, height = film.size
    for index in range(film.frame_count):
        assert film.frame(index).shape == (height, width)
        assert film.frame_rgb(index, display_size=False).shape == (height, width, 3)
    for sound in film.sounds:
        assert sound.samples.dtype == np.int16
    assert film.soundtrack_audio(rate=4000).shape[1] == 2


@pytest.fixture(scope="module")
def film_with_everything():
    frames = make_frames(8, 7, 5, 3)
    sounds = [vornfilm.Sound("adpcm", 8000, np.arange(0, 4000, 40, dtype=np.int16)),
              vornfilm.Sound("vidc", 8000, np.arange(-500, 500, 10, dtype=np.int16))]
    return vornfilm.encode(frames, fps=8, sounds=sounds, events=[[0], [1, vornfilm.Event(0, rate=16000)], []])


def test_every_truncation_is_refused_or_plays(film_with_everything):
    data = film_with_everything
    for cut in range(len(data)):
        try:
            film = vornfilm.open(data[:cut])
        except vornfilm.FilmError:
            continue
        exercise(film)


def test_damaged_bytes_are_refused_or_play(film_with_everything):
    rng = np.random.default_rng(11)
    original = np.frombuffer(film_with_everything, dtype=np.uint8)
    for _ in range(300):
        damaged = original.copy()
        spots = rng.integers(0, len(damaged), size=rng.integers(1, 4))
        damaged[spots] = rng.integers(0, 256, size=len(spots))
        try:
            film = vornfilm.open(damaged.tobytes())
        except vornfilm.FilmError:
            continue
        exercise(film)


def test_open_wants_bytes():
    with pytest.raises(TypeError):
        vornfilm.open(12)
    with pytest.raises(TypeError):
        vornfilm.Film(np.zeros(8, dtype=np.int32))
    with pytest.raises(FileNotFoundError):
        vornfilm.open("/nonexistent/film.film")


# (name, frames, options, words in the message)
UNWRITABLE = [
    ("no frames", [], {}, "at least one frame"),
    ("frames of no pixels", [np.zeros((0, 0), np.uint8)], {}, "0 x 0 pixels"),
    ("frames of no width", [np.zeros((3, 0), np.uint8)], {}, "0 x 3 pixels"),
    ("colour frames of no height", [np.zeros((0, 3, 3), np.uint8)], {}, "3 x 0 pixels"),
    ("frames of two sizes", [np.zeros((2, 2), np.uint8), np.zeros((2, 3), np.uint8)], {}, "frame 1"),
    ("value above the depth", [np.full((2, 2), 2, np.uint8)], {"bits_per_pixel": 1}, "0..1"),
    ("negative value", [np.full((2, 2), -1, np.int16)], {"bits_per_pixel": 8}, "0..255"),
    ("depth of 2 bits", [np.zeros((2, 2), np.uint8)], {"bits_per_pixel": 2}, "bits_per_pixel"),
    ("too many colours", [np.zeros((2, 2), np.uint8)], {"bits_per_pixel": 4, "palette": [(0, 0, 0)] * 17}, "17"),
    ("colour above 255", [np.zeros((2, 2), np.uint8)], {"palette": [(0, 256, 0)]}, "0..255"),
    ("no frames a second", [np.zeros((2, 2), np.uint8)], {"fps": 0}, "frames per second from 0.001 to 1000"),
    ("too many frames a second", [np.zeros((2, 2), np.uint8)], {"fps": 1e9}, "from 0.001 to 1000"),
    ("fps not a number", [np.zeros((2, 2), np.uint8)], {"fps": "12"}, "frames per second"),
    ("period not writable", [np.zeros((2, 2), np.uint8)], {"period_ms": 33.5}, "period_ms"),
    # Arrays of the wrong kind: the message says what came and what is needed.
    ("float pixel values", [np.zeros((2, 2))], {}, "float64 values: pixel values are integers"),
    ("int64 values with no depth", [np.zeros((2, 2), np.int64)], {}, "int64 values: give uint8"),
    ("float colours", [np.zeros((2, 2, 3), np.float32)], {}, "float32 colours: colours are integers 0..255"),
    ("colours above 255", [np.full((2, 2, 3), 300, np.int32)], {"bits_per_pixel": 8}, "0..255, not 300..300"),
    ("four channels", [np.zeros((2, 2, 4), np.uint8)], {}, "x 3 colours"),
    ("a palette too large to quantise to", [np.zeros((2, 2, 3), np.uint8)],
     {"bits_per_pixel": 1, "palette": [(0, 0, 0)] * 3}, "1 to 2 colours"),
    ("colours after pixel values", [np.zeros((2, 2), np.uint8), np.zeros((2, 2, 3), np.uint8)], {},
     "frame 1 is in colour"),
    ("events past the last frame", [np.zeros((2, 2), np.uint8)], {"events": {3: [0]}}, "frame 3"),
    ("sound kind", [np.zeros((2, 2), np.uint8)],
     {"sounds": [vornfilm.Sound("mp3", 8000, np.zeros(4, np.int16))]}, "kind"),
    ("two-channel VIDC", [np.zeros((2, 2), np.uint8)],
     {"sounds": [vornfilm.Sound("vidc", 8000, np.zeros((4, 2), np.int16))]}, "one channel"),
    ("pan out of range", [np.zeros((2, 2), np.uint8)], {"events": [[vornfilm.Event(0, pan=-128)]]}, "pan"),
    ("sound table form", [np.zeros((2, 2), np.uint8)],
     {"sounds": [vornfilm.Sound("pcm", 8000, np.zeros(4, np.int16))], "sound_table": "wav9"}, "sound_table"),
]


@pytest.mark.parametrize("frames,options,words", [case[1:] for case in UNWRITABLE],
                         ids=[case[0] for case in UNWRITABLE])
def test_what_a_film_cannot_hold_raises_value_error(frames, options, words):
    with pytest.raises(ValueError, match=words):
        vornfilm.encode(frames, **options)


def test_writer_refusals_arrive_as_value_error():
    # An event for a sound that the table does not hold: the writer refuses it.
    with pytest.raises(ValueError):
        vornfilm.encode([np.zeros((2, 2), np.uint8)], sounds=[vornfilm.Sound("pcm", 8000, np.zeros(4, np.int16))],
                        events=[[vornfilm.Event(5)]])


def test_frames_above_the_pixel_limit_warn_then_raise(monkeypatch):
    film = vornfilm.open(vornfilm.encode(make_frames(8, 7, 5, 1), shift=(0, 2)))  # 7 x 5, shown 7 x 10
    # (limit, frame(display_size=False) of 35 pixels, frame_rgb() of 70 pixels)
    for limit, pixels, shown in [(70, None, None), (35, None, "warns"), (20, "warns", "raises"),
                                 (17, "raises", "raises"), (None, None, None)]:
        monkeypatch.setattr(vornfilm, "MAX_IMAGE_PIXELS", limit)
        for call, want in [(lambda: film.frame(0), pixels), (lambda: film.frame_rgb(0), shown)]:
            if want == "raises":
                with pytest.raises(vornfilm.DecompressionBombError, match="MAX_IMAGE_PIXELS"):
                    call()
            elif want == "warns":
                with pytest.warns(vornfilm.DecompressionBombWarning):
                    call()
            else:
                with warnings.catch_warnings():
                    warnings.simplefilter("error")
                    call()
    assert issubclass(vornfilm.DecompressionBombError, vornfilm.FilmError)


def test_soundtracks_above_the_duration_limit_raise(monkeypatch):
    film = vornfilm.open(vornfilm.encode(make_frames(8, 2, 2, 3), fps=1))  # 3 s
    monkeypatch.setattr(vornfilm, "MAX_SOUNDTRACK_SECONDS", 2)
    with pytest.raises(vornfilm.DecompressionBombError, match="MAX_SOUNDTRACK_SECONDS"):
        film.soundtrack_audio(rate=8000)
    monkeypatch.setattr(vornfilm, "MAX_SOUNDTRACK_SECONDS", 3)
    assert film.soundtrack_audio(rate=8000).shape == (24000, 2)


def test_verify_lists_frames_whose_code_stream_is_damaged(small_film):
    data, frames, _ = small_film
    assert vornfilm.open(data).verify() == []
    # Frame 1's code stream all ones: its first code, 511, is not defined yet.
    body = bytearray(body_of(data))
    first = struct.unpack_from("<I", body, 16)[0]
    second = first + struct.unpack_from("<i", body, first)[0]
    length = struct.unpack_from("<i", body, second)[0]
    body[second + 4:second + length] = b"\xff" * (length - 4)
    damaged = vornfilm.open(replace_chunk_data(data, b"ZOLF", bytes(body)))
    assert damaged.frame_count == 3
    assert damaged.verify() == [(1, "a code that is not defined yet (after 0 codes)")]
    damaged.frame(1)  # still shown, as far as its codes go
