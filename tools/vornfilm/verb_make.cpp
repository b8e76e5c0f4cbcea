// vornfilm make -o FILM (FRAMES... | --gif IN.gif) [--fps N] [--depth D] [--double x|y|xy]
//                [--sound NAME=[KIND:]FILE.wav ...] [--events EVENTS.json] [--rate HZ]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <vornfilm/writer.hpp>

#include "film_pictures.hpp"
#include "film_sounds.hpp"
#include "gif_file.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "png_file.hpp"
#include "verbs.hpp"

namespace vornfilm::cli {

// Declares the options and returns the action that makes the film: pictures and their rate first,
// then pixels, then sound, then the whole file in memory, and only then the output. The action
// shares ownership of the options, which the parser fills after this function returns.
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
    // The two sources of frames are alternatives, so the action can test --gif alone to choose
    // between them.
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
    AddLimitOptions(command, true, true);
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
            // Mean delay rounded to the nearest: delays of 3, 4 and 4 total 11, and (11 + 1) / 3
            // gives 4. The film gets this one rate, so uneven delays are evened out.
            const long long mean = (total + count / 2) / count;
            // A GIF whose delays average to 0 gets 10 hundredths of a second a frame.
            film.rate = {true, RateForm::Hundredths, uint32_t(mean > 0 ? mean : 10), 1};
        } else {
            // The parser lets both sources be left out, so that case is caught here.
            if (options->frames.empty()) throw InputError("make needs frames: PNG pictures or --gif IN.gif");
            for (const std::string &file : FrameFiles(options->frames))
                pictures.push_back(ReadPng(file));
            film.rate = {true, RateForm::PerSecond, 8, 1};
        }
        // Replaces the rate from either branch. The default of 0 lies outside the range the option
        // accepts, so 0 can only mean that --fps was not given.
        if (options->fps > 0) film.rate = {true, RateForm::PerSecond, uint32_t(options->fps), 1};
        const std::vector<FramePixels> pixels =
            PicturesToFilm(pictures, options->depth, options->doubled, film);
        if (!options->sounds.empty() || !options->events.empty())
            AddSoundtrack(film,
                          MakeSoundtrack(options->sounds, options->rate, options->table, options->events,
                                         pictures.size()),
                          pictures.size());

        const std::vector<uint8_t> bytes = WriteFilm(film, pixels);
        // Made only once the film is complete in memory, so pictures or sounds that fail to
        // convert leave no temporary file. The constructor may itself refuse the name, before
        // anything is written.
        OutputFile file(options->output);
        {
            std::ofstream out(file.TempPath(), std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
            // Closed by hand so that the last buffered bytes go out before the test: a full disk
            // may show only now.
            out.close();
            if (!out) throw InputError("cannot write " + options->output + ": " + std::strerror(errno));
        }
        // Until this succeeds the destructor of file removes the temporary one, so the throw above
        // leaves no half-written film under the final name.
        file.Commit();
        std::printf("%s: %zu frames, %d x %d pixels at %d bits, %zu sound%s\n", options->output.c_str(),
                    pictures.size(), film.width, film.height, options->depth, options->sounds.size(),
                    options->sounds.size() == 1 ? "" : "s");
    };
}

} // namespace vornfilm::cli
