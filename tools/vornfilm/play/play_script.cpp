/*
 * Splits a script at its commas and checks each step before the player runs any; empty text gives
 * no steps.
 */
#include "play/play_script.hpp"

#include <cstdlib>
#include <sstream>

#include "host/media_error.hpp"

namespace vornfilm::cli {

std::vector<ScriptStep> ParseScript(const std::string &text) {
    std::vector<ScriptStep> steps;
    std::stringstream in(text);
    std::string item;
    static const char *known[] = {"space", "left", "right", "home", "l", "f", "q", "escape", "ready"};
    while (std::getline(in, item, ',')) {
        if (item.rfind("wait:", 0) == 0) {
            // Text without digits converts to 0, so "wait:" is refused along with zero and
            // negative counts.
            const int n = std::atoi(item.c_str() + 5);
            if (n <= 0) throw InputError("bad --script step '" + item + "'");
            steps.push_back({"wait", n});
            continue;
        }
        // A name added to the list needs a case in KeyFor too, which turns names it does not know
        // into Escape.
        bool ok = false;
        for (const char *name : known)
            ok = ok || item == name;
        if (!ok) throw InputError("bad --script step '" + item + "'");
        steps.push_back({item, 0});
    }
    return steps;
}

} // namespace vornfilm::cli
