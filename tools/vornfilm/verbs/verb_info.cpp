// vornfilm info FILM [--json] [--verify] [--events]
#include <cstdio>
#include <memory>
#include <string>

#include "host/film_info.hpp"
#include "host/film_summary.hpp"
#include "host/media_error.hpp"
#include "render/loaded_film.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {

// Registers the options of the info verb and returns an action that prints a film's description
// and then decides the exit status. The action reads the whole file into memory, builds one
// summary from the bytes and formats it as text or JSON. Failures found in the summary become an
// InputError only after the description is printed, and Run turns that error into status 1.
VerbAction DefineInfo(CLI::App &command) {
    struct Options {
        std::string film;
        bool json = false;
        bool verify = false;
        bool events = false;
    };
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->film, "The film file")->required();
    command.add_flag("--json", options->json, "Print one JSON document instead of text");
    command.add_flag("--verify", options->verify,
                     "Also read every frame's code stream and list the frames that are damaged");
    command.add_flag("--events", options->events,
                     "Also list every soundtrack event: frame, sound, volume, pan, rate, duration, in plain "
                     "units and as stored (--json always lists them)");
    command.footer(
        "A film the library refuses is described as far as it goes, with the reason; the exit status\n"
        "is then 1. With --verify the exit status is 1 too when any frame is damaged: the library\n"
        "shows such a frame as far as its codes go, and only --verify says so.");
    // The lambda keeps a share of the options, since the parser fills them after this function has
    // returned and the action reads them later still.
    return [options] {
        NamingFileOnOutOfMemory(options->film, [&] {
            const std::vector<uint8_t> bytes = ReadFileBytes(options->film);
            const FilmSummary summary = SummariseFilm(bytes, options->verify, options->film);
            const std::string text = FormatFilmInfo(summary, options->json, options->events);
            // Printed and flushed before the checks below can throw, so a refused film still shows
            // what could be read, ahead of the reason on stderr.
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            if (!summary.loadable) throw InputError(options->film + ": " + summary.refusal);
            // With 3 damaged frames out of 120 the message ends in "3 of 120 frames are damaged".
            if (!summary.damagedFrames.empty())
                throw InputError(options->film + ": " + std::to_string(summary.damagedFrames.size()) +
                                 " of " + std::to_string(summary.frameCount) + " frames are damaged");
        });
    };
}

} // namespace vornfilm::cli
