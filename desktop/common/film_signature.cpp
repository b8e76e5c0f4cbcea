/*
 * Judges a file by its first 24 bytes, comparing four-byte tags at fixed offsets and, when the
 * film opens with PALE, the number at byte 20.
 */
#include "film_signature.hpp"

#include <cstring>

#include <vornfilm/film_format.hpp>

namespace vornfilm::desktop {
namespace {

bool TagAt(const uint8_t *head, size_t offset, const char *tag) {
    return std::memcmp(head + offset, tag, 4) == 0;
}

} // namespace

bool LooksLikeFilm(const uint8_t *head, size_t size) {
    // The farthest read starts at byte 20 and takes 4 bytes, so 24 must be there.
    if (size < kSignatureBytes) return false;
    if (TagAt(head, 0, "RATE")) return TagAt(head, 16, "PALE") || TagAt(head, 20, "PALE");
    if (!TagAt(head, 0, "PALE")) return false;
    const uint32_t depth = format::LoadLE32(head + 20);
    return depth == 0 || (depth >= 2 && depth <= 5);
}

} // namespace vornfilm::desktop
