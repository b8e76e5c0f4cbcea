// vornfilm play FILM [--loop] [--scale N] [--fullscreen] [--script STEPS]
#include <cstdint>
#include <memory>
#include <vector>

#include "host/limits.hpp"
#include "play/play_options.hpp"
#include "play/play_script.hpp"
#include "play/player.hpp"
#include "render/loaded_film.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {

// Registers the player's options and returns an action that parses the script, loads the film,
// checks its display size and plays it.
VerbAction DefinePlay(CLI::App &command) {
    auto options = std::make_shared<PlayOptions>();
    AddPlayOptions(command, *options, kPlayerNotes.readyPrints, kPlayerNotes.soundNote);
    return [options] {
        NamingFileOnOutOfMemory(options->film, [&] {
            // Parsed before the film is opened, so a script that is refused ends the command
            // without loading anything.
            std::vector<ScriptStep> script = ParseScript(options->script);
            LoadedFilm film(options->film);
            // The size at which the film is shown is what counts here, and it is checked before
            // the player starts.
            CheckPicturePixels(film.Path(), uint64_t(film.DisplayWidth()), uint64_t(film.DisplayHeight()));
            PlayFilm(film, options->scale, options->loop, options->fullscreen, script);
        });
    };
}

} // namespace vornfilm::cli
