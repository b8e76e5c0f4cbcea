// JSON string literals for what the core and its tools report.
#pragma once

#include <string>

namespace vornweb {

// A JSON string literal, quotes included; bytes outside printable ASCII are
// written as \u00XX, so any tag or message gives valid JSON.
std::string JsonString(const std::string &text);

} // namespace vornweb
