// The film writer for Python: _vornfilm._encode, which vornfilm.write wraps.
// The Python side has already packed pixels into rows and colours into
// palette words; this turns the pieces into the writer's description.
#include "bindings.hpp"

#include <vornfilm/writer.hpp>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "host/colour_words.hpp"
#include "host/film_timing.hpp"
#include "host/media_error.hpp"

#include <optional>
#include <tuple>

namespace py = pybind11;

namespace vornfilm::python {
namespace {

// (kind, rate in Hz, 16-bit little-endian samples, channels)
using SoundArgs = std::tuple<std::string, uint32_t, py::bytes, int>;
// (sound, pan, volume, rate in Hz, duration)
using EventArgs = std::tuple<uint16_t, int8_t, int32_t, uint32_t, int32_t>;
// (form, value, divisor)
using RateArgs = std::tuple<uint32_t, uint32_t, uint32_t>;

// Copies the bytes out of the Python object, so the result stays readable in Encode after the
// interpreter lock is released.
std::vector<uint8_t> BytesOf(const py::bytes &bytes) {
    const std::string_view view = bytes;
    return {view.begin(), view.end()};
}

// Names match exactly, in lower case. Encode calls this only when there are sounds or events, so
// without either the name is not looked at.
SoundTableForm TableForm(const std::string &name) {
    if (name == "wav1") return SoundTableForm::Wav1;
    if (name == "wav2") return SoundTableForm::Wav2;
    if (name == "wav3") return SoundTableForm::Wav3;
    throw py::value_error("sound_table must be 'wav1', 'wav2' or 'wav3', not '" + name + "'");
}

// PCM data is handed on as the bytes it came in, while the other two kinds are turned into 16-bit
// numbers first.
SoundSource MakeSound(const SoundArgs &args) {
    const auto &[kind, rate, data, channels] = args;
    SoundSource sound;
    sound.sampleRate = rate;
    const std::vector<uint8_t> bytes = BytesOf(data);
    if (kind == "pcm") {
        sound.kind = SoundKind::Pcm;
        sound.pcmBytes = bytes;
        // Bit 0 says 16-bit and bit 1 says two channels: 3 is 16-bit stereo, 1 is 16-bit mono.
        sound.formatFlags = channels == 2 ? 3u : 1u;
        return sound;
    }
    if (kind != "vidc" && kind != "adpcm")
        throw py::value_error("a sound's kind is 'pcm', 'vidc' or 'adpcm', not '" + kind + "'");
    if (channels != 1) throw py::value_error("a " + kind + " sound has one channel");
    sound.kind = kind == "vidc" ? SoundKind::Vidc : SoundKind::Adpcm;
    // The division drops an odd last byte, which keeps the index 2 * i + 1 below inside the data:
    // 5 bytes give 2 samples.
    sound.samples.resize(bytes.size() / 2);
    // Low byte first; the step through uint16_t and then int16_t restores the sign, so the bytes
    // FE FF become 0xFFFE and then -2.
    for (size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return sound;
}

// Works in three stages: Python values are copied into C++ ones under the interpreter lock, the
// file is built without the lock, and the result becomes a Python object once the lock is held
// again.
py::bytes Encode(int32_t width, int32_t height, int bitsPerPixel, const std::vector<py::bytes> &frameRows,
                 const std::vector<uint32_t> &palette, const std::optional<RateArgs> &rate, int32_t xShift,
                 int32_t yShift, const std::string &soundTable, const std::vector<SoundArgs> &sounds,
                 const std::vector<std::vector<EventArgs>> &events) {
    FilmDescription film;
    film.width = width;
    film.height = height;
    film.bitsPerPixel = bitsPerPixel;
    film.xShift = xShift;
    film.yShift = yShift;
    film.palette = palette;
    if (rate) {
        // The same triple that RateOf returns, so what _rate_for_fps or _rate_for_period gives can
        // be passed back unchanged as the rate.
        const auto &[form, value, divisor] = *rate;
        film.rate.form = static_cast<RateForm>(form);
        film.rate.value = value;
        film.rate.divisor = divisor;
    } else {
        // None from Python arrives as an empty optional and marks the rate as absent.
        film.rate.present = false;
    }
    std::vector<FramePixels> frames;
    frames.reserve(frameRows.size());
    for (const py::bytes &rows : frameRows)
        frames.push_back(BytesOf(rows));

    Soundtrack track;
    // Either list alone is enough, and events counts as non-empty even when each of its inner
    // lists is empty.
    const bool hasSoundtrack = !sounds.empty() || !events.empty();
    if (hasSoundtrack) {
        track.form = TableForm(soundTable);
        for (const SoundArgs &sound : sounds)
            track.sounds.push_back(MakeSound(sound));
        for (const std::vector<EventArgs> &frameEvents : events) {
            // A list is added even for an entry without events, so positions in frameEvents stay
            // equal to positions in events.
            std::vector<SoundEvent> &list = track.frameEvents.emplace_back();
            for (const auto &[sound, pan, volume, rateHz, duration] : frameEvents)
                list.push_back(SoundEvent{sound, pan, volume, rateHz, duration});
        }
    }

    std::vector<uint8_t> file;
    {
        // No Python object may be touched in this scope; film, track and frames own their memory.
        // If a call throws, leaving the scope takes the lock back before pybind11 turns the
        // exception into a Python one. The soundtrack has to be added before the film is written.
        py::gil_scoped_release release;
        if (hasSoundtrack) AddSoundtrack(film, track, frames.size());
        file = WriteFilm(film, frames);
    }
    // The length is passed explicitly because the file may contain zero bytes.
    return {reinterpret_cast<const char *>(file.data()), file.size()};
}

// Height x width x 3 colours as 16-bit pixels, rounded as the program rounds them.
py::bytes Words555(const py::array_t<uint8_t, py::array::c_style | py::array::forcecast> &rgb) {
    // The dimension count is tested first, so shape(2) is read only when a third axis exists. The
    // c_style and forcecast flags in the parameter type make the data contiguous 8-bit rows, which
    // lets one pointer walk through it.
    if (rgb.ndim() != 3 || rgb.shape(2) != 3) throw std::invalid_argument("colours are height x width x 3");
    const size_t pixels = size_t(rgb.shape(0)) * size_t(rgb.shape(1));
    std::string words(pixels * 2, '\0');
    const uint8_t *in = rgb.data();
    for (size_t i = 0; i < pixels; ++i, in += 3) {
        const uint16_t word = host::Word555(in[0], in[1], in[2]);
        // Written byte by byte, low byte first, so the result does not depend on the machine's
        // byte order: 0x7C1F is stored as 1F 7C.
        words[2 * i] = char(word & 0xFF), words[2 * i + 1] = char(word >> 8);
    }
    return py::bytes(words);
}

// The program's timing for pictures with delays: (period, the film frame
// where each picture begins, film frames, warning or "").
std::tuple<int32_t, std::vector<int32_t>, int32_t, std::string> Timing(const std::vector<int32_t> &delaysMs,
                                                                       bool exact, double maxGrowth) {
    if (delaysMs.empty()) throw std::invalid_argument("no delays");
    cli::TimingChoice choice = cli::ChooseTiming(delaysMs, exact, maxGrowth);
    // The order here is what Python unpacks; choice is a local about to go away, so its vector and
    // string are moved out.
    return {choice.timing.periodMs, std::move(choice.timing.firstFrame), choice.timing.filmFrames,
            std::move(choice.warning)};
}

// The form travels to Python as its plain number, and Encode casts it back.
RateArgs RateOf(const FrameRate &rate) {
    return {uint32_t(rate.form), rate.value, rate.divisor};
}

// The program's rate for --fps TEXT and for --period MS; ValueError as it refuses them.
RateArgs RateForFps(const std::string &text) {
    // Without this catch the error would reach Python as FolderError, which BindFolder registers
    // for the same C++ type.
    try {
        return RateOf(cli::RateForFps(text));
    } catch (const cli::InputError &e) {
        // Swaps the first six characters for the Python argument's name, so "--fps 0" at the start
        // of a message becomes "fps=0". This relies on the message beginning with "--fps ".
        throw py::value_error(std::string(e.what()).replace(0, std::string("--fps ").size(), "fps="));
    }
}

RateArgs RateForPeriod(int32_t periodMs) {
    // Zero and negative periods are refused here, before the program's code is called, with a
    // message that names the Python argument.
    if (periodMs < 1) throw py::value_error("period_ms must be 1 or more, not " + std::to_string(periodMs));
    return RateOf(cli::RateForPeriod(periodMs));
}

} // namespace

void BindWriter(py::module_ &module) {
    module.def("_timing", &Timing, py::arg("delays_ms"), py::arg("exact"), py::arg("max_growth"),
               "The program's timing of pictures with delays: (period_ms, first film frame of each, film "
               "frames, warning).");
    module.def("_rate_for_fps", &RateForFps, py::arg("text"),
               "The rate chunk's words for frames per second.");
    module.def("_rate_for_period", &RateForPeriod, py::arg("period_ms"),
               "The rate chunk's words for a period in milliseconds.");
    module.def("_words_555", &Words555, py::arg("rgb"),
               "Colours as 5-5-5 words (red lowest), little-endian, each channel the nearest of 32 levels.");
    // The names are matched to Encode's parameters by position, so the two lists must change
    // together. None has a default, so the caller passes every one, with None for a missing rate.
    module.def(
        "_encode", &Encode, py::arg("width"), py::arg("height"), py::arg("bits_per_pixel"), py::arg("frames"),
        py::arg("palette"), py::arg("rate"), py::arg("x_shift"), py::arg("y_shift"), py::arg("sound_table"),
        py::arg("sounds"), py::arg("events"),
        "The bytes of a film file; the writer's refusals (std::invalid_argument) arrive as ValueError.");
}

} // namespace vornfilm::python
