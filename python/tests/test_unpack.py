"""A film's events and stored sound fields, and unpack()/pack(): the folder's
pictures and sounds read back by Pillow and the wave module to exactly what
the library decodes, and the folder packed again."""

import json
import wave

import numpy as np
import pytest
from PIL import Image

import vornfilm
from vornfilm import Event, Sound

from helpers import make_frames, make_palette


def ramp(length, start=100, step=7):
    return (start + step * np.arange(length)).astype(np.int16)


def sound_film(sound_table="wav3", depth=8):
    frames = make_frames(depth, 6, 3, 3)
    if sound_table == "wav1":
        sounds = [Sound("vidc", 8000, ramp(200)), Sound("vidc", 11025, ramp(50, -3000, 90))]
    else:
        stereo = np.stack([ramp(40), -ramp(40)], axis=1)
        sounds = [Sound("pcm", 11025, ramp(300)), Sound("pcm", 22050, stereo), Sound("adpcm", 8000, ramp(99))]
    events = {0: [Event(0)], 2: [Event(1, pan=-30, volume=64, rate=16000, duration=9), Event(0, pan=127)]}
    return vornfilm.encode(frames, palette=make_palette(depth) if depth <= 8 else None, fps=10, sounds=sounds,
                           events=events, sound_table=sound_table)


def test_events_and_sounds_carry_their_stored_fields():
    film = vornfilm.open(sound_film("wav1"))
    assert film.events == [
        vornfilm.SoundtrackEvent(0, 0, 0, 0, 383, 0, 255),
        vornfilm.SoundtrackEvent(2, 1, 0, -30, 320, 24436, 9),
        vornfilm.SoundtrackEvent(2, 0, 0, 127, 383, 0, 255),
    ]
    # A WAV1 table keeps rates on the logarithmic scale: 20340 is 8000 Hz.
    first, second = film.sounds[:2]
    assert (first.kind, first.rate, first.stored_rate, first.flags, first.format) == ("vidc", 8000, 20340, 1, 0)
    assert second.rate == 11025 and second.stored_rate != 11025
    wav3 = vornfilm.open(sound_film("wav3"))
    assert [(s.kind, s.rate, s.stored_rate, s.flags, s.format) for s in wav3.sounds] == [
        ("pcm", 11025, 11025, 1, 1), ("pcm", 22050, 22050, 3, 3), ("adpcm", 8000, 8000, 1, 8)]
    # A film without a soundtrack has no events.
    assert vornfilm.open(vornfilm.encode(make_frames(8, 2, 2, 1))).events == []


@pytest.mark.parametrize("depth", [1, 4, 8, 16, 32])
def test_unpacked_pictures_and_sounds_hold_what_the_library_decodes(tmp_path, depth):
    data = sound_film("wav3", depth)
    (tmp_path / "a.film").write_bytes(data)
    assert vornfilm.unpack(tmp_path / "a.film", tmp_path / "d") == (3, 3, 0)
    film = vornfilm.open(data)
    for index in range(film.frame_count):
        picture = Image.open(tmp_path / "d" / "frames" / ("%04d.png" % index))
        want = film.frame(index)
        if depth <= 8:
            assert picture.mode in ("P", "1", "L") or picture.mode.startswith("P")
            np.testing.assert_array_equal(np.asarray(picture.convert("P") if picture.mode == "1" else picture),
                                          want)
            colours = picture.getpalette()[:3 * len(film.palette)]
            assert [tuple(colours[i:i + 3]) for i in range(0, len(colours), 3)] == film.palette
        else:
            rgba = np.asarray(picture.convert("RGBA")).astype(np.uint32)
            if depth == 32:
                words = rgba[..., 0] | rgba[..., 1] << 8 | rgba[..., 2] << 16 | (255 - rgba[..., 3]) << 24
            else:
                words = ((rgba[..., 0] >> 3) | (rgba[..., 1] >> 3) << 5 | (rgba[..., 2] >> 3) << 10
                         | np.where(rgba[..., 3] < 128, 0x8000, 0))
            np.testing.assert_array_equal(words, want)
    for index, sound in enumerate(film.sounds):
        with wave.open(str(tmp_path / "d" / "sounds" / ("%02d.wav" % index))) as heard:
            assert heard.getframerate() == sound.rate
            assert heard.getsampwidth() == 2
            channels = heard.getnchannels()
            samples = np.frombuffer(heard.readframes(heard.getnframes()), dtype="<i2")
        assert channels == (1 if sound.samples.ndim == 1 else 2)
        np.testing.assert_array_equal(samples.reshape(sound.samples.shape), sound.samples)


def test_pack_gives_the_same_film_and_takes_an_edited_picture(tmp_path):
    data = sound_film("wav3")
    (tmp_path / "a.film").write_bytes(data)
    vornfilm.unpack(tmp_path / "a.film", tmp_path / "d")
    assert vornfilm.pack(tmp_path / "d", tmp_path / "b.film") == (3, 0, 3, 0)
    assert (tmp_path / "b.film").read_bytes() == data

    path = tmp_path / "d" / "frames" / "0001.png"
    picture = Image.open(path)
    picture.putpixel((4, 2), (picture.getpixel((4, 2)) + 1) % 256)
    picture.save(path)
    assert vornfilm.pack(tmp_path / "d", tmp_path / "b.film", replace=True) == (3, 1, 3, 0)
    edited, original = vornfilm.open((tmp_path / "b.film").read_bytes()), vornfilm.open(data)
    np.testing.assert_array_equal(edited.frame(1), np.asarray(picture))
    np.testing.assert_array_equal(edited.frame(0), original.frame(0))
    np.testing.assert_array_equal(edited.frame(2), original.frame(2))


def test_a_bad_folder_names_the_file_and_field(tmp_path):
    (tmp_path / "a.film").write_bytes(sound_film("wav3"))
    vornfilm.unpack(tmp_path / "a.film", tmp_path / "d")
    manifest = json.loads((tmp_path / "d" / "film.json").read_text())
    manifest["events"]["list"][1]["sound"] = 9
    (tmp_path / "d" / "film.json").write_text(json.dumps(manifest))
    with pytest.raises(vornfilm.FolderError, match=r"film\.json: field events\.list\[1\]\.sound: the film has no "
                                                   r"sound 9"):
        vornfilm.pack(tmp_path / "d", tmp_path / "b.film")
    assert not (tmp_path / "b.film").exists()
    # An existing output is kept unless replace is given.
    with pytest.raises(vornfilm.FolderError, match="exists"):
        vornfilm.unpack(tmp_path / "a.film", tmp_path / "d")
