"""Films of the vornfilm library, for Python.

    import vornfilm
    film = vornfilm.open("intro.film")
    print(film.frame_count, film.size, film.frame_period_ms)
    pixels = film.frame(0)          # height x width palette indices (numpy)
    picture = film.frame_rgb(0)     # height x width x 3, as shown

``vornfilm.write`` makes films; ``import vornfilm.pillow`` lets Pillow open
them (``Image.open("intro.film")``).
"""

import builtins
import math
import numbers
import os
import warnings
from collections import namedtuple

import numpy as np

from . import _vornfilm
from ._vornfilm import FilmError, FolderError, __version__

FilmError.__doc__ = """Data that is not a film the library plays; the message says why (a ValueError)."""
FolderError.__doc__ = """unpack() or pack() could not: one line naming the file and field (a ValueError)."""


def unpack(path, folder, replace=False):
    """Write the film at ``path`` as a folder to edit, as ``vornfilm unpack`` does.

    The folder gets film.json (every field the film stores), frames/0000.png...,
    sounds/00.wav..., chunks/ and original.film. ``replace``: write over files
    that exist (else an existing file is a FolderError). Returns the counts of
    frames, sounds and raw chunks written."""
    return _vornfilm._unpack(os.fspath(path), os.fspath(folder), bool(replace))


def pack(folder, path, quantise=False, replace=False):
    """Make the film at ``path`` from a folder that unpack() wrote, as ``vornfilm pack`` does.

    What was not edited comes from the original byte for byte; an edited
    picture or sound is encoded. ``quantise``: colours outside the film's
    palette take the nearest entry (else a FolderError). Returns the counts of
    frames, frames encoded, sounds and sounds encoded."""
    return _vornfilm._pack(os.fspath(folder), os.fspath(path), bool(quantise), bool(replace))

__all__ = ["DecompressionBombError", "DecompressionBombWarning", "Event", "Film", "FilmError", "FolderError",
           "MAX_IMAGE_PIXELS", "MAX_SOUNDTRACK_SECONDS", "Sound", "SoundtrackEvent", "__version__", "encode",
           "open", "pack", "unpack", "write"]

# What a film may make us allocate, as Pillow guards against decompression
# bombs: a frame above MAX_IMAGE_PIXELS pixels warns, above twice as many is
# an error; None for no limit. soundtrack_audio() refuses more than
# MAX_SOUNDTRACK_SECONDS seconds of sound (None for no limit).
MAX_IMAGE_PIXELS = 89478485
MAX_SOUNDTRACK_SECONDS = 4 * 3600


class DecompressionBombWarning(RuntimeWarning):
    """A frame has more pixels than vornfilm.MAX_IMAGE_PIXELS."""


class DecompressionBombError(FilmError):
    """A frame or soundtrack is larger than the limits allow."""


def _check_pixels(width, height):
    if MAX_IMAGE_PIXELS is None:
        return
    pixels = width * height
    if pixels > 2 * MAX_IMAGE_PIXELS:
        raise DecompressionBombError(
            "a frame of %d x %d = %d pixels is over twice vornfilm.MAX_IMAGE_PIXELS (%d); "
            "raise that to decode it" % (width, height, pixels, MAX_IMAGE_PIXELS))
    if pixels > MAX_IMAGE_PIXELS:
        warnings.warn("a frame of %d x %d = %d pixels is over vornfilm.MAX_IMAGE_PIXELS (%d)"
                      % (width, height, pixels, MAX_IMAGE_PIXELS), DecompressionBombWarning, stacklevel=3)

Sound = namedtuple("Sound", "kind rate samples stored_rate flags format", defaults=(None, None, None))
Sound.__doc__ = """A sound of a film's sound table.

kind: "pcm", "vidc" or "adpcm"; rate: sample rate in Hz; samples: int16
(floats within -1..1 are taken too, at full scale; arrays of other types
are refused, as their scale is not 16 bits)
numpy array, n for one channel or n x 2 (left, right) for two.
A film's own sounds also carry their table entry as stored: stored_rate (Hz
in a "WAV3" table, a logarithmic code in "WAV1" and "WAV2"), flags (what the
library plays: bit 0 16-bit, bit 1 stereo) and format (the "WAV3" format
word, 0 in the other forms); a sound to write leaves them None."""

SoundtrackEvent = namedtuple("SoundtrackEvent", "frame sound bits pan volume_code pitch_code duration")
SoundtrackEvent.__doc__ = """A soundtrack event of a film, its fields as stored.

frame: the frame record it is in; sound: the sound number; bits: the event
bits (any of bits 1-7 set and the player skips it); pan: -128..127;
volume_code: the volume plus 256; pitch_code: 0 for the sound's own rate,
else a logarithmic rate code (1/4096 octave above 256 Hz); duration:
twentieths of a second, 255 for the whole sound once."""


Event = namedtuple("Event", "sound pan volume rate duration", defaults=(0, 127, 0, 255))
Event.__doc__ = """A sound event: start sound number ``sound`` when its frame is shown.

pan: -127 (left) to 127 (right); volume: 0 to 127; rate: 0 plays the sound at
its own rate, else the rate in Hz asked for (played to the nearest semitone
below or at it); duration: twentieths of a second, 255 for the whole sound once."""


class Film(_vornfilm.Film):
    """A film opened from a film file's bytes; see ``vornfilm.open``."""

    def frame(self, index, display_size=False, copy=True):
        _check_pixels(*(self.display_size if display_size else self.size))
        return super().frame(index, display_size, copy)

    frame.__doc__ = _vornfilm.Film.frame.__doc__

    def frame_rgb(self, index, display_size=True):
        _check_pixels(*(self.display_size if display_size else self.size))
        return super().frame_rgb(index, display_size)

    frame_rgb.__doc__ = _vornfilm.Film.frame_rgb.__doc__

    def soundtrack_audio(self, rate=44100, channels=2):
        if MAX_SOUNDTRACK_SECONDS is not None and isinstance(rate, int) and 0 < rate <= 1000000:
            seconds = self._soundtrack_samples(rate) / rate
            if seconds > MAX_SOUNDTRACK_SECONDS:
                raise DecompressionBombError(
                    "the soundtrack lasts %.0f s, over vornfilm.MAX_SOUNDTRACK_SECONDS (%d); "
                    "raise that to render it" % (seconds, MAX_SOUNDTRACK_SECONDS))
        return super().soundtrack_audio(rate, channels)

    soundtrack_audio.__doc__ = _vornfilm.Film.soundtrack_audio.__doc__

    @property
    def sounds(self):
        """The sounds of the film's sound table, as ``Sound`` tuples."""
        return [Sound(*record) for record in self._sound_records()]

    @property
    def events(self):
        """Every soundtrack event, skipped ones too, as ``SoundtrackEvent`` tuples in file order."""
        return [SoundtrackEvent(*record) for record in self._event_records()]

    def __iter__(self):
        """The frames' pixel values, as ``frame(i)`` gives them."""
        for index in range(self.frame_count):
            yield self.frame(index)

    def __repr__(self):
        width, height = self.size
        return "<vornfilm.Film %d frames, %dx%d, %d bits per pixel, %d ms a frame>" % (
            self.frame_count, width, height, self.bits_per_pixel, self.frame_period_ms)


def open(path_or_bytes):
    """Opens a film from a path, a binary file object, or the file's bytes.

    Raises FilmError, with the reason, for data that is not a film the
    library plays."""
    if isinstance(path_or_bytes, (bytes, bytearray, memoryview)):
        data = path_or_bytes
    elif hasattr(path_or_bytes, "read"):
        data = path_or_bytes.read()
    else:
        with builtins.open(os.fspath(path_or_bytes), "rb") as file:
            data = file.read()
    return Film(data)


_PALETTE_SIZES = {1: 2, 4: 16, 8: 256, 16: 256, 32: 256}


def write(path, frames, **options):
    """Writes a film file; takes the options of ``encode``."""
    data = encode(frames, **options)
    if hasattr(path, "write"):
        path.write(data)
    else:
        with builtins.open(os.fspath(path), "wb") as file:
            file.write(data)


def encode(frames, *, palette=None, fps=8, period_ms=None, bits_per_pixel=None, shift=(0, 0),
           sounds=(), events=(), sound_table="wav3"):
    """The bytes of a film file made from ``frames``, as the film writer makes them.

    frames: numpy arrays of one size, height x width of pixel values (palette
        indices at 1, 4 and 8 bits per pixel, 5-5-5 words with red lowest at 16,
        0x00BBGGRR words at 32), or height x width x 3 integers 0..255 (red,
        green, blue): written as they are at 16 and 32 bits per pixel,
        quantised at 1, 4 and 8 (to ``palette`` when one is given, else to
        colours chosen for all frames together, as ``vornfilm make`` does).
    palette: (red, green, blue) tuples, or Pillow's flat list; at most 2, 16
        or 256 colours for 1, 4 and 8 bits, filled up with black; 16 colours
        at 8 bits are base colours that the player expands to 256. None: a
        grey ramp.
    fps: frames per second, such as 12 or 12.5; period_ms: milliseconds per frame
        instead. Both None: no rate in the file (players show 8 a second).
    bits_per_pixel: 1, 4, 8, 16 or 32; by default 8 for uint8 pixel values,
        16 for uint16 and 32 for uint32 values or RGB frames; needed for
        pixel values of other integer types.
    shift: (x, y) pixel shifts: an axis with a shift of 2 or more is shown
        doubled, so its pixels are stored at half the shown size.
    sounds: ``Sound`` tuples (kind, rate in Hz, int16 samples); "pcm" sounds
        may have two channels (n x 2).
    events: for each frame from frame 0, the sounds it starts: a list of
        lists, or a dict from frame number to list; each item an ``Event`` or
        a sound number.
    sound_table: "wav3" (all kinds, rates in Hz), "wav1" (only VIDC sounds)
        or "wav2" (only ADPCM sounds), both with rates on the logarithmic scale.
    Raises ValueError for what a film cannot hold.
    """
    arrays = [np.asarray(frame) for frame in frames]
    if not arrays:
        raise ValueError("a film needs at least one frame")
    first = arrays[0]
    if first.ndim not in (2, 3) or (first.ndim == 3 and first.shape[2] != 3):
        raise ValueError("frames are height x width pixel values or height x width x 3 colours, not %r"
                         % (first.shape,))
    height, width = first.shape[:2]
    if width == 0 or height == 0:
        # The writer would take them, but no player can show such a film.
        raise ValueError("frame 0 is %d x %d pixels: a film's frames are at least 1 x 1" % (width, height))
    for index, frame in enumerate(arrays):
        _check_kind(frame, index)
    if bits_per_pixel is None:
        bits_per_pixel = 32 if first.ndim == 3 else _DEFAULT_DEPTHS.get(first.dtype.str.lstrip("<>=|"))
        if bits_per_pixel is None:
            raise ValueError("frame 0 holds %s values: give uint8 palette indices (8 bits per pixel), uint16 "
                             "5-5-5 words (16) or uint32 0x00BBGGRR words (32), or say bits_per_pixel"
                             % first.dtype)
    if bits_per_pixel not in _PALETTE_SIZES:
        raise ValueError("bits_per_pixel must be 1, 4, 8, 16 or 32, not %r" % (bits_per_pixel,))
    if first.ndim == 3 and bits_per_pixel <= 8:
        palette, arrays = _quantised(arrays, palette, bits_per_pixel)
    rows = []
    for index, frame in enumerate(arrays):
        if frame.shape[:2] != (height, width):
            raise ValueError("frame %d is %dx%d, frame 0 %dx%d"
                             % (index, frame.shape[1], frame.shape[0], width, height))
        rows.append(_pack_rows(frame, bits_per_pixel, index))
    return _vornfilm._encode(
        width=width, height=height, bits_per_pixel=bits_per_pixel, frames=rows,
        palette=_palette_words(palette, bits_per_pixel), rate=_rate(fps, period_ms),
        x_shift=int(shift[0]), y_shift=int(shift[1]), sound_table=sound_table,
        sounds=[_sound_args(sound) for sound in sounds],
        events=_event_lists(events, len(arrays)))


_DEFAULT_DEPTHS = {"u1": 8, "u2": 16, "u4": 32}


def _check_kind(frame, index):
    """Pixel values are integers; colours are integers 0..255."""
    if frame.ndim == 3:
        if not np.issubdtype(frame.dtype, np.integer):
            raise ValueError("frame %d holds %s colours: colours are integers 0..255 (uint8 red, green, blue)"
                             % (index, frame.dtype))
        if frame.size and (frame.min() < 0 or frame.max() > 255):
            raise ValueError("frame %d: colours must lie in 0..255, not %d..%d"
                             % (index, frame.min(), frame.max()))
    elif frame.ndim == 2 and not np.issubdtype(frame.dtype, np.integer):
        raise ValueError("frame %d holds %s values: pixel values are integers (palette indices, 5-5-5 "
                         "or 0x00BBGGRR words); give colours as height x width x 3 uint8" % (index, frame.dtype))


def _quantised(frames, palette, bits):
    """Colour frames as palette indices at 1, 4 or 8 bits per pixel."""
    if any(frame.ndim != 3 for frame in frames):
        raise ValueError("frames mix colours and pixel values")
    given = None
    if palette is not None:
        given = _colour_list(palette)
        if not given or len(given) > _PALETTE_SIZES[bits]:
            raise ValueError("a palette of 1 to %d colours is needed at %d bits per pixel, not %d"
                             % (_PALETTE_SIZES[bits], bits, len(given)))
    colours, indices = _vornfilm._quantise([frame.astype(np.uint8) for frame in frames],
                                           _PALETTE_SIZES[bits], given)
    # Filled up, so 16 colours at 8 bits stay 16 colours, not base colours.
    return list(colours) + [(0, 0, 0)] * (_PALETTE_SIZES[bits] - len(colours)), indices


def _colour_list(palette):
    colours = list(palette)
    if colours and not isinstance(colours[0], (tuple, list, np.ndarray)):
        if len(colours) % 3:
            raise ValueError("a flat palette holds red, green, blue triples")
        colours = [colours[i:i + 3] for i in range(0, len(colours), 3)]
    return [tuple(int(c) for c in colour[:3]) for colour in colours]


def _pack_rows(frame, bits, index):
    """One frame as the writer takes it: rows top first, no padding, the
    leftmost pixel in the highest bits of a byte."""
    if frame.ndim == 3:
        if bits not in (16, 32):
            raise ValueError("frame %d is in colour but frame 0 holds pixel values" % index)
        rgb = frame.astype(np.uint32)
        red, green, blue = rgb[..., 0], rgb[..., 1], rgb[..., 2]
        if bits == 32:
            return (red | green << 8 | blue << 16).astype("<u4").tobytes()
        return _vornfilm._words_555(frame.astype(np.uint8))
    limit = (1 << bits) - 1
    if frame.size and (frame.min() < 0 or frame.max() > limit):
        raise ValueError("frame %d: pixel values must lie in 0..%d at %d bits per pixel" % (index, limit, bits))
    if bits == 1:
        return np.packbits(frame.astype(np.uint8), axis=1).tobytes()
    if bits == 4:
        values = frame.astype(np.uint8)
        if values.shape[1] % 2:
            values = np.pad(values, ((0, 0), (0, 1)))
        return (values[:, 0::2] << 4 | values[:, 1::2]).tobytes()
    return frame.astype({8: "u1", 16: "<u2", 32: "<u4"}[bits]).tobytes()


def _palette_words(palette, bits):
    if palette is None:
        return []
    colours = list(palette)
    if colours and not isinstance(colours[0], (tuple, list, np.ndarray)):
        if len(colours) % 3:
            raise ValueError("a flat palette holds red, green, blue triples")
        colours = [colours[i:i + 3] for i in range(0, len(colours), 3)]
    size = _PALETTE_SIZES[bits]
    if bits == 8 and len(colours) == 16:
        size = 16  # base colours
    if len(colours) > size:
        raise ValueError("%d colours do not fit a palette of %d at %d bits per pixel" % (len(colours), size, bits))
    words = []
    for colour in colours:
        red, green, blue = (int(c) for c in colour[:3])
        if not all(0 <= c <= 255 for c in (red, green, blue)):
            raise ValueError("colour %r: each component must lie in 0..255" % (tuple(colour),))
        words.append(blue << 24 | green << 16 | red << 8)
    return words + [0] * (size - len(words))


_RATE_PER_SECOND, _RATE_HUNDREDTHS, _RATE_RATIO = 1, 0, 2


def _rate(fps, period_ms):
    """The rate chunk's (form, value, divisor), or None for none; the
    program's rules for --fps and --period."""
    if period_ms is not None:
        period = int(period_ms)
        if period != period_ms or period < 0:
            raise ValueError("period_ms must be a whole number of milliseconds, not %r" % (period_ms,))
        if period == 0:
            return (_RATE_HUNDREDTHS, 0, 1)  # a film that players show at 125 ms
        return _vornfilm._rate_for_period(period)
    if fps is None:
        return None
    if isinstance(fps, bool) or not isinstance(fps, numbers.Real) or not math.isfinite(fps):
        raise ValueError("fps is frames per second, such as 12 or 12.5, not %r" % (fps,))
    text = str(int(fps)) if fps == int(fps) else ("%.6f" % fps).rstrip("0").rstrip(".")
    return _vornfilm._rate_for_fps(text)


def _sound_args(sound):
    kind, rate, samples = (sound.kind, sound.rate, sound.samples) if hasattr(sound, "kind") else sound
    given_array = isinstance(samples, np.ndarray)
    samples = np.asarray(samples)
    if samples.ndim not in (1, 2) or (samples.ndim == 2 and samples.shape[1] not in (1, 2)):
        raise ValueError("sound samples are n values or n x 2 (left, right), not %r" % (samples.shape,))
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    if samples.dtype.kind == "f":
        # Floats are -1..1, as sound libraries give them: full scale, never
        # cut to zeros by a cast.
        if samples.size and not (np.isfinite(samples).all() and np.abs(samples).max() <= 1.0):
            raise ValueError("float sound samples must be finite and within -1..1")
        samples = np.clip(np.round(samples * 32768.0), -32768, 32767)
    elif samples.dtype != np.int16 and (given_array or samples.dtype.kind != "i"):
        # Other integers hold other scales (uint8 centres on 128, int32 is
        # 65536 times louder): stored as they are they would be wrong, so the
        # caller converts them.
        raise ValueError("sound samples are int16 values or floats within -1..1, not %s; convert them "
                         "first (unsigned 8-bit: (samples.astype(np.int16) - 128) * 256)" % samples.dtype)
    elif samples.size and (samples.min() < -32768 or samples.max() > 32767):
        raise ValueError("sound samples must fit 16 bits")
    return (str(kind), int(rate), samples.astype("<i2").tobytes(), channels)


def _event_lists(events, frame_count):
    if isinstance(events, dict):
        lists = [[] for _ in range(frame_count)]
        for frame, frame_events in events.items():
            if not 0 <= frame < frame_count:
                raise ValueError("events for frame %r, but the film has %d frames" % (frame, frame_count))
            lists[frame] = frame_events
    else:
        lists = list(events)
        if len(lists) > frame_count:
            raise ValueError("events for %d frames, but the film has %d" % (len(lists), frame_count))
    return [[_event_args(event) for event in frame_events] for frame_events in lists]


def _event_args(event):
    if isinstance(event, int):
        event = Event(event)
    elif isinstance(event, dict):
        event = Event(**event)
    elif not isinstance(event, Event):
        event = Event(*event)
    if not -127 <= event.pan <= 127 or not 0 <= event.volume <= 127:
        raise ValueError("event %r: pan must lie in -127..127 and volume in 0..127" % (event,))
    return (int(event.sound), int(event.pan), int(event.volume), int(event.rate), int(event.duration))
