"""The gdk-pixbuf loader as GTK applications use it, through GObject's
Python bindings and gdk-pixbuf-thumbnailer: films open as animations and as
still images whose pixels are those `vornfilm export` draws.

    python3 gdk_pixbuf_test.py LOADER FILMS PROGRAM QUERY_LOADERS SCRATCH

LOADER is the built libpixbufloader-vornfilm.so; FILMS the folder that
desktop_plugin_films wrote; PROGRAM the vornfilm program.
"""
import glob
import os
import shutil
import subprocess
import sys
import unittest

LOADER, FILMS, PROGRAM, QUERY_LOADERS, SCRATCH = sys.argv[1:6]
del sys.argv[1:6]

# gdk-pixbuf finds a file's loader through its MIME type, as GIO guesses it
# from the MIME database: ours in a data folder of its own, before the
# system's.
os.makedirs(SCRATCH, exist_ok=True)
MIME = os.path.join(SCRATCH, "share", "mime")
os.makedirs(os.path.join(MIME, "packages"), exist_ok=True)
shutil.copyfile(os.path.join(os.path.dirname(__file__), "..", "..", "desktop", "vornfilm-mime.xml"),
                os.path.join(MIME, "packages", "vornfilm.xml"))
subprocess.run(["update-mime-database", MIME], check=True)
os.environ["XDG_DATA_HOME"] = os.path.join(SCRATCH, "share")
os.environ["XDG_DATA_DIRS"] = "/usr/local/share:/usr/share"

# A loaders cache of gdk-pixbuf's own loaders (PNG for the references) and
# ours, read when GdkPixbuf is first used.
system_loaders = glob.glob(os.path.join(os.path.dirname(QUERY_LOADERS), "2.10.0", "loaders", "*.so"))
CACHE = os.path.join(SCRATCH, "loaders.cache")
with open(CACHE, "w") as cache:
    subprocess.run([QUERY_LOADERS, *system_loaders, LOADER], stdout=cache, check=True)
os.environ["GDK_PIXBUF_MODULE_FILE"] = CACHE

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402


def samples():
    """(name, frames, width, height, period) of every film with a .txt."""
    found = []
    for txt in sorted(glob.glob(os.path.join(FILMS, "*.txt"))):
        with open(txt) as f:
            frames, width, height, period = map(int, f.read().split())
        found.append((os.path.basename(txt)[:-4], frames, width, height, period))
    return found


def film(name):
    return os.path.join(FILMS, name + ".film")


def rgb(pixbuf):
    """The pixels as rows of (red, green, blue) bytes, whatever the layout."""
    step, stride, data = pixbuf.get_n_channels(), pixbuf.get_rowstride(), pixbuf.get_pixels()
    rows = []
    for y in range(pixbuf.get_height()):
        row = data[y * stride:y * stride + pixbuf.get_width() * step]
        rows.append(bytes(b for i, b in enumerate(row) if i % step < 3))
    return (pixbuf.get_width(), pixbuf.get_height(), rows)


_exported = {}


def exported(name):
    """Every frame as `vornfilm export` draws it, as rgb() gives it."""
    if name not in _exported:
        out = os.path.join(SCRATCH, "export", name)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        subprocess.run([PROGRAM, "export", film(name), "-o", os.path.join(out, "f%04d.png")], check=True,
                       stdout=subprocess.DEVNULL)
        _exported[name] = [rgb(GdkPixbuf.Pixbuf.new_from_file(p)) for p in sorted(glob.glob(out + "/f*.png"))]
    return _exported[name]


def at_ms(ms):
    time = GLib.TimeVal()
    time.tv_sec, time.tv_usec = 1_000_000 + ms // 1000, (ms % 1000) * 1000
    return time


class Animation(unittest.TestCase):
    def test_frames_follow_the_period_and_loop(self):
        for name, frames, width, height, period in samples():
            with self.subTest(film=name):
                want = exported(name)
                self.assertEqual(len(want), frames)
                animation = GdkPixbuf.PixbufAnimation.new_from_file(film(name))
                self.assertEqual((animation.get_width(), animation.get_height()), (width, height))
                self.assertEqual(animation.is_static_image(), frames == 1)
                iterator = animation.get_iter(at_ms(0))
                now = 0
                # Once through and back to frame 0 and 1.
                for shown in range(frames + 2):
                    self.assertEqual(rgb(iterator.get_pixbuf()), want[shown % frames], "frame %d" % shown)
                    if frames == 1:
                        self.assertEqual(iterator.get_delay_time(), -1)
                        break
                    self.assertEqual(iterator.get_delay_time(), period)
                    # Within a frame the frame stays, with what is left of its period.
                    self.assertFalse(iterator.advance(at_ms(now + period // 2)))
                    self.assertEqual(iterator.get_delay_time(), period - period // 2)
                    now += period
                    self.assertTrue(iterator.advance(at_ms(now)))

    def test_a_late_viewer_skips_to_the_frame_of_its_time(self):
        name, frames, _, _, period = samples()[0]
        iterator = GdkPixbuf.PixbufAnimation.new_from_file(film(name)).get_iter(at_ms(0))
        later = 7 * frames * period + 3 * period + 1  # seven runs, then three frames in
        self.assertTrue(iterator.advance(at_ms(later)))
        self.assertEqual(rgb(iterator.get_pixbuf()), exported(name)[3])
        self.assertEqual(iterator.get_delay_time(), period - 1)

    def test_static_image_is_frame_0(self):
        for name, _, _, _, _ in samples():
            with self.subTest(film=name):
                animation = GdkPixbuf.PixbufAnimation.new_from_file(film(name))
                self.assertEqual(rgb(animation.get_static_image()), exported(name)[0])


class Still(unittest.TestCase):
    def test_frame_0_at_display_size(self):
        for name, _, width, height, _ in samples():
            with self.subTest(film=name):
                pixbuf = GdkPixbuf.Pixbuf.new_from_file(film(name))
                self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (width, height))
                self.assertEqual(rgb(pixbuf), exported(name)[0])

    def test_recognised_by_content_under_any_name(self):
        for name, _, width, height, _ in samples():
            with self.subTest(film=name):
                other = os.path.join(SCRATCH, name + ".bin")
                shutil.copyfile(film(name), other)
                info, got_width, got_height = GdkPixbuf.Pixbuf.get_file_info(other)
                self.assertIsNotNone(info)
                self.assertEqual((info.get_name(), got_width, got_height), ("vornfilm", width, height))
                self.assertEqual(rgb(GdkPixbuf.Pixbuf.new_from_file(other)), exported(name)[0])

    def test_format_is_described(self):
        formats = {f.get_name(): f for f in GdkPixbuf.Pixbuf.get_formats()}
        self.assertIn("vornfilm", formats)
        self.assertEqual(formats["vornfilm"].get_mime_types(), ["video/x-vornfilm"])
        self.assertEqual(formats["vornfilm"].get_extensions(), ["film"])


class Incremental(unittest.TestCase):
    def load(self, name, pieces, size=None):
        loader = GdkPixbuf.PixbufLoader.new_with_type("vornfilm")
        if size:
            loader.set_size(*size)
        with open(film(name), "rb") as f:
            data = f.read()
        step = max(1, len(data) // pieces)
        for i in range(0, len(data), step):
            loader.write(data[i:i + step])
        loader.close()
        return loader

    def test_pieces_make_the_same_animation(self):
        for name, frames, width, height, period in samples():
            with self.subTest(film=name):
                loader = self.load(name, 7)
                self.assertEqual(rgb(loader.get_pixbuf()), exported(name)[0])
                iterator = loader.get_animation().get_iter(at_ms(0))
                iterator.advance(at_ms((frames - 1) * period))
                self.assertEqual(rgb(iterator.get_pixbuf()), exported(name)[-1])

    def test_the_loader_scales_to_the_size_asked_for(self):
        name, _, width, height, _ = samples()[0]
        pixbuf = self.load(name, 1, (width * 3, height * 3)).get_pixbuf()
        self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (width * 3, height * 3))
        # gdk-pixbuf scales bilinearly: the middle of each tripled pixel is
        # near its colour, not exactly it.
        _, _, want = exported(name)[0]
        _, _, got = rgb(pixbuf)
        worst = max(abs(got[3 * y + 1][3 * (3 * x + 1) + c] - want[y][3 * x + c])
                    for y in range(height) for x in range(width) for c in range(3))
        self.assertLess(worst, 32)


class Refused(unittest.TestCase):
    def test_bad_films_give_an_error(self):
        cases = [("bad", "not a film"), ("cut", "cannot show the film"), ("huge", "over twice the limit")]
        for name, message in cases:
            with self.subTest(film=name):
                loader = GdkPixbuf.PixbufLoader.new_with_type("vornfilm")
                with open(film(name), "rb") as f:
                    loader.write(f.read())
                with self.assertRaises(GLib.Error) as raised:
                    loader.close()
                self.assertIn(message, raised.exception.message)
                self.assertIsNone(loader.get_pixbuf())

    def test_a_cut_film_is_refused_by_file(self):
        with self.assertRaises(GLib.Error) as raised:
            GdkPixbuf.PixbufAnimation.new_from_file(film("cut"))
        self.assertIn("cannot show the film", raised.exception.message)


class Thumbnailer(unittest.TestCase):
    def thumbnail(self, name, size):
        out = os.path.join(SCRATCH, "%s-%d.png" % (name, size))
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["gdk-pixbuf-thumbnailer", "-s", str(size), film(name), out], check=True)
        return GdkPixbuf.Pixbuf.new_from_file(out)

    def test_frame_0_at_the_size_asked_for(self):
        # A film whose longer side is the size keeps its pixels; others are
        # scaled to it, smaller films up too.
        for name, _, width, height, _ in samples():
            longer = max(width, height)
            for size in (longer, longer // 2, longer * 2):
                with self.subTest(film=name, size=size):
                    pixbuf = self.thumbnail(name, size)
                    got = (pixbuf.get_width(), pixbuf.get_height())
                    self.assertEqual(got[0] if width >= height else got[1], size)
                    # The shorter side in proportion, to a pixel.
                    self.assertLessEqual(abs(min(got) - min(width, height) * size / longer), 1)
                    if size == longer:
                        self.assertEqual(rgb(pixbuf), exported(name)[0])

if __name__ == "__main__":
    unittest.main(verbosity=2)
