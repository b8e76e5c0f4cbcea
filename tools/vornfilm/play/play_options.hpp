// The options of play, the same on every system; each system has a player
// window of its own.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vornfilm::cli {

struct PlayOptions {
    std::string film, script;
    bool loop = false, fullscreen = false;
    int scale = 0; // the largest that fits the screen
};

// Adds play's options to `command`. `readyPrints` says what the script's
// "ready" step prints, `soundNote` where the sound goes.
void AddPlayOptions(CLI::App &command, PlayOptions &options, const char *readyPrints, const char *soundNote);

} // namespace vornfilm::cli
