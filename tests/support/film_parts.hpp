// Film files assembled chunk by chunk, so a test can damage one field, and
// the table of films that loading must refuse.
#pragma once

#include "writer/byte_writer.hpp"

#include <vornfilm/writer.hpp>

#include <functional>
#include <string>
#include <vector>

namespace filmtest {

struct FilmParts {
    bool hasRate = true, hasPale = true, hasBody = true;
    std::vector<uint32_t> rate = {1, 25};
    // entryIndex0, entryIndex1, flags, bppLog2, xShiftSub, xShiftAdd, yShift, then words
    std::vector<uint32_t> pale;
    int32_t sourceWidth = 8, sourceHeight = 4;
    uint32_t firstFrameOffset = 40;
    uint32_t bodyFlags = 0;
    size_t frameGap = 0;                      // unread bytes between the header and the frames
    std::vector<std::vector<uint8_t>> frames; // compressed frames
    bool closingZero = true;
    std::vector<uint8_t> bodyTail;                         // after the closing zero
    std::function<void(std::vector<uint8_t> &)> patchBody; // last touch on the body bytes
    std::vector<vornfilm::RawChunk> before;                // chunks ahead of the rest
    uint32_t damageFirstLength = 0;                        // not 0: the first chunk's length word
};

// An 8-bit film of 8 x 4 pixels with 256 palette words (word i = i * 0x01010100)
// and two frames: all 1s, and a ramp.
inline FilmParts EightBitFilm() {
    FilmParts parts;
    parts.pale = {3, 7, 0x80, 3, 3, 0, 0};
    for (uint32_t i = 0; i < 256; ++i)
        parts.pale.push_back(i * 0x01010100u);
    std::vector<uint8_t> ones(32, 1), ramp(32);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 3);
    parts.frames = {vornfilm::EncodeFrameStream(ones), vornfilm::EncodeFrameStream(ramp)};
    return parts;
}

inline std::vector<uint8_t> Words(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        vornfilm::detail::PutLE32(bytes, word);
    return bytes;
}

inline std::vector<uint8_t> Body(const FilmParts &parts) {
    std::vector<uint8_t> body(40, 0);
    vornfilm::detail::SetLE32(body, 16, parts.firstFrameOffset);
    vornfilm::detail::SetLE32(body, 20, static_cast<uint32_t>(parts.sourceWidth));
    vornfilm::detail::SetLE32(body, 24, static_cast<uint32_t>(parts.sourceHeight));
    vornfilm::detail::SetLE32(body, 36, parts.bodyFlags);
    body.resize(body.size() + parts.frameGap, 0);
    for (const auto &frame : parts.frames)
        body.insert(body.end(), frame.begin(), frame.end());
    if (parts.closingZero) vornfilm::detail::PutLE32(body, 0);
    body.insert(body.end(), parts.bodyTail.begin(), parts.bodyTail.end());
    if (parts.patchBody) parts.patchBody(body);
    return body;
}

inline std::vector<uint8_t> Assemble(const FilmParts &parts) {
    std::vector<uint8_t> file;
    for (const auto &chunk : parts.before)
        vornfilm::detail::AppendChunk(file, chunk.tag, chunk.data);
    if (parts.hasRate) vornfilm::detail::AppendChunk(file, "RATE", Words(parts.rate));
    if (parts.hasPale) vornfilm::detail::AppendChunk(file, "PALE", Words(parts.pale));
    if (parts.hasBody) vornfilm::detail::AppendChunk(file, "ZOLF", Body(parts));
    if (parts.damageFirstLength != 0) vornfilm::detail::SetLE32(file, 4, parts.damageFirstLength);
    return file;
}

struct RefusalCase {
    std::string reason; // what the checker says
    std::function<void(FilmParts &)> damage;
};

inline void SetWord(std::vector<uint8_t> &bytes, size_t offset, int64_t value) {
    vornfilm::detail::SetLE32(bytes, offset, static_cast<uint32_t>(value));
}

// Every way a film breaks the rules that loading relies on, applied to
// EightBitFilm(). Frame 0 starts at body offset 40.
inline std::vector<RefusalCase> RefusalCases() {
    const FilmParts film = EightBitFilm();
    const int64_t bodySize = int64_t(Body(film).size());
    const std::string body = std::to_string(bodySize);
    const std::string left = std::to_string(bodySize - 40);
    const auto onePixelPalette = [](FilmParts &p, uint32_t index1, uint32_t xShiftAdd) {
        p.pale = {0, index1, 0, 0, 0, xShiftAdd, 0, 0xFFFFFF00, 0};
    };
    return {
        {"not a film: no ZOLF chunk", [](FilmParts &p) { p.hasBody = false; }},
        {"not a film: no PALE chunk", [](FilmParts &p) { p.hasPale = false; }},
        // A damaged chunk ends the scan: the chunks behind it are not found.
        {"not a film: no ZOLF chunk",
         [](FilmParts &p) {
             p.before = {{"LOST", {}}};
             p.damageFirstLength = 7;
         }},
        {"RATE chunk holds 4 bytes, needs 8", [](FilmParts &p) { p.rate = {1}; }},
        {"RATE chunk holds 8 bytes, needs 12",
         [](FilmParts &p) {
             p.rate = {2, 1};
         }},
        {"PALE chunk holds 24 bytes, needs 28", [](FilmParts &p) { p.pale.resize(6); }},
        {"PALE depth code 1 is not 0, 2, 3, 4 or 5", [](FilmParts &p) { p.pale[3] = 1; }},
        {"PALE depth code 6 is not 0, 2, 3, 4 or 5", [](FilmParts &p) { p.pale[3] = 6; }},
        {"PALE depth code 4294967295 is not 0, 2, 3, 4 or 5", [](FilmParts &p) { p.pale[3] = 0xFFFFFFFF; }},
        {"PALE chunk holds 1048 bytes, needs 1052", [](FilmParts &p) { p.pale.pop_back(); }},
        {"PALE chunk holds 92 bytes, needs 1052", [](FilmParts &p) { p.pale.resize(7 + 16); }},
        {"PALE chunk holds 28 bytes, needs 36", [](FilmParts &p) { p.pale = {0, 1, 0, 0, 0, 0, 0}; }},
        {"PALE entry index 2 is outside the 2-colour palette",
         [onePixelPalette](FilmParts &p) { onePixelPalette(p, 2, 0); }},
        {"PALE entry index 16 is outside the 16-colour palette",
         [](FilmParts &p) {
             p.pale.resize(7 + 16);
             p.pale[0] = 16;
             p.pale[3] = p.pale[4] = 2;
         }},
        {"PALE entry index 256 is outside the 256-colour palette", [](FilmParts &p) { p.pale[1] = 256; }},
        {"ZOLF body holds 39 bytes, its header needs 40",
         [](FilmParts &p) { p.patchBody = [](std::vector<uint8_t> &b) { b.resize(39); }; }},
        {"frame size 65536 x 65536 at 8 bits per pixel is too large",
         [](FilmParts &p) { p.sourceWidth = p.sourceHeight = 65536; }},
        {"frame size 2147483647 x 4 at 32 bits per pixel is too large",
         [](FilmParts &p) {
             p.sourceWidth = INT32_MAX;
             p.pale[3] = p.pale[4] = 5; // 32 bits per pixel, x shift 0
         }},
        // An x shift of 32 shifts by nothing but shows pixels twice as wide:
        // a display width of 2^31 does not fit.
        {"frame size 1073741824 x 1 at 1 bits per pixel is too large",
         [onePixelPalette](FilmParts &p) {
             onePixelPalette(p, 1, 32);
             p.sourceWidth = 1 << 30;
             p.sourceHeight = 1;
         }},
        {"first frame offset 1000 lies outside the " + body + "-byte body",
         [](FilmParts &p) { p.firstFrameOffset = 1000; }},
        {"frame 2: length word lies past the body (no zero word ends the frames)",
         [](FilmParts &p) { p.closingZero = false; }},
        {"frame 2: length word lies past the body (no zero word ends the frames)",
         [](FilmParts &p) {
             p.closingZero = false;
             p.bodyTail = {0, 0}; // half a zero word
         }},
        {"frame 0: negative length -12",
         [](FilmParts &p) { p.patchBody = [](std::vector<uint8_t> &b) { SetWord(b, 40, -12); }; }},
        {"frame 0: length 3 is shorter than its length word",
         [](FilmParts &p) { p.patchBody = [](std::vector<uint8_t> &b) { SetWord(b, 40, 3); }; }},
        {"frame 0: length " + std::to_string(bodySize - 36) + " runs past the body (" + left + " bytes left)",
         [bodySize](FilmParts &p) {
             p.patchBody = [bodySize](std::vector<uint8_t> &b) { SetWord(b, 40, bodySize - 36); };
         }},
    };
}

} // namespace filmtest
