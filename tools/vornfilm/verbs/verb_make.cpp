// vornfilm make -o FILM (FRAMES... | --gif IN.gif) [--fps N | --period MS] [--timing exact|mean]
//                [--depth D] [--dither none|fs] [--background COLOUR] [--transparent]
//                [--double x|y|xy] [--sound NAME=[KIND:]FILE.wav ...]
//                [--events EVENTS.json] [--rate HZ] [-y|-n]
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <vornfilm/writer.hpp>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "host/film_timing.hpp"
#include "host/media_error.hpp"
#include "make/make_pictures.hpp"
#include "make/make_sounds.hpp"
#include "system/file_path.hpp"
#include "system/interrupt.hpp"
#include "system/output_file.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {
namespace {

void WriteBytes(const OutputFile &file, const std::vector<uint8_t> &bytes) {
    FILE *out = OpenFile(file.TempPath(), "wb");
    if (!out) throw InputError(WriteFailure(file.FinalPath(), errno));
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    const int error = errno;
    if (std::fclose(out) != 0 || !written)
        throw InputError(WriteFailure(file.FinalPath(), written ? errno : error));
}

// A GIF's delays in milliseconds, as browsers show them: 0 and 1 hundredths
// stand for 10.

} // namespace

VerbAction DefineMake(CLI::App &command) {
    struct Options {
        std::string output, gif, events, doubled, table = "wav3", fps, timing = "exact", dither = "none",
                                                  background = "black";
        bool transparent = false;
        std::vector<std::string> frames, sounds;
        int period = 0;
        double maxGrowth = 4;
        long startNumber = -1;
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
    command
        .add_option("--start-number", options->startNumber,
                    "The number a series of pictures starts at (default: the lowest there is)")
        ->check(CLI::Range(0L, long(1) << 30));
    auto *fps = command.add_option(
        "--fps", options->fps, "Frames per second, such as 12 or 12.5 (default: the GIF's timing, else 8)");
    auto *period = command.add_option("--period", options->period, "Milliseconds a frame, instead of --fps")
                       ->check(CLI::Range(1, 1000000));
    fps->excludes(period);
    command
        .add_option("--timing", options->timing,
                    "For a GIF whose delays differ: exact (default) repeats frames at a common period so "
                    "each one starts within 10 ms of its time; mean shows each once at the mean delay")
        ->check(CLI::IsMember({"exact", "mean"}));
    command
        .add_option("--max-growth", options->maxGrowth,
                    "Exact timing may make at most this many times the GIF's frames (default 4), else "
                    "the period within it that keeps every frame nearest its time is used, with a warning")
        ->check(CLI::Range(1.0, 1000.0));
    command
        .add_option("--depth", options->depth,
                    "Bits per pixel: 1, 4, 8 (palettes, made from the pictures), 16 or 32 (default 8)")
        ->check(CLI::IsMember({1, 4, 8, 16, 32}));
    command
        .add_option("--double", options->doubled,
                    "Show pixels doubled across (x), down (y) or both (xy) (default: neither)")
        ->check(CLI::IsMember({"x", "y", "xy"}));
    command
        .add_option(
            "--dither", options->dither,
            "When the pictures have more colours than the depth holds: none (default: the nearest "
            "colour, best for animation) or fs (Floyd-Steinberg error diffusion: no bands, some grain)")
        ->check(CLI::IsMember({"none", "fs"}));
    command.add_option("--background", options->background,
                       "The colour see-through pixels are laid on: black (default), white or #RRGGBB");
    command.add_flag(
        "--transparent", options->transparent,
        "Keep fully see-through pixels apart: palette entry 0, recorded as the film's entry index "
        "0, which a host can leave undrawn (--depth 1, 4 or 8)");
    command
        .add_option("--sound", options->sounds,
                    "A sound from a WAV file; KIND is pcm (default), vidc or adpcm, and events name it NAME")
        ->type_name("NAME=[KIND:]FILE");
    command
        .add_option("--sound-table", options->table,
                    "Sound table form: wav3 (default: any kinds, rates in Hz), "
                    "wav1 (all vidc) or wav2 (all adpcm)")
        ->check(CLI::IsMember({"wav1", "wav2", "wav3"}));
    command
        .add_option("--rate", options->rate,
                    "Resample every sound to this rate in Hz (default: keep each rate)")
        ->check(CLI::Range(1, 192000));
    command.add_option("--events", options->events,
                       "The soundtrack: a JSON list of events, each "
                       "{\"frame\": F, \"sound\": NAME, \"volume\": 0-127 (127), \"pan\": "
                       "-127-127 (0), \"rate\": HZ (0: the sound's own), \"duration\": 1/20 s or 255 (255: "
                       "all of it)}; frames are the pictures', counted from 0");
    AddLimitOptions(command, true, true);
    AddReplaceOptions(command);
    return [options] {
        NamingFileOnOutOfMemory(options->output, [&] {
            // Every input is known before the output is checked: refused now
            // rather than after the work.
            for (const std::string &sound : options->sounds)
                if (const size_t equals = sound.find('='); equals != std::string::npos) {
                    const std::string path = sound.substr(equals + 1);
                    const size_t colon = path.find(':');
                    NoteInput(path);
                    if (colon != std::string::npos) NoteInput(path.substr(colon + 1));
                }
            if (!options->events.empty()) NoteInput(options->events);
            if (!options->gif.empty()) NoteInput(options->gif);
            if (options->gif.empty() && options->frames.empty())
                throw InputError("make needs frames: PNG pictures or --gif IN.gif");
            const std::vector<std::string> files = options->gif.empty()
                                                       ? FrameFiles(options->frames, options->startNumber)
                                                       : std::vector<std::string>{};
            for (const std::string &name : files)
                NoteInput(name);
            OutputFile file(options->output);
            std::vector<Image> pictures;
            FilmDescription film;
            film.rate = {true, RateForm::PerSecond, 8, 1};
            std::optional<FilmTiming> timing;
            if (!options->gif.empty()) {
                GifAnimation animation =
                    NamingFileOnOutOfMemory(options->gif, [&] { return ReadGif(options->gif); });
                pictures = std::move(animation.frames);
                if (animation.plays != 0)
                    std::fprintf(
                        stderr, "vornfilm: note: %s plays %s; a film plays in a loop until it is stopped\n",
                        options->gif.c_str(),
                        animation.plays == 1 ? "once" : (std::to_string(animation.plays) + " times").c_str());
                const std::vector<int32_t> delays = GifDelaysMs(animation.delays);
                if (options->fps.empty() && options->period == 0) {
                    TimingChoice choice =
                        ChooseTiming(delays, options->timing == "exact", options->maxGrowth);
                    if (!choice.warning.empty())
                        std::fprintf(stderr, "vornfilm: warning: %s: %s\n", options->gif.c_str(),
                                     choice.warning.c_str());
                    timing = std::move(choice.timing);
                    film.rate = RateForPeriod(timing->periodMs);
                }
            } else {
                for (const std::string &name : files) {
                    StopIfInterrupted();
                    pictures.push_back(NamingFileOnOutOfMemory(name, [&] { return ReadPng(name); }));
                }
            }
            if (!options->fps.empty()) film.rate = RateForFps(options->fps);
            if (options->period > 0) film.rate = RateForPeriod(options->period);

            StopIfInterrupted();
            PictureOptions look;
            look.depth = options->depth;
            look.doubled = options->doubled;
            look.dither = options->dither == "fs";
            look.background = ParseColour(options->background);
            look.transparent = options->transparent;
            look.names = files;
            std::vector<FramePixels> pixels = PicturesToFilm(pictures, look, film);
            if (timing && timing->filmFrames != int32_t(pixels.size())) {
                // Each picture for as many film frames as its delay takes.
                std::vector<FramePixels> repeated;
                for (size_t i = 0; i < pixels.size(); ++i) {
                    const int32_t end =
                        i + 1 < pixels.size() ? timing->firstFrame[i + 1] : timing->filmFrames;
                    for (int32_t f = timing->firstFrame[i]; f < end; ++f)
                        repeated.push_back(pixels[i]);
                }
                pixels = std::move(repeated);
            }
            if (!options->sounds.empty() || !options->events.empty()) {
                Soundtrack track = MakeSoundtrack(options->sounds, options->rate, options->table,
                                                  options->events, pictures.size());
                if (timing) {
                    // Events given for a picture start with its first film frame.
                    std::vector<std::vector<SoundEvent>> events(pixels.size());
                    for (size_t i = 0; i < track.frameEvents.size(); ++i)
                        events[size_t(timing->firstFrame[i])] = std::move(track.frameEvents[i]);
                    track.frameEvents = std::move(events);
                }
                AddSoundtrack(film, track, pixels.size());
            }

            StopIfInterrupted();
            WriteBytes(file, WriteFilm(film, pixels));
            file.Commit();
            std::printf("%s: %zu frame%s, %d x %d pixels at %d bits, %zu sound%s\n", options->output.c_str(),
                        pixels.size(), pixels.size() == 1 ? "" : "s", film.width, film.height, options->depth,
                        options->sounds.size(), options->sounds.size() == 1 ? "" : "s");
            if (!options->sounds.empty() && options->events.empty())
                std::fprintf(stderr,
                             "vornfilm: warning: --sound without --events: the film holds the sounds, but "
                             "no event plays them\n");
            if (timing && timing->filmFrames != int32_t(pictures.size()))
                std::printf("%s: the GIF's %zu frames repeated at %d ms to keep their delays\n",
                            options->output.c_str(), pictures.size(), timing->periodMs);
        });
    };
}

} // namespace vornfilm::cli
