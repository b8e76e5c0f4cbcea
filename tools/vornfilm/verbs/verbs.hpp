// The verbs of the program: each adds its options to its own subcommand and
// gives back the action that runs it once the command line is parsed.
#pragma once

#include <functional>
#include <span>

#include <CLI/CLI.hpp>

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

std::span<const Verb> Verbs();

// --max-pixels and/or --max-duration on a verb, setting ActiveLimits().
void AddLimitOptions(CLI::App &command, bool pixels, bool duration);

// -y and -n, for a verb that writes files.
void AddReplaceOptions(CLI::App &command);

// Parses the command line and runs the verb: 0 on success, 1 for bad input
// (the reason on stderr as one line), 2 for an internal error.
int Run(int argc, char **argv);

} // namespace vornfilm::cli
