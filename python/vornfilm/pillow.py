"""Pillow support for films: ``import vornfilm.pillow`` and Pillow opens them.

    from PIL import Image
    import vornfilm.pillow
    Image.open("intro.film").save("intro.gif", save_all=True)

A film opens as a multi-frame image (``n_frames``, ``seek``/``tell``,
``ImageSequence``) at its display size, coarse pixels doubled as a viewer
sees them: mode "P" with the film's palette for 1, 4 and 8 bits per pixel,
"RGB" for 16 and 32. ``info["duration"]`` is the frame period in
milliseconds and ``info["loop"]`` is 0, so a GIF saved from a film plays for
ever, as the film's player loops it. Saving as "VORNFILM" (or to a name
ending in ".film") writes a film: "P" images at 8 bits per pixel with their
palette, "L" with a grey ramp, others as RGB at 32 bits; with
``save_all=True`` every frame, each for its own duration (``duration`` given
to ``save``, one number or one per frame, else each frame's
``info["duration"]``): a film has one frame period, so frames are repeated at
the period vornfilm make takes for a GIF (every frame within 10 ms of its
time, at most 4 times the frames, else the nearest period with a warning;
durations of 10 ms or less are 100 ms, as browsers show them).
``save(..., transparent=True)`` keeps fully clear pixels (of RGBA, LA or PA
frames, or a "P" frame's transparency) on palette entry 0, as
``vornfilm make --transparent`` does.

See-through pixels, which ``vornfilm make --transparent`` keeps on the
film's palette entry 0, open as that entry's colour, as the library draws
them. ``vornfilm.pillow.open(fp, transparent=True)`` opens a film with them
see-through, as ``vornfilm export --transparent`` writes them:
``info["transparency"]`` is then their palette index, as Pillow's GIF and
PNG plugins give it, so ``convert("RGBA")`` clears them and a GIF or PNG
saved from the image keeps them clear. Films of 16 and 32 bits per pixel
have no such entry and are refused with ``transparent=True``.
"""

import warnings

import numpy as np
from PIL import Image, ImageFile, ImagePalette, ImageSequence

import vornfilm
from vornfilm import _vornfilm

FORMAT = "VORNFILM"
_KNOWN_TAGS = vornfilm._vornfilm._CHUNK_TAGS  # RATE, PALE, ZOLF, SOUN, DIR1


def _accept(prefix):
    """A film file starts with a chunk: four letters and a length of 8 or more."""
    if len(prefix) < 8:
        return False
    tag, length = prefix[:4], int.from_bytes(prefix[4:8], "little")
    return tag in _KNOWN_TAGS or (tag.isalnum() and tag.isupper() and length >= 8)


class VornFilmImageFile(ImageFile.ImageFile):
    """A film as Pillow sees it: one image a frame, at the film's display size."""

    format = FORMAT
    format_description = "vornfilm animation film"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        try:
            self._film = vornfilm.open(self.fp.read())
        except vornfilm.FilmError as error:
            raise SyntaxError(str(error)) from error
        if self._film.frame_count < 1:
            raise SyntaxError("the film has no frames")
        self._size = self._film.display_size
        self._indexed = self._film.bits_per_pixel <= 8
        self.mode = "P" if self._indexed else "RGB"
        if self._indexed:
            self._palette_bytes = bytes(c for colour in self._film.palette for c in colour)
            self.palette = ImagePalette.raw("RGB", self._palette_bytes)
        self.info["duration"] = self._film.frame_period_ms
        self.info["loop"] = 0
        self.info["frame_size"] = self._film.size
        self.tile = []
        self._frame = 0
        self._loaded_frame = None

    @property
    def n_frames(self):
        """The number of frames."""
        return self._film.frame_count

    @property
    def is_animated(self):
        """True for a film of more than one frame."""
        return self._film.frame_count > 1

    def seek(self, frame):
        """Moves to frame number ``frame`` (from 0)."""
        if not self._seek_check(frame):
            return
        self._frame = frame

    def tell(self):
        """The number of the current frame."""
        return self._frame

    def load(self):
        """Decodes the current frame (once) and gives Pillow its pixels."""
        if self._loaded_frame != self._frame:
            if self._indexed:
                # Pillow has judged the size against Image.MAX_IMAGE_PIXELS
                # on opening; the module's own limit is not asked again.
                pixels = vornfilm._vornfilm.Film.frame(self._film, self._frame, display_size=True)
                self.im = Image.frombuffer("P", self.size, pixels, "raw", "P", 0, 1).im
                self.palette = ImagePalette.raw("RGB", self._palette_bytes)
            else:
                pixels = vornfilm._vornfilm.Film.frame_rgb(self._film, self._frame, display_size=True)
                self.im = Image.frombuffer("RGB", self.size, pixels, "raw", "RGB", 0, 1).im
            self.pyaccess = None
            self._loaded_frame = self._frame
        return Image.Image.load(self)


def open(fp, transparent=False):
    """Opens a film as ``Image.open`` does (a file name, path or file object).
    With ``transparent=True``, the pixels of the film's see-through palette
    entry are see-through: ``info["transparency"]`` is that index. A film of
    16 or 32 bits per pixel is then refused (ValueError), having none."""
    image = Image.open(fp, formats=[FORMAT])
    if transparent:
        index = image._film.see_through_index
        if index is None:
            depth = image._film.bits_per_pixel
            image.close()
            raise ValueError("transparent=True needs a palette: a %d-bit film's pixels are colours, with no "
                             "entry kept for see-through ones" % depth)
        image.info["transparency"] = index
    return image


# Repeating frames to keep their durations may make a film at most this
# many times longer in frames, as vornfilm make allows by default; past it
# the period that keeps every frame nearest its time is taken, with a warning.
_MAX_GROWTH = 4


def _film_frames(image, save_all):
    """Copies of the frames to save; each copy keeps its own info["duration"]."""
    if not save_all:
        return [image.copy()]
    frames = []
    for source in [image] + list(image.encoderinfo.get("append_images", [])):
        frames.extend(frame.copy() for frame in ImageSequence.Iterator(source))
    return frames


def _durations(image, frames):
    """Each frame's duration in milliseconds, or None where none is known."""
    given = image.encoderinfo.get("duration")
    if isinstance(given, (list, tuple)):
        if len(given) != len(frames):
            raise ValueError("%d durations for %d frames" % (len(given), len(frames)))
        return list(given)
    if given is not None:
        return [given] * len(frames)
    return [frame.info.get("duration") for frame in frames]


def _timed(frames, durations):
    """(frames, period_ms): frames repeated so each lasts its duration at one
    period, by the program's own rule (durations of 10 ms or less are 100 ms,
    as browsers and vornfilm make take GIF delays of 0 and 1 hundredths)."""
    if all(d is None for d in durations):
        return frames, None
    delays = [100 if not d or d <= 10 else int(round(d)) for d in durations]
    period, first, total, warning = _vornfilm._timing(delays, True, _MAX_GROWTH)
    if warning:
        warnings.warn(warning, stacklevel=4)
    ends = list(first[1:]) + [total]
    return [frame for frame, begin, end in zip(frames, first, ends) for _ in range(end - begin)], period


def _see_through(frames):
    """Frames with alpha as 8-bit indices where entry 0 is see-through, as
    vornfilm make --transparent writes them: fully clear pixels take entry 0,
    the others (laid on black by their alpha) the film's 255 other colours."""
    colours, clear = [], []
    for frame in frames:
        rgba = np.asarray(frame.convert("RGBA")).astype(np.uint32)
        alpha = rgba[..., 3:4]
        rgb = ((rgba[..., :3] * alpha + 127) // 255).astype(np.uint8)
        gone = rgba[..., 3] == 0
        # Clear pixels add no colour of their own to the palette.
        kept = rgb[~gone]
        rgb[gone] = kept[0] if len(kept) else 0
        colours.append(rgb)
        clear.append(gone)
    palette, indices = _vornfilm._quantise(colours, 255, None)
    pixels = [np.where(gone, 0, np.asarray(index, np.uint16) + 1).astype(np.uint8)
              for gone, index in zip(clear, indices)]
    return [(0, 0, 0)] + list(palette) + [(0, 0, 0)] * (255 - len(palette)), pixels


def _save(image, fp, filename, save_all=False):
    frames = _film_frames(image, save_all)
    frames, period = _timed(frames, _durations(image, frames))
    options = {"fps": None, "period_ms": period} if period else {}
    palettes = [frame.getpalette() for frame in frames if frame.mode == "P"]
    if image.encoderinfo.get("transparent"):
        options["palette"], pixels = _see_through(frames)
    elif len(palettes) == len(frames) and all(palette == palettes[0] for palette in palettes):
        options["palette"] = palettes[0][:768] if palettes[0] else None
        pixels = [np.asarray(frame) for frame in frames]
    elif all(frame.mode == "L" for frame in frames):
        options["palette"] = [(level, level, level) for level in range(256)]
        pixels = [np.asarray(frame) for frame in frames]
    elif all(frame.mode == "1" for frame in frames):
        options.update(palette=[(0, 0, 0), (255, 255, 255)], bits_per_pixel=1)
        pixels = [np.asarray(frame).astype(np.uint8) for frame in frames]
    elif all(frame.mode in ("P", "L", "1") for frame in frames):
        # Indexed frames with palettes of their own: one palette for the film,
        # exact while their colours fit in 256.
        options["bits_per_pixel"] = 8
        pixels = [np.asarray(frame.convert("RGB")) for frame in frames]
    else:
        pixels = [np.asarray(frame.convert("RGB")) for frame in frames]
    vornfilm.write(fp, pixels, **options)


def _save_all(image, fp, filename):
    _save(image, fp, filename, save_all=True)


Image.register_open(FORMAT, VornFilmImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_save_all(FORMAT, _save_all)
Image.register_extension(FORMAT, ".film")
Image.register_mime(FORMAT, "video/x-vornfilm")
