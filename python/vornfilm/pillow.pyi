# Type hints for vornfilm.pillow: importing it registers the format with Pillow.
from typing import IO
from os import PathLike

from PIL import ImageFile

FORMAT: str

class VornFilmImageFile(ImageFile.ImageFile):
    @property
    def n_frames(self) -> int: ...
    @property
    def is_animated(self) -> bool: ...
    def seek(self, frame: int) -> None: ...
    def tell(self) -> int: ...

def open(fp: str | bytes | PathLike[str] | IO[bytes], transparent: bool = False) -> VornFilmImageFile: ...
