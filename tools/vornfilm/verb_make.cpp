// vornfilm make -o FILM (FRAMES... | --gif IN.gif) [--fps N] [--depth D] [--double x|y|xy]
//                [--sound NAME=[KIND:]FILE.wav ...] [--events EVENTS.json] [--rate HZ]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <vornfilm/writer.hpp>

#include "exporters.hpp"
#include "gif_file.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "png_file.hpp"
#include "quantise.hpp"
#include "verbs.hpp"
#include "wav_file.hpp"

namespace vornfilm::cli {
namespace {

bool Exists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Frame files in order: names as given, and each pattern expanded from 0 or
// 1 (whichever exists) for as long as the files go on.
std::vector<std::string> FrameFiles(const std::vector<std::string> &args) {
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (!IsPattern(arg)) {
            files.push_back(arg);
            continue;
        }
        long n = Exists(ExpandPattern(arg, 0)) ? 0 : 1;
        const size_t before = files.size();
        for (; Exists(ExpandPattern(arg, n)); ++n)
            files.push_back(ExpandPattern(arg, n));
        if (files.size() == before) throw InputError(arg + ": no pictures match the pattern");
    }
    return files;
}

uint32_t PaletteWord(const Rgb &c) {
    return uint32_t(c[2]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[0]) << 8;
}

// Pixels in the writer's layout: rows top first, no padding, the leftmost
// pixel in the highest bits of a byte at 1 and 4 bits.
FramePixels PackIndexed(const std::vector<uint8_t> &indices, int width, int height, int bits) {
    const uint32_t rowBytes = FrameRowBytes(bits, width);
    FramePixels out(size_t(rowBytes) * size_t(height), 0);
    const int perByte = 8 / bits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = indices[size_t(y) * size_t(width) + size_t(x)];
            uint8_t &byte = out[size_t(y) * rowBytes + size_t(x / perByte)];
            byte = uint8_t(byte | index << (8 - bits * (x % perByte + 1)));
        }
    return out;
}

FramePixels PackDirect(const Image &image, int bits) {
    FramePixels out;
    out.reserve(size_t(image.width) * size_t(image.height) * size_t(bits / 8));
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
        if (bits == 16) {
            auto five = [](uint8_t c) { return uint32_t((c * 31 + 127) / 255); };
            const uint32_t word = five(r) | five(g) << 5 | five(b) << 10;
            out.push_back(uint8_t(word)), out.push_back(uint8_t(word >> 8));
        } else {
            out.push_back(r), out.push_back(g), out.push_back(b), out.push_back(0);
        }
    }
    return out;
}

struct NamedSound {
    std::string name;
    SoundSource source;
};

NamedSound ParseSound(const std::string &text, uint32_t rate) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw InputError("bad --sound '" + text + "': give NAME=FILE.wav or NAME=KIND:FILE.wav");
    NamedSound sound{text.substr(0, equals), {}};
    std::string file = text.substr(equals + 1);
    sound.source.kind = SoundKind::Pcm;
    static const std::pair<const char *, SoundKind> kinds[] = {
        {"pcm:", SoundKind::Pcm}, {"vidc:", SoundKind::Vidc}, {"adpcm:", SoundKind::Adpcm}};
    for (const auto &[prefix, kind] : kinds)
        if (file.rfind(prefix, 0) == 0) {
            sound.source.kind = kind;
            file = file.substr(std::string(prefix).size());
        }
    Audio audio = ReadWav(file);
    if (rate != 0) audio = Resample(audio, rate);
    if (sound.source.kind != SoundKind::Pcm) audio = Mono(audio);
    sound.source.sampleRate = audio.rate;
    if (sound.source.kind == SoundKind::Pcm && audio.channels == 2) {
        sound.source.formatFlags = 3; // 16-bit, two channels
        for (int16_t s : audio.samples)
            sound.source.pcmBytes.push_back(uint8_t(s)),
                sound.source.pcmBytes.push_back(uint8_t(uint16_t(s) >> 8));
    } else {
        sound.source.samples = std::move(audio.samples);
    }
    return sound;
}

template <typename T>
T Field(const nlohmann::json &event, const char *name, T fallback, long long low, long long high) {
    if (!event.contains(name)) return fallback;
    const nlohmann::json &value = event.at(name);
    if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high)
        throw InputError(std::string("event \"") + name + "\" must be a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high) + ", not " + value.dump());
    return T(value.get<long long>());
}

// [{"frame": 0, "sound": "NAME" or index, "volume": 127, "pan": 0, "rate": 0, "duration": 255}, ...]
std::vector<std::vector<SoundEvent>> ReadEvents(const std::string &path,
                                                const std::vector<NamedSound> &sounds, size_t frameCount) {
    std::ifstream in(path);
    if (!in) throw InputError(path + ": cannot be read");
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(in);
    } catch (const nlohmann::json::parse_error &e) {
        throw InputError(path + ": not JSON (" + e.what() + ")");
    }
    if (!list.is_array()) throw InputError(path + ": give a list of events");
    std::vector<std::vector<SoundEvent>> frames(frameCount);
    try {
        for (const nlohmann::json &event : list) {
            if (!event.is_object())
                throw InputError("each event is an object such as {\"frame\": 0, \"sound\": \"x\"}");
            const auto frame = Field<size_t>(event, "frame", size_t(-1), 0, (long long)frameCount - 1);
            if (frame == size_t(-1)) throw InputError("an event has no \"frame\"");
            if (!event.contains("sound")) throw InputError("an event has no \"sound\"");
            SoundEvent out;
            const nlohmann::json &sound = event.at("sound");
            if (sound.is_string()) {
                size_t i = 0;
                while (i < sounds.size() && sounds[i].name != sound.get<std::string>())
                    ++i;
                if (i == sounds.size()) throw InputError("no --sound is named " + sound.dump());
                out.sound = uint16_t(i);
            } else {
                out.sound = Field<uint16_t>(event, "sound", 0, 0, (long long)sounds.size() - 1);
            }
            out.volume = Field<int32_t>(event, "volume", 127, 0, 127);
            out.pan = Field<int8_t>(event, "pan", 0, -127, 127);
            out.rateHz = Field<uint32_t>(event, "rate", 0, 0, 1000000);
            out.duration = Field<int32_t>(event, "duration", 255, 0, 255);
            frames[frame].push_back(out);
        }
    } catch (const InputError &e) {
        throw InputError(path + ": " + e.what());
    }
    return frames;
}

} // namespace

VerbAction DefineMake(CLI::App &command) {
    struct Options {
        std::string output, gif, events, doubled, table = "wav3";
        std::vector<std::string> frames, sounds;
        int fps = 0;
        int depth = 8;
        uint32_t rate = 0;
    };
    auto options = std::make_shared<Options>();
    command.add_option("-o,--output", options->output, "The film file to write")->required();
    auto *frames =
        command.add_option("FRAMES", options->frames,
                           "PNG pictures, in order; a name with %d (frame%04d.png) stands for a series");
    auto *gif =
        command.add_option("--gif", options->gif, "Take the frames and their timing from an animated GIF");
    frames->excludes(gif);
    command.add_option("--fps", options->fps, "Frames per second (default: the GIF's timing, else 8)")
        ->check(CLI::Range(1, 1000));
    command
        .add_option("--depth", options->depth,
                    "Bits per pixel: 1, 4, 8 (palettes, made from the pictures), 16 or 32")
        ->check(CLI::IsMember({1, 4, 8, 16, 32}));
    command.add_option("--double", options->doubled, "Show pixels doubled across (x), down (y) or both (xy)")
        ->check(CLI::IsMember({"x", "y", "xy"}));
    command
        .add_option("--sound", options->sounds,
                    "A sound from a WAV file; KIND is pcm (default), vidc or adpcm, and events name it NAME")
        ->type_name("NAME=[KIND:]FILE");
    command
        .add_option("--sound-table", options->table,
                    "Sound table form: wav3 (any kinds, rates in Hz), "
                    "wav1 (all vidc) or wav2 (all adpcm)")
        ->check(CLI::IsMember({"wav1", "wav2", "wav3"}));
    command.add_option("--rate", options->rate, "Resample every sound to this rate in Hz")
        ->check(CLI::Range(1, 192000));
    command.add_option("--events", options->events,
                       "The soundtrack: a JSON list of events, each "
                       "{\"frame\": F, \"sound\": NAME, \"volume\": 0-127, \"pan\": "
                       "-127-127, \"rate\": HZ, \"duration\": 1/20 s or 255}");
    return [options] {
        std::vector<Image> pictures;
        FilmDescription film;
        if (!options->gif.empty()) {
            GifAnimation animation = ReadGif(options->gif);
            pictures = std::move(animation.frames);
            long long total = 0;
            for (int delay : animation.delays)
                total += delay;
            const auto count = static_cast<long long>(animation.delays.size());
            const long long mean = (total + count / 2) / count;
            film.rate = {true, RateForm::Hundredths, uint32_t(mean > 0 ? mean : 10), 1};
        } else {
            if (options->frames.empty()) throw InputError("make needs frames: PNG pictures or --gif IN.gif");
            for (const std::string &file : FrameFiles(options->frames))
                pictures.push_back(ReadPng(file));
            film.rate = {true, RateForm::PerSecond, 8, 1};
        }
        if (options->fps > 0) film.rate = {true, RateForm::PerSecond, uint32_t(options->fps), 1};
        const Image &first = pictures.front();
        for (size_t i = 1; i < pictures.size(); ++i)
            if (pictures[i].width != first.width || pictures[i].height != first.height)
                throw InputError("frame " + std::to_string(i) + " is " + std::to_string(pictures[i].width) +
                                 " x " + std::to_string(pictures[i].height) + " but frame 0 is " +
                                 std::to_string(first.width) + " x " + std::to_string(first.height));

        film.width = first.width;
        film.height = first.height;
        film.bitsPerPixel = options->depth;
        film.xShift = options->doubled.find('x') != std::string::npos ? 2 : 0;
        film.yShift = options->doubled.find('y') != std::string::npos ? 2 : 0;
        std::vector<FramePixels> pixels;
        if (options->depth <= 8) {
            const size_t colours = size_t(1) << options->depth;
            std::vector<Rgb> palette = BuildPalette(pictures, colours);
            for (const Image &picture : pictures)
                pixels.push_back(PackIndexed(MapToPalette(picture, palette), picture.width, picture.height,
                                             options->depth));
            // The library widens a palette whose colours all have zero low
            // nibbles (0xF0 shows as 0xFF); a spare entry keeps it as given.
            const bool spread = std::all_of(palette.begin(), palette.end(),
                                            [](const Rgb &c) { return ((c[0] | c[1] | c[2]) & 0x0F) == 0; });
            if (spread && palette.size() < colours) palette.push_back(Rgb{0, 0, 1});
            if (spread && palette.size() == colours)
                std::fprintf(stderr,
                             "vornfilm: note: every colour has a zero low nibble, so the film shows each "
                             "one widened (0xF0 as 0xFF)\n");
            palette.resize(colours, Rgb{0, 0, 0});
            for (const Rgb &c : palette)
                film.palette.push_back(PaletteWord(c));
            film.entryIndex1 = uint32_t(colours - 1);
        } else {
            for (const Image &picture : pictures)
                pixels.push_back(PackDirect(picture, options->depth));
        }

        std::vector<NamedSound> sounds;
        for (const std::string &text : options->sounds)
            sounds.push_back(ParseSound(text, options->rate));
        if (!options->events.empty() && sounds.empty())
            throw InputError("--events needs at least one --sound");
        if (!sounds.empty()) {
            Soundtrack track;
            const SoundKind needed = options->table == "wav1" ? SoundKind::Vidc : SoundKind::Adpcm;
            track.form = options->table == "wav1"   ? SoundTableForm::Wav1
                         : options->table == "wav2" ? SoundTableForm::Wav2
                                                    : SoundTableForm::Wav3;
            for (const NamedSound &sound : sounds) {
                if (track.form != SoundTableForm::Wav3 && sound.source.kind != needed)
                    throw InputError("--sound " + sound.name + ": a " + options->table +
                                     " table holds only " + (needed == SoundKind::Vidc ? "vidc" : "adpcm") +
                                     " sounds");
                track.sounds.push_back(sound.source);
            }
            track.frameEvents = options->events.empty()
                                    ? std::vector<std::vector<SoundEvent>>(pictures.size())
                                    : ReadEvents(options->events, sounds, pictures.size());
            AddSoundtrack(film, track, pictures.size());
        }

        const std::vector<uint8_t> bytes = WriteFilm(film, pixels);
        OutputFile file(options->output);
        {
            std::ofstream out(file.TempPath(), std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
            out.close();
            if (!out) throw InputError("cannot write " + options->output + ": " + std::strerror(errno));
        }
        file.Commit();
        std::printf("%s: %zu frames, %d x %d pixels at %d bits, %zu sound%s\n", options->output.c_str(),
                    pictures.size(), first.width, first.height, options->depth, sounds.size(),
                    sounds.size() == 1 ? "" : "s");
    };
}

} // namespace vornfilm::cli
