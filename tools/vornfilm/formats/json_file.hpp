// JSON files that users give the program (events, manifests): read with
// bounds, so that no file can exhaust the stack or bring an internal error,
// and every refusal names the file and the line.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vornfilm::cli {

// Deeper nesting than any file of ours needs; the JSON library recurses once
// a level while it builds, copies, prints and frees a value.
inline constexpr size_t kMaxJsonDepth = 64;

// The file's JSON value. `item` names an element of the outermost list in
// messages ("event": "event 3, \"volume\""). Throws InputError: unreadable,
// not JSON, nested deeper than kMaxJsonDepth, or a number no double holds.
nlohmann::json ReadJsonFile(const std::string &path, const std::string &item);

// A value as it is spelt, cut to a short prefix, for a message.
std::string JsonQuote(const nlohmann::json &value);

} // namespace vornfilm::cli
