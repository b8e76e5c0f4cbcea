# Type hints for the vornfilm package (the compiled Film and the Python parts).
import os
from typing import IO, Any, Iterator, Mapping, NamedTuple, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str
__all__: list[str]

# Frames above this many pixels warn, above twice as many raise; None: no limit.
MAX_IMAGE_PIXELS: int | None
# soundtrack_audio() refuses longer soundtracks; None: no limit.
MAX_SOUNDTRACK_SECONDS: int | None

class FilmError(ValueError): ...
class DecompressionBombWarning(RuntimeWarning): ...
class DecompressionBombError(FilmError): ...

class FolderError(ValueError): ...

class Sound(NamedTuple):
    kind: str  # "pcm", "vidc" or "adpcm"
    rate: int  # Hz
    samples: npt.NDArray[np.int16]  # n, or n x 2 (left, right)
    stored_rate: int | None = None  # the table's rate word
    flags: int | None = None  # bit 0 16-bit, bit 1 stereo
    format: int | None = None  # the "WAV3" format word

class SoundtrackEvent(NamedTuple):
    frame: int
    sound: int
    bits: int
    pan: int
    volume_code: int
    pitch_code: int
    duration: int

class Event(NamedTuple):
    sound: int
    pan: int = 0
    volume: int = 127
    rate: int = 0
    duration: int = 255

Colour = tuple[int, int, int]
Palette = Union[Sequence[Colour], Sequence[int]]
EventLike = Union[Event, int, Mapping[str, int], Sequence[int]]
Events = Union[Sequence[Sequence[EventLike]], Mapping[int, Sequence[EventLike]]]
SoundLike = Union[Sound, tuple[str, int, npt.ArrayLike]]

class Film:
    def __init__(self, data: bytes | bytearray | memoryview) -> None: ...
    @property
    def frame_count(self) -> int: ...
    @property
    def frame_period_ms(self) -> int: ...
    @property
    def size(self) -> tuple[int, int]: ...
    @property
    def display_size(self) -> tuple[int, int]: ...
    @property
    def bits_per_pixel(self) -> int: ...
    @property
    def palette(self) -> list[Colour]: ...
    @property
    def see_through_index(self) -> int | None: ...
    @property
    def sounds(self) -> list[Sound]: ...
    @property
    def events(self) -> list[SoundtrackEvent]: ...
    def frame(self, index: int, display_size: bool = False, copy: bool = True) -> npt.NDArray[np.unsignedinteger[Any]]: ...
    def frame_rgb(self, index: int, display_size: bool = True) -> npt.NDArray[np.uint8]: ...
    def soundtrack_audio(self, rate: int = 44100, channels: int = 2) -> npt.NDArray[np.int16]: ...
    def verify(self) -> list[tuple[int, str]]: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[npt.NDArray[np.unsignedinteger[Any]]]: ...

def open(path_or_bytes: str | os.PathLike[str] | bytes | bytearray | memoryview | IO[bytes]) -> Film: ...
def encode(
    frames: Sequence[npt.ArrayLike],
    *,
    palette: Palette | None = None,
    fps: int | None = 8,
    period_ms: int | None = None,
    bits_per_pixel: int | None = None,
    shift: tuple[int, int] = (0, 0),
    sounds: Sequence[SoundLike] = (),
    events: Events = (),
    sound_table: str = "wav3",
) -> bytes: ...
def write(
    path: str | os.PathLike[str] | IO[bytes],
    frames: Sequence[npt.ArrayLike],
    *,
    palette: Palette | None = None,
    fps: int | None = 8,
    period_ms: int | None = None,
    bits_per_pixel: int | None = None,
    shift: tuple[int, int] = (0, 0),
    sounds: Sequence[SoundLike] = (),
    events: Events = (),
    sound_table: str = "wav3",
) -> None: ...

def unpack(path: str | os.PathLike[str], folder: str | os.PathLike[str], replace: bool = False) -> tuple[int, int, int]: ...
def pack(
    folder: str | os.PathLike[str], path: str | os.PathLike[str], quantise: bool = False, replace: bool = False
) -> tuple[int, int, int, int]: ...
