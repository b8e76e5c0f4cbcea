#include "film_probe.hpp"

#include <cstring>

namespace vornfilm::host {
namespace {

uint32_t Load32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsTag(const uint8_t *p, const char *tag) {
    return std::memcmp(p, tag, 4) == 0;
}

bool IsFilmTag(const uint8_t *p) {
    for (const char *tag : {"RATE", "PALE", "ZOLF", "SOUN", "DIR1"})
        if (IsTag(p, tag)) return true;
    return false;
}

// Tags are four characters; other writers' chunks use capitals and digits.
bool LooksLikeTag(const uint8_t *p) {
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

// The depth code of "PALE" data: the base-2 logarithm of 1, 4, 8, 16 or 32.
bool ValidDepthCode(uint32_t code) {
    return code == 0 || code == 2 || code == 3 || code == 4 || code == 5;
}

constexpr int maxChunksWalked = 64;

} // namespace

ProbeResult ProbeFilm(const PeekBytes &peek, uint64_t length) {
    bool pale = false, zolf = false;
    uint64_t offset = 0;
    int walked = 0;
    for (; walked < maxChunksWalked; ++walked) {
        const uint8_t *header = peek(offset, 8);
        if (!header) break;
        if (!LooksLikeTag(header) || (walked == 0 && !IsFilmTag(header))) return ProbeResult::NotFilm;
        const uint32_t size = Load32(header + 4);
        if (size < 8 || (length != UINT64_MAX && offset + size > length)) return ProbeResult::NotFilm;
        if (IsTag(header, "PALE")) {
            const uint8_t *data = size >= 8 + 16 ? peek(offset + 8, 16) : nullptr;
            if (size < 8 + 28 || (data && !ValidDepthCode(Load32(data + 12)))) return ProbeResult::NotFilm;
            pale = pale || data != nullptr;
        }
        zolf = zolf || IsTag(header, "ZOLF");
        if (pale && zolf) return ProbeResult::Certain;
        offset += (uint64_t(size) + 3) & ~uint64_t(3);
        // The whole file walked without both: the library would refuse it.
        if (length != UINT64_MAX && offset >= length) return ProbeResult::NotFilm;
    }
    // One chunk alone says little: text can start with "RATE".
    return walked < 2 ? ProbeResult::NotFilm : ProbeResult::Likely;
}

} // namespace vornfilm::host
