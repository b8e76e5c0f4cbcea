#include "host/film_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <vornfilm/film_format.hpp>
#include <vornfilm/timeline.hpp>
#include <vornfilm/vornfilm.hpp>

#include "host/file_kind.hpp"

namespace vornfilm::cli {
namespace {

// The chunks in file order, as far as they are whole.
std::vector<ChunkInfo> ListChunks(std::span<const uint8_t> file) {
    std::vector<ChunkInfo> chunks;
    uint32_t tag = 0, size = 0;
    const uint8_t *cursor = file.data();
    while (Chunk_Enum(file.data(), uint32_t(file.size()), &tag, &cursor, &size))
        chunks.push_back({format::TagTextOf(tag).c_str(),
                          uint32_t(cursor - file.data()) - format::kChunkHeaderBytes, size});
    return chunks;
}

// The sounds of the film's sound table, read from the table itself: what the
// library makes of each entry, without decoding any. The rules are the
// library's: the first form found (WAV1, WAV2, WAV3), entries as far as the
// table fits its chunk, empty sounds for data outside it, and at most 16
// bytes of samples for each byte of the chunk, and 64 KiB, in table order.
void SummariseSounds(std::span<const uint8_t> file, FilmSummary &out) {
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    using namespace format;
    if (!Chunk_Find(file.data(), uint32_t(file.size()), kTagSoun, &soun, &sounSize)) return;
    for (const TableForm form : {TableForm::Wav1, TableForm::Wav2, TableForm::Wav3}) {
        const uint8_t *table = nullptr;
        uint32_t tableSize = 0;
        if (!Chunk_Find(soun, sounSize, TableTag(form), &table, &tableSize)) continue;
        out.soundTable = TableFormName(form);
        uint64_t budget = TableSampleBudget(tableSize);
        for (uint32_t i = 0; i < EntriesInTable(table, tableSize); ++i) {
            const uint8_t *entry = TableEntry(table, i);
            const uint32_t offset = LoadLE32(entry + kEntryDataOffset);
            const uint32_t length = LoadLE32(entry + kEntryDataLength);
            const int32_t rate = LoadLE32Signed(entry + kEntryRate);
            const int32_t format = form == TableForm::Wav3 ? LoadLE32Signed(entry + kEntryFormat) : 0;
            const SampleKind kind = SampleKindOf(form, format);
            SoundSummary sound;
            sound.kind = SampleKindName(kind);
            const bool decoded = kind != SampleKind::Pcm;
            const uint32_t flags =
                decoded ? 1u
                        : (format >= kFormatOffsetsFrom ? uint32_t{kFormatOffsetsFrom} : uint32_t(format));
            sound.channels = (flags & 2u) ? 2 : 1;
            sound.bitsPerSample = (flags & 1u) ? 16 : 8;
            sound.rate = form == TableForm::Wav3 ? uint32_t(rate) : LogRateHz(rate);
            sound.dataOffset = offset;
            sound.dataLength = length;
            sound.storedRate = rate;
            sound.format = format;
            sound.formatFlags = flags;
            const uint64_t source = kind == SampleKind::Adpcm ? (uint64_t(length) + 1) / 2 : length;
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
    if (!Chunk_Find(file.data(), uint32_t(file.size()), format::kTagSoun, &soun, &sounSize) ||
        !Chunk_Find(file.data(), uint32_t(file.size()), format::kTagDir1, &events, &eventSize))
        return;
    out.hasSoundtrack = true;
    const uint64_t size = eventSize;
    using namespace format;
    uint64_t offset = 0;
    while (offset + kRecordFrameBytes <= size) {
        const int32_t length = LoadLE32Signed(events + offset);
        if (length < int32_t{kRecordFrameBytes} || offset + uint64_t(length) > size) break;
        uint32_t playable = 0;
        // The player reads length / 16 events, which may run past the record
        // but not past the data.
        for (int32_t j = 0; j < length / int32_t{kEventBytes} &&
                            offset + kRecordLengthBytes + kEventBytes * uint64_t(j + 1) <= size;
             ++j) {
            const uint8_t *event = events + offset + kRecordLengthBytes + kEventBytes * uint64_t(j);
            const uint32_t first = LoadLE32(event + kEventBits);
            EventSummary e;
            e.frame = out.eventRecords;
            e.sound = uint16_t(first & 0xFFFF);
            e.bits = uint8_t(first >> 16);
            e.pan = int8_t(uint8_t(first >> 24));
            e.volumeCode = LoadLE32Signed(event + kEventVolume);
            e.pitchCode = LoadLE32Signed(event + kEventRate);
            e.duration = LoadLE32Signed(event + kEventDuration);
            out.eventList.push_back(e);
            if (e.Plays()) ++playable;
        }
        ++out.eventRecords;
        out.events += playable;
        if (playable > 0) ++out.eventFrames;
        offset += uint64_t(length);
    }
}

} // namespace

std::string RefusalText(const FilmCheck &check, std::span<const uint8_t> file, const std::string &path) {
    const uint64_t fileSize = file.size();
    const uint32_t head = uint32_t(std::min<uint64_t>(fileSize, 64));
    if (!host::IdentifyFile(file.data(), head).kind.empty())
        return host::NotAFilmReason(file.data(), head, path, "");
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

uint32_t LogRateHz(int32_t code) {
    const double hz = std::pow(2.0, code / 4096.0) * 256.0 + 0.5;
    return hz < 4294967296.0 ? uint32_t(hz) : 0xFFFFFFFFu;
}

int32_t EventPitch(int32_t pitchCode, uint32_t soundRate) {
    if (pitchCode == 0) return 0;
    const uint32_t asked = LogRateHz(pitchCode);
    if (asked == 0 || soundRate == 0) return 0;
    const double semitones = 12.0 * (std::log(double(asked) / double(soundRate)) / std::log(2.0));
    return int32_t(semitones);
}

int64_t DurationMs(const FilmSummary &summary) {
    return int64_t(summary.frameCount) * PlayedFramePeriodMs(summary.framePeriod);
}

double FramesPerSecond(int32_t periodMs) {
    return periodMs > 0 ? 1000.0 / periodMs : 0.0;
}

FilmSummary SummariseFilm(std::span<const uint8_t> file, bool verify, const std::string &path) {
    FilmSummary out;
    out.fileSize = file.size();
    if (file.size() > std::numeric_limits<uint32_t>::max()) {
        out.refusal = "not a film: larger than 4 GiB";
        return out;
    }
    out.chunks = ListChunks(file);
    // The film is loaded without its sounds (the "SOUN" tags renamed in a
    // copy), which the table describes without decoding them.
    std::vector<uint8_t> silent(file.begin(), file.end());
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    while (Chunk_Find(silent.data(), uint32_t(silent.size()), format::kTagSoun, &soun, &sounSize))
        silent[size_t(soun - silent.data()) - 8] = 's';
    const Film loaded(silent.data(), uint32_t(silent.size()));
    if (!loaded.loaded()) {
        // Only a refused film is checked, to say why.
        out.refusal = RefusalText(CheckFilm(file.data(), uint32_t(file.size())), file, path);
        return out;
    }
    const VornFilm &film = *loaded;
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
    if (verify) {
        out.verified = true;
        out.damagedFrames = VerifyFrames(film);
    }
    return out;
}

} // namespace vornfilm::cli
