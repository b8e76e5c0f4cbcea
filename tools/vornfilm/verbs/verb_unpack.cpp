// vornfilm unpack FILM DIR [-y|-n]
#include <cstdio>
#include <memory>
#include <string>

#include "folder/film_folder.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {

// Registers the options of the unpack verb and returns an action that has UnpackFilm write the
// folder, then prints the counts it gives back. The result is the folder that pack reads.
VerbAction DefineUnpack(CLI::App &command) {
    struct Options {
        std::string film, folder;
    };
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->film, "The film file")->required();
    command.add_option("DIR", options->folder, "The folder to write (made when missing)")->required();
    AddReplaceOptions(command);
    command.footer("DIR gets film.json (every field the film stores), frames/0000.png..., sounds/00.wav...,\n"
                   "chunks/ (chunks the library does not read) and original.film, from which pack takes\n"
                   "everything that was not edited. Edit, then: vornfilm pack DIR -o FILM");
    return [options] {
        // An exception from here skips the summary line, so that line appears only after
        // UnpackFilm has returned normally.
        const UnpackCounts counts = UnpackFilm(options->film, options->folder);
        // The plural ending is dropped for exactly 1, so zero reads "0 sounds".
        std::printf("%s: %d frame%s, %d sound%s, %d raw chunk%s to %s\n", options->film.c_str(),
                    counts.frames, counts.frames == 1 ? "" : "s", counts.sounds,
                    counts.sounds == 1 ? "" : "s", counts.rawChunks, counts.rawChunks == 1 ? "" : "s",
                    options->folder.c_str());
        std::fflush(stdout);
    };
}

} // namespace vornfilm::cli
