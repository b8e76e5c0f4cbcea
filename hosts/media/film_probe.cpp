#include "film_probe.hpp"

#include <vornfilm/film_format.hpp>

namespace vornfilm::host {

using namespace vornfilm::format;

namespace {

// The chunks a film starts with.
bool IsFilmTag(uint32_t tag) {
    for (const uint32_t film : {kTagRate, kTagPale, kTagZolf, kTagSoun, kTagDir1})
        if (tag == film) return true;
    return false;
}

// Tags are four characters; other writers' chunks use capitals and digits.
bool LooksLikeTag(const uint8_t *p) {
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

constexpr int maxChunksWalked = 64;

} // namespace

ProbeResult ProbeFilm(const PeekBytes &peek, uint64_t length) {
    bool pale = false, zolf = false;
    uint64_t offset = 0;
    int walked = 0;
    for (; walked < maxChunksWalked; ++walked) {
        const uint8_t *header = peek(offset, kChunkHeaderBytes);
        if (!header) break;
        const uint32_t tag = LoadLE32(header);
        if (!LooksLikeTag(header) || (walked == 0 && !IsFilmTag(tag))) return ProbeResult::NotFilm;
        const uint32_t size = LoadLE32(header + 4);
        if (size < kChunkHeaderBytes || (length != UINT64_MAX && offset + size > length))
            return ProbeResult::NotFilm;
        if (tag == kTagPale) {
            // Up to the depth code: what a prefix needs to see.
            constexpr uint32_t seen = kPaleDepthCode + 4;
            const uint8_t *data =
                size >= kChunkHeaderBytes + seen ? peek(offset + kChunkHeaderBytes, seen) : nullptr;
            if (size < kChunkHeaderBytes + kPaleWords ||
                (data && !ValidDepthCode(LoadLE32(data + kPaleDepthCode))))
                return ProbeResult::NotFilm;
            pale = pale || data != nullptr;
        }
        zolf = zolf || tag == kTagZolf;
        if (pale && zolf) return ProbeResult::Certain;
        offset += (uint64_t(size) + 3) & ~uint64_t(3);
        // The whole file walked without both: the library would refuse it.
        if (length != UINT64_MAX && offset >= length) return ProbeResult::NotFilm;
    }
    // One chunk alone says little: text can start with "RATE".
    return walked < 2 ? ProbeResult::NotFilm : ProbeResult::Likely;
}

} // namespace vornfilm::host
