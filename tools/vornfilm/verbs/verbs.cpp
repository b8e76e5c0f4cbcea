/*
 * Holds the table of verbs, the options they share and Run, which drives the program. Run
 * registers a subcommand for each table entry, parses the command line, then calls the action of
 * the chosen verb. Parsing writes straight into the options, the active limits and the replace
 * policy, so these are settled before an action starts. Errors travel as exceptions up to Run,
 * which maps them to messages and exit statuses.
 */
#include "verbs/verbs.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <new>
#include <string>

#include <vornfilm/version.h>
#include <vornfilm/writer.hpp>

#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "system/interrupt.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

// The table drives registration, the list of names in the unknown-verb message and the lookup for
// help hints, so a new verb needs only an entry here and its Define function.
constexpr Verb verbs[] = {
    {"info", "Show what a film holds: chunks, frames, sizes, palette, sounds and soundtrack", DefineInfo},
    {"export", "Write a film's frames as PNG pictures or a GIF, its soundtrack as WAV, or both as video",
     DefineExport},
    {"play", "Play a film in a window, with its sound", DefinePlay},
    {"make", "Make a film from PNG pictures or an animated GIF, with sounds from WAV files", DefineMake},
    {"thumbnail", "Write frame 0 as a PNG picture of at most a given size, for file managers",
     DefineThumbnail},
#ifndef _WIN32
    {"unpack",
     "Write a film as a folder to edit: a manifest of its fields, PNG frames, WAV sounds, raw chunks",
     DefineUnpack},
    {"pack", "Make the film again from a folder that unpack wrote: byte for byte what was not edited",
     DefinePack},
#endif
};

int Fail(const std::string &message, int status) {
    // Works on a copy in which line breaks become spaces, so a message of several lines still
    // prints as one.
    std::string line = message;
    for (char &c : line)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "vornfilm: %s\n", line.c_str());
    return status;
}

} // namespace

// The span views a table with static lifetime, so callers may keep it.
std::span<const Verb> Verbs() {
    return verbs;
}

namespace {

// Limits are whole numbers from 0 (no limit) up; a sign would otherwise wrap
// round to a limit too large to matter.
const CLI::Validator kLimitNumber(
    [](std::string &text) {
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; });
        return digits ? std::string() : "give a whole number from 0 (no limit) up, not " + text;
    },
    "N");

} // namespace

void AddLimitOptions(CLI::App &command, bool pixels, bool duration) {
    // The options write directly into the shared limits, which the checks made while a verb runs
    // then use.
    Limits &limits = ActiveLimits();
    if (pixels)
        command
            .add_option("--max-pixels", limits.maxPixels,
                        "Pixels a picture may have: a warning above N, an error above twice N; 0 for no "
                        "limit (default 89478485)")
            ->check(kLimitNumber);
    if (duration)
        command
            .add_option("--max-duration", limits.maxSeconds,
                        "Seconds of sound that may be rendered or read; 0 for no limit (default 14400, 4 "
                        "hours)")
            ->check(kLimitNumber);
}

void AddInputPixelsOption(CLI::App &command) {
    command
        .add_option("--max-input-pixels", ActiveLimits().maxInputPixels,
                    "Pixels that may be decoded from one input, all its pictures together (a GIF's frames, "
                    "each counted at its own size and the screen's, or a series of PNGs); 0 for no limit "
                    "(default 4294967296)")
        ->check(kLimitNumber);
}

void AddReplaceOptions(CLI::App &command) {
    // The callbacks run when the command line is parsed, so the policy is set before a verb's
    // action opens an output. With neither flag the policy is left as it was.
    auto *yes = command.add_flag_callback(
        "-y", [] { SetReplacePolicy(Replace::Always); },
        "Replace outputs that exist (without -y an existing output is an error; inputs are never replaced)");
    auto *no = command.add_flag_callback(
        "-n", [] { SetReplacePolicy(Replace::Never); }, "Never replace a file: stop if an output exists");
    yes->excludes(no);
}

int Run(int argc, char **argv) {
#ifdef SIGPIPE
    // A video exporter whose ffmpeg dies must see a failed write, not die itself.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    InstallInterruptHandlers();
    CLI::App app{"vornfilm: look inside, export, play and make animation films", "vornfilm"};
    app.require_subcommand(1, 1);
    // Names such as /tmp/x.film are files, not options, on Windows as well.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "vornfilm " VORNFILM_VERSION_STRING);
    // Keyed by subcommand, so the one the parser selected leads straight to its action.
    std::map<const CLI::App *, VerbAction> actions;
    for (const Verb &verb : verbs) {
        CLI::App *command = app.add_subcommand(verb.name, verb.summary);
        // Every verb's Define function runs on every start, whichever verb was asked for, so it
        // should only register options and leave the work to the action.
        actions[command] = verb.define(*command);
    }
    // Checked before parsing so that a mistyped verb gets the list of valid names. Arguments that
    // start with a dash, such as --help, are left to the parser.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        std::string names;
        for (const Verb &verb : verbs) {
            known = known || std::string(argv[1]) == verb.name;
            names += std::string(names.empty() ? "" : ", ") + verb.name;
        }
        if (!known) return Fail(std::string("unknown verb '") + argv[1] + "'; the verbs are " + names, 1);
    }
    // The help and version requests are themselves kinds of ParseError, so their handlers must
    // stand before the general one or they would be reported as failures.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // Points to the verb's own help when the verb is known.
        std::string help = "vornfilm --help";
        for (const Verb &verb : verbs)
            if (argc > 1 && std::string(argv[1]) == verb.name)
                help = std::string("vornfilm ") + verb.name + " --help";
        return Fail(std::string(e.what()) + " (see " + help + ")", 1);
    }
    try {
        // Just one action runs, since require_subcommand(1, 1) lets exactly one verb through.
        for (const CLI::App *command : app.get_subcommands())
            actions.at(command)();
        return 0;
    } catch (const Interrupted &e) {
        // Outputs are cleaned up by now: end as the signal asks.
        std::signal(e.Signal(), SIG_DFL);
        // With the default handling restored, raising the signal ends the process in a way its
        // parent can recognise. The return covers the case where raise comes back: signal 2 gives
        // 130.
        std::raise(e.Signal());
        return 128 + e.Signal();
    } catch (const InputError &e) {
        return Fail(e.what(), 1);
    } catch (const WriterError &e) {
        return Fail(std::string("cannot make the film: ") + e.what(), 1);
    } catch (const std::bad_alloc &) {
        // What runs out of memory here is what a file asked for.
        return Fail("out of memory: the input asks for more memory than there is", 1);
    } catch (const std::exception &e) {
        // Must remain the last handler, since handlers are tried in order and this one would also
        // take bad_alloc. Status 2 sets a failure of the program apart from bad input.
        return Fail(std::string("internal error: ") + e.what(), 2);
    }
}

} // namespace vornfilm::cli
