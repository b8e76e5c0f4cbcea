// vornfilm info FILM [--json]
#include <cstdio>
#include <memory>

#include "film_info.hpp"
#include "film_summary.hpp"
#include "loaded_film.hpp"
#include "media_error.hpp"
#include "verbs.hpp"

namespace vornfilm::cli {

// The returned action holds a share of the options, which the parser fills only after this
// function has returned.
VerbAction DefineInfo(CLI::App &command) {
    struct Options {
        std::string film;
        bool json = false;
    };
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->film, "The film file")->required();
    command.add_flag("--json", options->json, "Print one JSON document instead of text");
    command.footer(
        "A film the library refuses is described as far as it goes, with the reason; the exit status\n"
        "is then 1.");
    return [options] {
        const std::vector<uint8_t> bytes = ReadFileBytes(options->film);
        const FilmSummary summary = SummariseFilm(bytes);
        const std::string text = FormatFilmInfo(summary, options->json);
        // Written by length, so a zero byte in the text would not cut it short.
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Flushed before the throw below, so that a refused film's description is out ahead of the
        // error that ends the run.
        std::fflush(stdout);
        if (!summary.loadable) throw InputError(options->film + ": " + summary.refusal);
    };
}

} // namespace vornfilm::cli
