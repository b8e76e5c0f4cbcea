#include "film_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <vornfilm/vornfilm.h>

namespace vornfilm::cli {
namespace {

// A chunk tag as the library compares it: the four characters, lowest byte first.
uint32_t Tag(std::string_view name) {
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

uint32_t ReadWord(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A loaded film record that is discarded however the summary ends.
struct FilmRecord {
    VornFilm film{};
    FilmRecord() { VornFilm_Init(&film); }
    ~FilmRecord() {
        VornFilm_Discard(&film);
        // Discarding a film leaves its body block to the host.
        if (film.body) GlobalFree(film.body);
    }
    FilmRecord(const FilmRecord &) = delete;
    FilmRecord &operator=(const FilmRecord &) = delete;
};

// The sounds of the film's sound table, read from the table itself: what the
// library makes of each entry, without decoding any. The rules are the
// library's: the first form found (WAV1, WAV2, WAV3), entries as far as the
// table fits its chunk, empty sounds for data outside it, and at most 16
// bytes of samples for each byte of the chunk, and 64 KiB, in table order.
void SummariseSounds(std::span<const uint8_t> file, FilmSummary &out) {
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    if (!Chunk_Find(file.data(), uint32_t(file.size()), Tag("SOUN"), &soun, &sounSize)) return;
    static constexpr const char *forms[] = {"WAV1", "WAV2", "WAV3"};
    for (const char *form : forms) {
        const uint8_t *table = nullptr;
        uint32_t tableSize = 0;
        if (!Chunk_Find(soun, sounSize, Tag(form), &table, &tableSize)) continue;
        out.soundTable = form;
        if (tableSize < 4) return;
        const auto count = int32_t(ReadWord(table));
        uint64_t budget = uint64_t(tableSize) * 16 + 65536;
        for (int64_t i = 0; i < count && 4 + 16 * (i + 1) <= int64_t(tableSize); ++i) {
            const uint8_t *entry = table + 4 + 16 * i;
            const uint32_t offset = ReadWord(entry), length = ReadWord(entry + 4);
            const auto rate = int32_t(ReadWord(entry + 8)), format = int32_t(ReadWord(entry + 12));
            SoundSummary sound;
            sound.kind = form[3] == '1'   ? "vidc"
                         : form[3] == '2' ? "adpcm"
                         : format == 4    ? "vidc"
                         : format == 8    ? "adpcm"
                                          : "pcm";
            const bool decoded = sound.kind != "pcm";
            const uint32_t flags = decoded ? 1u : (format >= 20 ? 20u : uint32_t(format));
            sound.channels = (flags & 2u) ? 2 : 1;
            sound.bitsPerSample = (flags & 1u) ? 16 : 8;
            if (form[3] == '3') {
                sound.rate = uint32_t(rate);
            } else {
                const double hz = std::pow(2.0, rate / 4096.0) * 256.0 + 0.5;
                sound.rate = hz < 4294967296.0 ? uint32_t(hz) : 0xFFFFFFFFu;
            }
            const uint64_t source = sound.kind == "adpcm" ? (uint64_t(length) + 1) / 2 : length;
            uint64_t bytes =
                offset <= tableSize && source <= tableSize - offset ? (decoded ? 2ull : 1ull) * length : 0;
            if (bytes > budget)
                bytes = 0;
            else
                budget -= bytes;
            sound.samples = bytes / (uint64_t(sound.channels) * (sound.bitsPerSample / 8));
            sound.seconds = sound.rate ? double(sound.samples) / sound.rate : 0.0;
            out.sounds.push_back(sound);
        }
        return;
    }
}

// The film plays a soundtrack when it has both a "SOUN" and a "DIR1" chunk.
void SummariseEvents(std::span<const uint8_t> file, FilmSummary &out) {
    const uint8_t *events = nullptr;
    uint32_t eventSize = 0;
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    if (!Chunk_Find(file.data(), uint32_t(file.size()), Tag("SOUN"), &soun, &sounSize) ||
        !Chunk_Find(file.data(), uint32_t(file.size()), Tag("DIR1"), &events, &eventSize))
        return;
    out.hasSoundtrack = true;
    const uint64_t size = eventSize;
    uint64_t offset = 0;
    while (offset + 8 <= size) {
        const auto length = int32_t(ReadWord(events + offset));
        if (length < 8 || offset + uint64_t(length) > size) break;
        uint32_t playable = 0;
        for (int32_t j = 0; j < length / 16; ++j) {
            const uint8_t eventBits = events[offset + 4 + 16 * uint64_t(j) + 2];
            if ((eventBits & 0xFEu) == 0) ++playable;
        }
        out.events += playable;
        if (playable > 0) ++out.eventFrames;
        offset += uint64_t(length);
    }
}

} // namespace

std::string RefusalText(const FilmCheck &check, uint64_t fileSize) {
    const std::string reason = check.reason.empty() ? "the library does not load it" : check.reason;
    std::string text = reason.rfind("not a film", 0) == 0 ? reason : "refused: " + reason;
    uint64_t end = 0;
    for (const ChunkInfo &c : check.chunks)
        end = std::max(end, uint64_t(c.offset) + 8 + (uint64_t(c.dataSize) + 3) / 4 * 4);
    // A run of chunks that ends before the file does: the file is cut short
    // or damaged there (a last chunk may lack its padding).
    if (!check.chunks.empty() && end + 3 < fileSize)
        text += " (the chunks stop at byte " + std::to_string(end) + " of " + std::to_string(fileSize) +
                ": the file is truncated or damaged there)";
    return text;
}

double FramesPerSecond(int32_t periodMs) {
    return periodMs > 0 ? 1000.0 / periodMs : 0.0;
}

FilmSummary SummariseFilm(std::span<const uint8_t> file) {
    FilmSummary out;
    out.fileSize = file.size();
    if (file.size() > std::numeric_limits<uint32_t>::max()) {
        out.refusal = "not a film: larger than 4 GiB";
        return out;
    }
    const FilmCheck check = CheckFilm(file.data(), uint32_t(file.size()));
    out.chunks = check.chunks;
    if (!check.loadable) {
        out.refusal = RefusalText(check, file.size());
        return out;
    }
    // The film is loaded without its sounds (the "SOUN" tags renamed in a
    // copy), which the table describes without decoding them.
    std::vector<uint8_t> silent(file.begin(), file.end());
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    while (Chunk_Find(silent.data(), uint32_t(silent.size()), Tag("SOUN"), &soun, &sounSize))
        silent[size_t(soun - silent.data()) - 8] = 's';
    FilmRecord record;
    VornFilm &film = record.film;
    VornFilm_Create2(&film, silent.data(), uint32_t(silent.size()));
    out.loadable = true;
    out.frameCount = film.frameCount;
    out.framePeriod = film.framePeriod;
    out.frameWidth = film.frameWidth;
    out.frameHeight = film.frameHeight;
    out.displayWidth = film.frameDisplayWidth;
    out.displayHeight = film.frameDisplayHeight;
    out.bitsPerPixel = film.bitsPerPixel;
    out.xShift = film.xShift;
    out.yShift = film.yShift;
    out.paletteColours = film.filmPalette.colourCount;
    out.paletteEntry0 = film.paletteEntry0;
    out.paletteEntry1 = film.paletteEntry1;
    out.bodyFlagBit2 = film.bodyFlagBit2;
    out.bodyFlagBit3 = film.bodyFlagBit3;
    SummariseSounds(file, out);
    SummariseEvents(file, out);
    return out;
}

} // namespace vornfilm::cli
