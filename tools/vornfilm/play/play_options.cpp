/*
 * Ties play's command-line options to the fields of a PlayOptions and adds the footer of its help.
 * The fields are filled when the command is parsed, after this returns, so `options` must outlive
 * the parse.
 */
#include "play/play_options.hpp"

#include "verbs/verbs.hpp"

namespace vornfilm::cli {

void AddPlayOptions(CLI::App &command, PlayOptions &options, const char *readyPrints, const char *soundNote) {
    command.add_option("FILM", options.film, "The film file")->required();
    command.add_flag("--loop", options.loop, "Start again after the last frame");
    // The range is checked only on a value the user gives, so the default 0, meaning fit the
    // screen, gets through unless it is typed.
    command
        .add_option("--scale", options.scale,
                    "Show each display pixel N x N (default: the largest N that fits the screen; a film "
                    "larger than the screen is shrunk to fit)")
        ->check(CLI::Range(1, 16));
    command.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    AddLimitOptions(command, true, false);
    command.add_option(
        "--script", options.script,
        std::string("Keys to press, comma-separated, for demos and tests: space,left,right,home,l,f,q,"
                    "wait:N (N frame periods), ready (print ") +
            readyPrints + ")");
    command.footer(
        std::string("Keys: space pause, left/right step a frame, Home first frame, L loop, F fullscreen, "
                    "Q or Esc quit.\n") +
        soundNote);
}

} // namespace vornfilm::cli
