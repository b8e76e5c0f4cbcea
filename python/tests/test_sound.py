"""Sounds and soundtracks: what a film holds and what a listener hears."""

import numpy as np
import pytest

import vornfilm
from vornfilm import Event, Sound

RATE = 8000  # capture rate and sound rate alike, so no sample is resampled
FRAME = RATE // 8  # samples in one frame at 8 frames a second
# Values that VIDC holds exactly, so they survive the trip through its table.
VIDC_VALUES = np.array([3, -1, 11, -5, 123, -117, 131, -125, 383, -377, 1895, -1889, 16007, -16001, 31683,
                        -31681], dtype=np.int16)


def ramp(length, start=100, step=7):
    return (start + step * np.arange(length)).astype(np.int16)


def film_with(events, sounds, frames=4, **options):
    pictures = [np.zeros((2, 2), dtype=np.uint8)] * frames
    return vornfilm.open(vornfilm.encode(pictures, fps=8, sounds=sounds, events=events, **options))


def test_sounds_come_back_with_their_kinds_and_rates():
    stereo = np.stack([ramp(50), -ramp(50)], axis=1)
    t = np.arange(4000)
    sine = (8000 * np.sin(2 * np.pi * 220 * t / 22050)).astype(np.int16)
    film = film_with([], [Sound("pcm", 11025, ramp(300)), Sound("pcm", 44100, stereo),
                          Sound("vidc", 8000, VIDC_VALUES), Sound("adpcm", 22050, sine)])
    sounds = film.sounds
    assert [(s.kind, s.rate) for s in sounds] == [("pcm", 11025), ("pcm", 44100), ("vidc", 8000),
                                                  ("adpcm", 22050)]
    assert all(s.samples.dtype == np.int16 for s in sounds)
    np.testing.assert_array_equal(sounds[0].samples, ramp(300))
    np.testing.assert_array_equal(sounds[1].samples, stereo)
    np.testing.assert_array_equal(sounds[2].samples, VIDC_VALUES)
    # IMA ADPCM follows a smooth wave closely once its step has grown.
    assert sounds[3].samples.shape == sine.shape
    assert np.abs(sounds[3].samples[200:].astype(int) - sine[200:]).max() < 400


@pytest.mark.parametrize("table,kind", [("wav1", "vidc"), ("wav2", "adpcm")])
def test_tables_of_one_kind_keep_rates_on_the_log_scale(table, kind):
    film = film_with([], [Sound(kind, 8000, VIDC_VALUES), Sound(kind, 22050, VIDC_VALUES)], sound_table=table)
    assert [(s.kind, s.rate, len(s.samples)) for s in film.sounds] == [(kind, 8000, 16), (kind, 22050, 16)]


def test_sounds_written_back_from_a_film_are_the_same():
    original = film_with([[0]], [Sound("pcm", RATE, ramp(90)), Sound("vidc", RATE, VIDC_VALUES)])
    copy = film_with([[0]], original.sounds)
    for got, want in zip(copy.sounds, original.sounds, strict=True):
        assert (got.kind, got.rate) == (want.kind, want.rate)
        np.testing.assert_array_equal(got.samples, want.samples)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_samples_come_in_at_full_scale(dtype):
    values = np.array([0.0, 0.5, -0.5, 1.0, -1.0, 0.25, 1 / 32768], dtype=dtype)
    film = film_with([], [Sound("pcm", RATE, values), Sound("pcm", RATE, np.stack([values, -values], axis=1))])
    want = np.array([0, 16384, -16384, 32767, -32768, 8192, 1], dtype=np.int16)
    np.testing.assert_array_equal(film.sounds[0].samples, want)
    np.testing.assert_array_equal(film.sounds[1].samples[:, 0], want)


@pytest.mark.parametrize("samples,says", [(np.array([0.5, 1.5]), "within -1..1"),
                                          (np.array([0.0, np.nan]), "finite"),
                                          (np.array(["a", "b"]), "int16 values or floats"),
                                          (np.array([128, 255], np.uint8), "not uint8"),
                                          (np.array([0, 1], np.int8), "not int8"),
                                          (np.array([0, 60000], np.uint16), "not uint16"),
                                          (np.array([0, 1], np.int64), "not int64"),
                                          (np.array([True, False]), "not bool")])
def test_samples_that_cannot_be_sound_are_refused(samples, says):
    with pytest.raises(ValueError, match=says):
        film_with([], [Sound("pcm", RATE, samples)])


def test_a_list_of_whole_numbers_is_taken_as_int16():
    film = film_with([], [Sound("pcm", RATE, [0, 1000, -1000])])
    np.testing.assert_array_equal(film.sounds[0].samples, np.array([0, 1000, -1000], np.int16))


A, B, SHORT = ramp(2500), ramp(1200, start=-3000, step=3), ramp(300, start=5)
LEFT, RIGHT = -127, 127


def placed(length, *pieces):
    """A channel of the given length holding each (start, samples) piece."""
    channel = np.zeros(length, dtype=np.int16)
    for start, samples in pieces:
        channel[start:start + len(samples)] = samples[:length - start]
    return channel


# (name, events of frames 0.., expected left channel, expected right channel)
SOUNDTRACKS = [
    ("a sound starts with its frame", [[], [Event(0, pan=LEFT)]],
     [(FRAME, A)], []),
    ("a later sound cuts the one before", [[Event(0, pan=LEFT)], [], [Event(1, pan=RIGHT)]],
     [(0, A[:2 * FRAME])], [(2 * FRAME, B)]),
    ("of one frame's sounds the last plays", [[Event(0, pan=LEFT), Event(1, pan=RIGHT)]],
     [], [(0, B)]),
    ("a frame without events lets a sound go on", [[Event(1, pan=RIGHT)], [], []],
     [], [(0, B)]),
    ("a playing time cuts a sound short", [[Event(0, pan=LEFT, duration=2)]],
     [(0, A[:RATE * 2 // 20])], []),
    ("a playing time repeats a short sound", [[], [], [Event(2, pan=LEFT, duration=2)]],
     [(2 * FRAME, np.concatenate([SHORT, SHORT, SHORT[:200]]))], []),
    ("silence at volume 0", [[Event(0, pan=LEFT, volume=0)]],
     [], []),
]


@pytest.mark.parametrize("events,left,right", [case[1:] for case in SOUNDTRACKS],
                         ids=[case[0] for case in SOUNDTRACKS])
def test_soundtrack_audio_is_what_a_listener_hears(events, left, right):
    film = film_with(events, [Sound("pcm", RATE, A), Sound("pcm", RATE, B), Sound("pcm", RATE, SHORT)])
    audio = film.soundtrack_audio(rate=RATE)
    length = 4 * FRAME
    assert audio.shape == (length, 2) and audio.dtype == np.int16
    np.testing.assert_array_equal(audio[:, 0], placed(length, *left))
    np.testing.assert_array_equal(audio[:, 1], placed(length, *right))


@pytest.mark.parametrize("period,frame,start,length", [
    (83, 5, 18302, 29282),  # 18301.5 samples: halves go up; 8 frames are 29282.4
    (0, 2, 11025, 44100),   # a period of 0 plays at 125 ms
], ids=["83 ms", "0 ms"])
def test_frames_start_where_every_host_starts_them(period, frame, start, length):
    events = [[] for _ in range(8)]
    events[frame] = [Event(0, pan=LEFT)]
    film = film_with(events, [Sound("pcm", 44100, SHORT)], frames=8, period_ms=period)
    assert film.frame_period_ms == period
    audio = film.soundtrack_audio(rate=44100)
    assert audio.shape == (length, 2)
    assert np.flatnonzero(audio[:, 0])[0] == start


def test_soundtrack_audio_at_another_rate_and_in_mono():
    film = film_with([[Event(0)]], [Sound("pcm", RATE, SHORT)], frames=2)
    for rate in (11025, 44100):
        assert film.soundtrack_audio(rate=rate).shape == (2 * rate // 8, 2)
    mono = film.soundtrack_audio(rate=RATE, channels=1)
    assert mono.shape == (2 * FRAME,)
    # Centred, the sound reaches the single channel while it lasts, and only then.
    assert np.all(mono[:len(SHORT)] > 0) and not np.any(mono[len(SHORT):])


def test_soundtrack_audio_can_be_rendered_again_and_from_threads():
    from concurrent.futures import ThreadPoolExecutor

    films = [film_with([[Event(0, pan=LEFT)]], [Sound("pcm", RATE, ramp(500, start=k))]) for k in range(4)]
    first = [film.soundtrack_audio(rate=RATE) for film in films]
    with ThreadPoolExecutor(max_workers=4) as pool:
        again = list(pool.map(lambda film: film.soundtrack_audio(rate=RATE), films * 3))
    for index, audio in enumerate(again):
        np.testing.assert_array_equal(audio, first[index % 4])


def test_silent_films_and_bad_arguments():
    film = vornfilm.open(vornfilm.encode([np.zeros((2, 2), dtype=np.uint8)] * 3, fps=8))
    assert film.sounds == []
    np.testing.assert_array_equal(film.soundtrack_audio(rate=RATE), np.zeros((3 * FRAME, 2)))
    for bad in ({"rate": 0}, {"rate": -5}, {"channels": 3}):
        with pytest.raises(ValueError):
            film.soundtrack_audio(**bad)
