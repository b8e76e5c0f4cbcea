// Fuzz target: the `vornfilm info` path of the program, on a film file.
//
// FilmInfoText runs on the input as text and as JSON. Checks: the JSON is
// one well-formed value in UTF-8, and the text holds no control character
// but newline and tab (support/text_check.hpp), so a film's bytes cannot
// reach a terminal as escape sequences.
#include <cstdint>
#include <span>
#include <string>

#include "host/film_info.hpp"
#include "support/audio.hpp"
#include "support/exact_copy.hpp"
#include "support/fuzz_check.hpp"
#include "support/text_check.hpp"

using namespace vornfilm::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    UseNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    const ExactCopy file({data, size});
    const std::string json = vornfilm::cli::FilmInfoText(file.span(), true);
    FUZZ_CHECK(JsonChecker(json).Valid(), "info --json printed what no JSON parser takes:\n%s", json.c_str());
    const std::string text = vornfilm::cli::FilmInfoText(file.span(), false);
    // A line for each chunk and each table entry at most, each of 16 bytes
    // or more of input: what info prints grows with the file, no faster.
    FUZZ_CHECK(text.size() <= 16 * size + 4096 && json.size() <= 32 * size + 4096,
               "info printed %zu bytes of text and %zu of JSON for %zu bytes", text.size(), json.size(),
               size);
    const size_t bad = FirstUnsafeTextByte(text);
    FUZZ_CHECK(bad == std::string::npos, "info printed byte 0x%02x at offset %zu",
               static_cast<unsigned>(static_cast<uint8_t>(text[bad])), bad);
    return 0;
}
