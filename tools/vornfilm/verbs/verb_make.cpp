// vornfilm make -o FILM (FRAMES... | --gif IN.gif) [--fps N | --period MS] [--timing exact|mean]
//                [--depth D] [--dither none|fs] [--background COLOUR] [--transparent]
//                [--double x|y|xy] [--sound NAME=[KIND:]FILE.wav ...]
//                [--events EVENTS.json] [--rate HZ] [-y|-n]
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <vornfilm/writer.hpp>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "host/film_timing.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "make/make_pictures.hpp"
#include "make/make_sounds.hpp"
#include "system/file_path.hpp"
#include "system/interrupt.hpp"
#include "system/output_file.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {
namespace {

// Turns pictures, with optional sounds, into one film file. The action of the make verb notes its
// inputs, opens the output and hands PicturesToFilm a PictureSource that yields one picture per
// Next call, from either a GIF or a series of PNG files. A GIF source also collects the delays on
// its first pass, and its allRead callback turns them into the timing. That timing decides how
// many film frames each compressed picture fills and where its events go. The film is written
// under a temporary name first and committed last.
void WriteBytes(const OutputFile &file, const std::vector<uint8_t> &bytes) {
    FILE *out = OpenFile(file.TempPath(), "wb");
    if (!out) throw InputError(WriteFailure(file.FinalPath(), errno));
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
    // Saved at once because fclose may change errno, and the first failure is the one to report.
    const int error = errno;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // When the write succeeded, the error can only be from closing, and errno is read afresh.
    if (std::fclose(out) != 0 || !written)
        throw InputError(WriteFailure(file.FinalPath(), written ? errno : error));
}

// An animated GIF's frames, with their delays from the first reading.
class GifSource : public PictureSource {
  public:
    explicit GifSource(const std::string &path) : path_(path), frames_(path) {}
    const Image *Next() override {
        StopIfInterrupted();
        // Running out of memory here is reported under the GIF's name. It becomes an InputError,
        // which passes through the outer wrapper in DefineMake that would otherwise name the
        // output.
        if (!NamingFileOnOutOfMemory(path_, [&] { return frames_.Next(); })) {
            // The end of the first pass fixes the delay list: from now on KnownCount reports its
            // size, and later passes add nothing to it.
            if (!read_) read_ = true;
            return nullptr;
        }
        if (!read_) delays_.push_back(frames_.Delay());
        return &frames_.Canvas();
    }
    // Only the decoder is rewound; the delays and read_ survive. The first pass therefore has to
    // reach its end before a restart, or its early delays would be recorded twice.
    void Restart() override { frames_.Restart(); }
    // 0 stands for a count not yet known, which is the case until one pass has reached the end.
    size_t KnownCount() const override { return read_ ? delays_.size() : 0; }
    void AllRead() override {
        if (allRead) allRead();
    }
    const std::vector<int> &Delays() const { return delays_; }
    // Set by DefineMake and run from AllRead, so the source needs no knowledge of timing options
    // or of the film.
    std::function<void()> allRead; // the delays and plays are known
    int Plays() const { return frames_.Plays(); }

  private:
    std::string path_;
    GifFrames frames_;
    std::vector<int> delays_;
    bool read_ = false;
};

// A series of PNG pictures, read one at a time.
class PngSource : public PictureSource {
  public:
    // Keeps a reference, not a copy, so the list of names must outlive the source.
    explicit PngSource(const std::vector<std::string> &files) : files_(files) {}
    const Image *Next() override {
        if (at_ >= files_.size()) return nullptr;
        StopIfInterrupted();
        const std::string &name = files_[at_++];
        // The picture replaces the last one in the same member, so a pointer returned earlier
        // shows the new picture after this call.
        picture_ = NamingFileOnOutOfMemory(name, [&] { return ReadPng(name); });
        // Widened before multiplying so that the product is formed in 64 bits. The sum runs over
        // the series: two pictures of 1000 x 1000 count as 2000000.
        decoded_ += uint64_t(picture_.width) * uint64_t(picture_.height);
        // The limit applies to the series as a whole, so the message names the first and last file
        // unless there is only one.
        CheckInputPixels(files_.size() == 1 ? name : files_.front() + " to " + files_.back(), decoded_);
        return &picture_;
    }
    // The pixel total starts again too; otherwise a second pass would count the same pictures
    // twice against the limit.
    void Restart() override { at_ = 0, decoded_ = 0; }
    size_t KnownCount() const override { return files_.size(); }

  private:
    const std::vector<std::string> &files_;
    size_t at_ = 0;
    uint64_t decoded_ = 0;
    Image picture_;
};

} // namespace

VerbAction DefineMake(CLI::App &command) {
    // Some defaults mean "not given": an empty fps, a period of 0, a rate of 0 and a start number
    // of -1. The range checks apply only to values typed by the user, so these can lie outside the
    // permitted ranges.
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
    // The parser rejects pictures and a GIF together; having neither is caught in the action.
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
    AddInputPixelsOption(command);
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
            FilmDescription film;
            // The rate of 8 frames per second holds unless the GIF's timing, --fps or --period
            // replaces it.
            film.rate = {true, RateForm::PerSecond, 8, 1};
            // Stays empty for PNG pictures and when --fps or --period is given; each picture then
            // makes exactly one film frame.
            std::optional<FilmTiming> timing;
            std::unique_ptr<GifSource> gifSource;
            std::unique_ptr<PngSource> pngSource;
            PictureSource *pictures = nullptr;
            if (!options->gif.empty()) {
                gifSource = std::make_unique<GifSource>(options->gif);
                pictures = gifSource.get();
                // The timing once the frames' delays are known.
                gifSource->allRead = [&] {
                    const int plays = gifSource->Plays();
                    if (plays != 0)
                        std::fprintf(
                            stderr,
                            "vornfilm: note: %s plays %s; a film plays in a loop until it is stopped\n",
                            options->gif.c_str(),
                            plays == 1 ? "once" : (std::to_string(plays) + " times").c_str());
                    const std::vector<int32_t> delays = GifDelaysMs(gifSource->Delays());
                    // This callback runs inside PicturesToFilm, after the --fps and --period lines
                    // below have set the rate. Without the test it would overwrite the rate the
                    // user asked for.
                    if (options->fps.empty() && options->period == 0) {
                        TimingChoice choice =
                            ChooseTiming(delays, options->timing == "exact", options->maxGrowth);
                        if (!choice.warning.empty())
                            std::fprintf(stderr, "vornfilm: warning: %s: %s\n", options->gif.c_str(),
                                         choice.warning.c_str());
                        timing = std::move(choice.timing);
                        film.rate = RateForPeriod(timing->periodMs);
                    }
                };
            } else {
                pngSource = std::make_unique<PngSource>(files);
                pictures = pngSource.get();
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
            // Must come before the order is built: a GIF's timing is filled in during this call,
            // through allRead. The result holds one stream per source picture, before any repeats.
            const std::vector<std::vector<uint8_t>> streams = PicturesToFilm(*pictures, look, film);
            // Each picture for as many film frames as its delay takes, its
            // compressed frame held once.
            std::vector<uint32_t> order;
            for (size_t i = 0; i < streams.size(); ++i) {
                // Picture i fills the film frames from its own start up to the next picture's
                // start, and the last one runs to filmFrames. With starts 0, 2, 3 and 6 film
                // frames the order becomes 0, 0, 1, 2, 2, 2. Without timing it is 0, 1, 2.
                const int32_t start = timing ? timing->firstFrame[i] : int32_t(i);
                const int32_t end = !timing                  ? start + 1
                                    : i + 1 < streams.size() ? timing->firstFrame[i + 1]
                                                             : timing->filmFrames;
                for (int32_t f = start; f < end; ++f)
                    order.push_back(uint32_t(i));
            }
            if (!options->sounds.empty() || !options->events.empty()) {
                // Takes the number of pictures, not film frames, because the events file counts in
                // pictures.
                Soundtrack track = MakeSoundtrack(options->sounds, options->rate, options->table,
                                                  options->events, streams.size());
                if (timing) {
                    // Events given for a picture start with its first film frame.
                    std::vector<std::vector<SoundEvent>> events(order.size());
                    // Moves each picture's events to the film frame where it first appears. With
                    // starts 0, 2, 3 the events of picture 1 land on film frame 2, and the repeats
                    // get none, so a sound is not started again by them.
                    for (size_t i = 0; i < track.frameEvents.size(); ++i)
                        events[size_t(timing->firstFrame[i])] = std::move(track.frameEvents[i]);
                    track.frameEvents = std::move(events);
                }
                // From here the soundtrack is counted in film frames, hence the length of the
                // order and not of the streams.
                AddSoundtrack(film, track, order.size());
            }

            // A last chance to stop before the output is written and takes its final name.
            StopIfInterrupted();
            // The order refers to streams by index, so a repeated picture costs another entry in
            // the order and not another copy of its data.
            WriteBytes(file, WriteFilmStreams(film, streams, order));
            file.Commit();
            std::printf("%s: %zu frame%s, %d x %d pixels at %d bits, %zu sound%s\n", options->output.c_str(),
                        order.size(), order.size() == 1 ? "" : "s", film.width, film.height, options->depth,
                        options->sounds.size(), options->sounds.size() == 1 ? "" : "s");
            // Not an error: the film is already committed, and the sounds are in it even though
            // nothing starts them.
            if (!options->sounds.empty() && options->events.empty())
                std::fprintf(stderr,
                             "vornfilm: warning: --sound without --events: the film holds the sounds, but "
                             "no event plays them\n");
            // Shown only when the timing changed the number of frames, for example 3 GIF frames
            // that became 6 film frames.
            if (timing && timing->filmFrames != int32_t(streams.size()))
                std::printf("%s: the GIF's %zu frames repeated at %d ms to keep their delays\n",
                            options->output.c_str(), streams.size(), timing->periodMs);
        });
    };
}

} // namespace vornfilm::cli
