// Scripted keys and steps for play, for demos and tests: key names (space,
// left, right, home, l, f, q, escape), "wait:N" (N frame periods) and "ready"
// (print the shown frame and window place on stdout), comma-separated.
#pragma once

#include <string>
#include <vector>

namespace vornfilm::cli {

struct ScriptStep {
    std::string action;
    int count = 0;
};

// Throws InputError naming a step that is not known.
std::vector<ScriptStep> ParseScript(const std::string &text);

} // namespace vornfilm::cli
