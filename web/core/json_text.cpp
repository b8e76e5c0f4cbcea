/*
 * Turns text into a quoted JSON literal one byte at a time, without decoding UTF-8.
 */
#include "json_text.hpp"

#include <cstdint>
#include <cstdio>

namespace vornweb {

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, so byte 0xFF compares and prints as 255, not as a negative number.
        const auto byte = static_cast<uint8_t>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace vornweb
