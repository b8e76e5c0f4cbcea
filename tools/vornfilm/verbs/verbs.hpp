// The verbs of the program: each adds its options to its own subcommand and
// gives back the action that runs it once the command line is parsed.
#pragma once

#include <functional>
#include <new>
#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "host/media_error.hpp"

namespace vornfilm::cli {

using VerbAction = std::function<void()>;

struct Verb {
    const char *name;
    const char *summary;
    VerbAction (*define)(CLI::App &command);
};

VerbAction DefineInfo(CLI::App &command);
VerbAction DefineExport(CLI::App &command);
VerbAction DefinePlay(CLI::App &command);
VerbAction DefineMake(CLI::App &command);
VerbAction DefineThumbnail(CLI::App &command);
VerbAction DefineUnpack(CLI::App &command);
VerbAction DefinePack(CLI::App &command);

std::span<const Verb> Verbs();

// --max-pixels and/or --max-duration on a verb, setting ActiveLimits().
void AddLimitOptions(CLI::App &command, bool pixels, bool duration);
// --max-input-pixels, for a verb that reads pictures of its own (make).
void AddInputPixelsOption(CLI::App &command);

// -y and -n, for a verb that writes files.
void AddReplaceOptions(CLI::App &command);

// Runs `work`, where memory that runs out is what `file` asked for: the
// failure names it.
template <typename Work> decltype(auto) NamingFileOnOutOfMemory(const std::string &file, Work &&work) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
        throw InputError(file + ": out of memory: it asks for more memory than there is");
    }
}

// Parses the command line and runs the verb: 0 on success, 1 for bad input
// (the reason on stderr as one line), 2 for an internal error.
int Run(int argc, char **argv);

} // namespace vornfilm::cli
