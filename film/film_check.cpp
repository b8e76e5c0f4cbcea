// The film checker: the film rules that loading applies, said in words.
#include <vornfilm/film_check.hpp>

#include "film/chunk_area.hpp"
#include "film/film_rules.hpp"

#include <string>

namespace vornfilm {
namespace {

using detail::FilmFault;
using detail::FilmVerdict;

// The lowest byte of the tag becomes the first character: 0x464C4F5A reads "ZOLF". Bytes pass
// through as they are, so a damaged tag can give unprintable text.
std::string TagText(uint32_t tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

// What values[0] and values[1] mean depends on the fault, so each text here must match the order
// in which CheckFilmData hands them to Fault. The frame prefix is built for every fault but used
// just for those of the frame walk, since verdict.frame is set there alone.
std::string Describe(const FilmVerdict &verdict) {
    const auto value = [&](int i) { return std::to_string(verdict.values[i]); };
    const std::string frame = "frame " + std::to_string(verdict.frame) + ": ";
    switch (verdict.fault) {
    case FilmFault::None:
        return {};
    case FilmFault::NoBody:
        return "not a film: no ZOLF chunk";
    case FilmFault::NoPalette:
        return "not a film: no PALE chunk";
    case FilmFault::ShortRate:
        return "RATE chunk holds " + value(0) + " bytes, needs " + value(1);
    case FilmFault::ShortPalette:
        return "PALE chunk holds " + value(0) + " bytes, needs " + value(1);
    case FilmFault::BadDepth:
        return "PALE depth code " + value(0) + " is not 0, 2, 3, 4 or 5";
    case FilmFault::EntryOutside:
        return "PALE entry index " + value(0) + " is outside the " + value(1) + "-colour palette";
    case FilmFault::ShortBodyHeader:
        return "ZOLF body holds " + value(0) + " bytes, its header needs 40";
    case FilmFault::FrameTooLarge:
        // The depth comes from the layout, which CheckFilmData has filled by the time it tests the
        // frame size.
        return "frame size " + value(0) + " x " + value(1) + " at " +
               std::to_string(verdict.layout.bitsPerPixel) + " bits per pixel is too large";
    case FilmFault::FirstFrameOutside:
        return "first frame offset " + value(0) + " lies outside the " + value(1) + "-byte body";
    case FilmFault::NoEndOfFrames:
        return frame + "length word lies past the body (no zero word ends the frames)";
    case FilmFault::NegativeLength:
        return frame + "negative length " + value(0);
    case FilmFault::LengthBelowWord:
        return frame + "length " + value(0) + " is shorter than its length word";
    case FilmFault::NoMemory:
        return "no memory for the frame table";
    case FilmFault::FrameRunsPast:
        return frame + "length " + value(0) + " runs past the body (" + value(1) + " bytes left)";
    }
    // Reached only by a fault value that no case above names.
    return "refused";
}

} // namespace

// Walks the chunks itself to list them all, repeated and unknown tags included, then takes the
// verdict from the same check that loading uses. Damage ends the listing but keeps the chunks
// before it, and the film is still loadable if those suffice.
FilmCheck CheckFilm(const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    FilmCheck check;
    uint64_t offset = 0;
    detail::ChunkView chunk;
    while (detail::ReadChunkAt(bytes, size, offset, chunk) == detail::ChunkStep::Chunk) {
        check.chunks.push_back({TagText(chunk.tag), chunk.headerOffset, chunk.dataSize});
        offset = chunk.nextOffset;
    }
    const FilmVerdict verdict = detail::CheckFilmData(bytes, size);
    check.loadable = verdict.fault == FilmFault::None;
    // Empty exactly when the film is loadable, because every other fault yields a text.
    check.reason = Describe(verdict);
    return check;
}

} // namespace vornfilm
