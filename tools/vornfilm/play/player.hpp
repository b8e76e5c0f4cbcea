// The window that plays a film: one for each system (SDL on Linux,
// Windows' own in vornfilm.exe), behind the one play verb.
#pragma once

#include <vector>

#include "play/play_script.hpp"
#include "render/loaded_film.hpp"

namespace vornfilm::cli {

// What play's --help says of this system's player: what the script's
// "ready" step prints, and where the sound goes.
struct PlayerNotes {
    const char *readyPrints;
    const char *soundNote;
};
extern const PlayerNotes kPlayerNotes;

// Plays `film` in a window at `scale` (0: the largest that fits the screen)
// until the viewer or `script` ends it.
void PlayFilm(LoadedFilm &film, int scale, bool loop, bool fullscreen, const std::vector<ScriptStep> &script);

} // namespace vornfilm::cli
