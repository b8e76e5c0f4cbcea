// vornfilm pack DIR -o FILM [--quantise] [-y|-n]
#include <cstdio>
#include <memory>
#include <string>

#include "folder/film_folder.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {

// Registers the options of the pack verb and returns an action that leaves the work to PackFilm,
// then prints how much was encoded and how much was written. The verb is the counterpart of
// unpack, and the table in verbs.cpp offers both only outside Windows.
VerbAction DefinePack(CLI::App &command) {
    struct Options {
        std::string folder, output;
        bool quantise = false;
    };
    auto options = std::make_shared<Options>();
    command.add_option("DIR", options->folder, "A folder that vornfilm unpack wrote")->required();
    command.add_option("-o,--output", options->output, "The film file to write")->required();
    command.add_flag("--quantise", options->quantise,
                     "Colours of an edited picture that are not in the film's palette take the nearest entry "
                     "(without it they are an error)");
    AddReplaceOptions(command);
    command.footer(
        "What was not edited comes from DIR/original.film byte for byte: an untouched folder packs\n"
        "to the film it came from. An edited picture or sound is encoded, an edited field written.");
    return [options] {
        // There is no out-of-memory wrapper here, so a bad_alloc that leaves PackFilm gets Run's
        // general message without a file name.
        const PackCounts counts = PackFilm(options->folder, options->output, options->quantise);
        // The totals include the encoded ones, so "10 frames (2 encoded)" is ten in all.
        std::printf("%s: %d frame%s (%d encoded), %d sound%s (%d encoded), %llu bytes to %s\n",
                    options->folder.c_str(), counts.frames, counts.frames == 1 ? "" : "s",
                    counts.framesEncoded, counts.sounds, counts.sounds == 1 ? "" : "s", counts.soundsEncoded,
                    static_cast<unsigned long long>(counts.bytes), options->output.c_str());
        std::fflush(stdout);
    };
}

} // namespace vornfilm::cli
