// Python's view of a film: vornfilm._vornfilm.Film.
#include "bindings.hpp"
#include "film.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

namespace py = pybind11;

namespace vornfilm::python {
namespace {

// Sound is kept apart from pictures: at most this many sample frames (about
// 27 hours at 44100 Hz) are rendered in one piece.
constexpr int64_t kLongestSoundtrack = int64_t{1} << 32;

int32_t FrameIndex(const Film &film, int64_t frame) {
    // Negative indices count from the end, as in Python: with 10 frames, -1 becomes 9, while -11
    // becomes -1 and is refused. A film without frames refuses every index. What passes lies below
    // a 32-bit count, so the cast is exact.
    const int64_t count = film.FrameCount();
    const int64_t index = frame < 0 ? frame + count : frame;
    if (index < 0 || index >= count)
        throw py::index_error("frame " + std::to_string(frame) + " is out of range: the film has " +
                              std::to_string(count) + " frames");
    return static_cast<int32_t>(index);
}

// Gives (width, height); the arrays built from it are shaped the other way round, height first.
std::pair<int32_t, int32_t> OutputSize(const Film &film, bool displaySize) {
    return displaySize ? std::pair{film.DisplayWidth(), film.DisplayHeight()}
                       : std::pair{film.Width(), film.Height()};
}

// T has to be the element type that Film::FramePixels() picks for the film's depth, since the
// buffer is handed over as an untyped pointer. FramePixels() below makes the matching choice.
template <typename T> py::array FramePixelsAs(Film &film, int32_t index, int32_t width, int32_t height) {
    py::array_t<T> pixels({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
    // The pointer is fetched while the interpreter lock is still held, as array calls need it.
    T *out = pixels.mutable_data();
    {
        // Released so that other Python threads run during decoding, and so that a thread waiting
        // for the film's own lock does not block the interpreter. The scope takes it back on the
        // way out, also when a FilmError passes through.
        py::gil_scoped_release release;
        film.FramePixels(index, out, width, height);
    }
    return pixels;
}

// A read-only view of the film's own bitmap: rows bottom first in memory, so
// the view steps back a row at a time. Only where a pixel is a whole
// element and no pixel is shown doubled.
py::array FrameView(Film &film, py::handle owner, int32_t index, bool displaySize) {
    const int bits = film.BitsPerPixel();
    // An array element cannot be smaller than a byte, so 1-bit and 4-bit pixels cannot be viewed
    // in place.
    if (bits < 8)
        throw py::value_error("frames of " + std::to_string(bits) +
                              " bits per pixel are packed in bytes: use copy=True");
    if (displaySize && (film.DisplayWidth() != film.Width() || film.DisplayHeight() != film.Height()))
        throw py::value_error("this film shows its pixels doubled: use copy=True for its display size");
    BitmapRows rows;
    {
        py::gil_scoped_release release;
        // Decoding overwrites the film's one bitmap, so views handed out earlier change along with
        // it.
        rows = film.DecodedRows(index);
    }
    const py::ssize_t item = bits / 8;
    // The view starts at the last row in memory and steps down: with 3 rows of stride 8 it begins
    // at byte 16, then goes to 8 and 0. The stride covers the padding at the end of a row, which
    // the view's width leaves out.
    const uint8_t *top = rows.pixels + static_cast<int64_t>(rows.height - 1) * rows.stride;
    const py::dtype type = bits == 8    ? py::dtype::of<uint8_t>()
                           : bits == 16 ? py::dtype::of<uint16_t>()
                                        : py::dtype::of<uint32_t>();
    // Naming owner as the base makes the array refer to the memory instead of copying it, and
    // keeps the film object alive for as long as a view exists.
    py::array view(type, {static_cast<py::ssize_t>(rows.height), static_cast<py::ssize_t>(rows.width)},
                   {-static_cast<py::ssize_t>(rows.stride), item}, top, owner);
    // Writing through the view would alter the library's own decoded frame.
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

// Takes the Python object rather than a Film reference, because a view needs that object as its
// owner.
py::array FramePixels(py::object self, int64_t frame, bool displaySize, bool copy) {
    Film &film = self.cast<Film &>();
    const int32_t index = FrameIndex(film, frame);
    if (!copy) return FrameView(film, self, index, displaySize);
    const auto [width, height] = OutputSize(film, displaySize);
    // The same split by depth as in Film::FramePixels(); a depth added to one has to be added to
    // the other, or the buffer would not fit the elements written.
    switch (film.BitsPerPixel()) {
    case 16:
        return FramePixelsAs<uint16_t>(film, index, width, height);
    case 32:
        return FramePixelsAs<uint32_t>(film, index, width, height);
    default:
        return FramePixelsAs<uint8_t>(film, index, width, height);
    }
}

py::array FrameRgb(Film &film, int64_t frame, bool displaySize) {
    const int32_t index = FrameIndex(film, frame);
    const auto [width, height] = OutputSize(film, displaySize);
    // Three bytes per pixel with no padding between rows, the layout Film::FrameRgb() writes.
    py::array_t<uint8_t> rgb(
        {static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
    uint8_t *out = rgb.mutable_data();
    {
        py::gil_scoped_release release;
        film.FrameRgb(index, out, width, height);
    }
    return rgb;
}

// The lowest byte of a word is not a colour and is left out: 0x10203000 gives (48, 32, 16).
py::list Palette(const Film &film) {
    py::list colours;
    for (uint32_t word : film.PaletteWords())
        colours.append(py::make_tuple((word >> 8) & 0xFF, (word >> 16) & 0xFF, (word >> 24) & 0xFF));
    return colours;
}

// Mono becomes a flat array and stereo one row per sample frame. The array's row order equals the
// interleaved order, so one straight copy fills it: 6 stereo values make 3 rows of 2. channels
// must not be zero.
py::array SamplesArray(const std::vector<int16_t> &samples, int channels) {
    const auto frames = static_cast<py::ssize_t>(samples.size() / static_cast<size_t>(channels));
    py::array_t<int16_t> array =
        channels == 1 ? py::array_t<int16_t>(frames) : py::array_t<int16_t>({frames, py::ssize_t{channels}});
    std::copy(samples.begin(), samples.begin() + frames * channels, array.mutable_data());
    return array;
}

py::list SoundRecords(Film &film) {
    std::vector<SoundRecord> records;
    {
        // Decoding needs no Python objects and runs without the interpreter lock; the tuples below
        // are built after it has been taken back.
        py::gil_scoped_release release;
        records = film.Sounds();
    }
    py::list sounds;
    for (const SoundRecord &record : records)
        sounds.append(py::make_tuple(record.kind, record.rate, SamplesArray(record.samples, record.channels),
                                     record.storedRate, record.formatFlags, record.format));
    return sounds;
}

// Plain tuples carry no field names, so whoever reads them depends on this order, as with the
// sound tuples above.
py::list EventRecords(const Film &film) {
    py::list events;
    for (const cli::EventSummary &e : film.Events())
        events.append(py::make_tuple(e.frame, e.sound, e.bits, e.pan, e.volumeCode, e.pitchCode, e.duration));
    return events;
}

py::array SoundtrackAudio(Film &film, int64_t rate, int channels) {
    // The rate arrives as a signed 64-bit number, so zero, negative and oversized values are
    // caught here, before the casts to 32 bits.
    if (rate <= 0 || rate > 1'000'000)
        throw py::value_error("rate must be 1 to 1000000 Hz, not " + std::to_string(rate));
    if (channels != 1 && channels != 2) throw py::value_error("channels must be 1 or 2");
    const int64_t length = film.SoundtrackLength(static_cast<uint32_t>(rate));
    // Tested before the array is made: at the limit, stereo would already take 16 GiB.
    if (length > kLongestSoundtrack) throw py::value_error("the soundtrack is too long to render at once");
    const auto frames = static_cast<py::ssize_t>(length);
    py::array_t<int16_t> audio =
        channels == 1 ? py::array_t<int16_t>(frames) : py::array_t<int16_t>({frames, py::ssize_t{2}});
    int16_t *out = audio.mutable_data();
    // A new array's memory is not cleared, so it starts as silence. RenderSoundtrack() returns
    // without writing when the film has no length.
    std::fill(out, out + frames * channels, int16_t{0});
    {
        py::gil_scoped_release release;
        // Rendering may wait for the playback lock while another film uses it; without the
        // interpreter lock, the rest of the program keeps running.
        film.RenderSoundtrack(static_cast<uint32_t>(rate), static_cast<unsigned>(channels), out);
    }
    return audio;
}

std::unique_ptr<Film> OpenFilm(const py::buffer &data) {
    const py::buffer_info info = data.request();
    // The film is read as one run of bytes, so a stepped slice such as every second byte, with a
    // stride of 2, is refused along with wider elements and further dimensions.
    if (info.ndim != 1 || info.itemsize != 1 || (info.strides.size() == 1 && info.strides[0] != 1))
        throw py::type_error("a film is read from bytes or another contiguous byte buffer");
    const std::span<const uint8_t> file(static_cast<const uint8_t *>(info.ptr),
                                        static_cast<size_t>(info.size));
    // Declared after info on purpose of order: locals are destroyed in reverse, so the interpreter
    // lock is back before info lets go of the Python buffer. Until then info keeps the bytes in
    // place for the constructor.
    py::gil_scoped_release release;
    return std::make_unique<Film>(file);
}

} // namespace

// Registers the class and its methods. The wrappers above drop the interpreter lock themselves
// around the slow part; verify touches no Python object, so a call guard does it, and its result
// is turned into a list once the lock is held again. Property getters read fields of the record
// and keep the lock.
void BindFilm(py::module_ &module) {
    py::class_<Film>(module, "Film", "A film opened from a film file's bytes.")
        .def(py::init(&OpenFilm), py::arg("data"))
        .def_property_readonly("frame_count", &Film::FrameCount, "the number of frames")
        .def_property_readonly(
            "frame_period_ms", &Film::FramePeriodMs,
            "milliseconds between frames, as the film asks (players pace 0 or less at 125)")
        .def_property_readonly(
            "size", [](const Film &f) { return py::make_tuple(f.Width(), f.Height()); },
            "(width, height) in pixels")
        .def_property_readonly(
            "display_size", [](const Film &f) { return py::make_tuple(f.DisplayWidth(), f.DisplayHeight()); },
            "(width, height) as shown: coarse pixels doubled")
        .def_property_readonly("bits_per_pixel", &Film::BitsPerPixel,
                               "colour depth of the frames: 1, 4, 8, 16 or 32")
        .def_property_readonly("palette", &Palette, "the film's colours as (red, green, blue) tuples")
        .def_property_readonly(
            "see_through_index",
            [](const Film &f) -> py::object {
                const int index = f.SeeThrough();
                // A negative index stands for a film without a palette, which Python sees as None.
                if (index < 0) return py::none();
                return py::int_(index);
            },
            "the palette index that make --transparent gives see-through pixels (the film's entry 0), "
            "or None at 16 and 32 bits per pixel, whose pixels are colours")
        .def("frame", &FramePixels, py::arg("index"), py::arg("display_size") = false, py::arg("copy") = true,
             "Pixel values of a frame, height x width, top row first: palette indices at 1, 4 and 8 bits "
             "per pixel, 5-5-5 words (red lowest) at 16 and 0x00BBGGRR words at 32. With copy=False, at 8, "
             "16 and 32 bits per pixel: a read-only view of the film's own bitmap, with no copy, that "
             "shows whichever frame the film decoded last (copy it to keep it).")
        .def("frame_rgb", &FrameRgb, py::arg("index"), py::arg("display_size") = true,
             "A frame as the library draws it, height x width x 3 (red, green, blue).")
        .def("verify", &Film::Verify, py::call_guard<py::gil_scoped_release>(),
             "Reads every frame's code stream as the decoder does and lists the damaged frames as "
             "(frame, reason) pairs, in frame order; empty when every frame is whole. The library shows "
             "a damaged frame as far as its codes go, so only this says so.")
        .def("_sound_records", &SoundRecords)
        .def("_event_records", &EventRecords)
        .def("_soundtrack_samples", &Film::SoundtrackLength, py::arg("rate"),
             "Sample frames that soundtrack_audio(rate) gives")
        .def("soundtrack_audio", &SoundtrackAudio, py::arg("rate") = 44100, py::arg("channels") = 2,
             "What a listener hears while the film plays once at its frame period: int16 samples, "
             "n x 2 for stereo, n for mono.")
        .def("__len__", &Film::FrameCount, "the number of frames");
}

} // namespace vornfilm::python
