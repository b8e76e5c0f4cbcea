#include "film_summary.hpp"

#include <algorithm>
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

// The kinds of the sounds in the film's sound table, in table order, as far
// as the table fits its chunk. The library reads the same table; it keeps the
// decoded samples but not what they were decoded from.
std::vector<std::string> SoundKinds(std::span<const uint8_t> file, std::string &tableName) {
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    if (!Chunk_Find(file.data(), uint32_t(file.size()), Tag("SOUN"), &soun, &sounSize)) return {};
    static constexpr const char *forms[] = {"WAV1", "WAV2", "WAV3"};
    for (const char *form : forms) {
        const uint8_t *table = nullptr;
        uint32_t tableSize = 0;
        if (!Chunk_Find(soun, sounSize, Tag(form), &table, &tableSize)) continue;
        tableName = form;
        if (tableSize < 4) return {};
        const auto count = int32_t(ReadWord(table));
        std::vector<std::string> kinds;
        for (int64_t i = 0; i < count && 4 + 16 * (i + 1) <= int64_t(tableSize); ++i) {
            if (form[3] == '1') {
                kinds.emplace_back("vidc");
            } else if (form[3] == '2') {
                kinds.emplace_back("adpcm");
            } else {
                const auto format = int32_t(ReadWord(table + 4 + 16 * i + 12));
                kinds.emplace_back(format == 4 ? "vidc" : format == 8 ? "adpcm" : "pcm");
            }
        }
        return kinds;
    }
    return {};
}

void SummariseSounds(const VornFilm &film, std::span<const uint8_t> file, FilmSummary &out) {
    const std::vector<std::string> kinds = SoundKinds(file, out.soundTable);
    const VornSoundLib &lib = film.soundtrack.library;
    if (lib.sounds == nullptr || lib.soundCount <= 0) return;
    const size_t count = std::min(size_t(lib.soundCount), kinds.size());
    for (size_t i = 0; i < count; ++i) {
        const VornSound &sound = lib.sounds[i];
        SoundSummary s;
        s.kind = kinds[i];
        s.rate = sound.sampleRate;
        s.channels = (sound.formatFlags & 2u) ? 2 : 1;
        s.bitsPerSample = (sound.formatFlags & 1u) ? 16 : 8;
        const uint64_t bytes = sound.sampleData ? GlobalSize(sound.sampleData) : 0;
        s.samples = bytes / (uint64_t(s.channels) * (s.bitsPerSample / 8));
        s.seconds = s.rate ? double(s.samples) / s.rate : 0.0;
        out.sounds.push_back(s);
    }
}

void SummariseEvents(const VornSoundtrack &track, FilmSummary &out) {
    if (track.events == nullptr) return;
    out.hasSoundtrack = true;
    const uint8_t *events = track.events;
    const uint64_t size = track.eventSize;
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
    FilmRecord record;
    VornFilm &film = record.film;
    VornFilm_Create2(&film, file.data(), uint32_t(file.size()));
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
    SummariseSounds(film, file, out);
    SummariseEvents(film.soundtrack, out);
    return out;
}

} // namespace vornfilm::cli
