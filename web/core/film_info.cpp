/*
 * Builds the JSON report on a film file from its raw bytes, the checker's findings and, when the
 * film loaded, the library's film record. DescribeFilm writes the fields in turn through
 * JsonObject and stops after the chunk list when there is no film. For a loaded film it goes back
 * to the bytes for the sound table, so they must still be there, and walks the soundtrack's
 * records to count events.
 */
#include "film_info.hpp"

#include "host/file_kind.hpp"
#include "json_text.hpp"

#include <vornfilm/film_format.hpp>
#include <vornfilm/version.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace vornweb {

namespace {

using namespace vornfilm::format;

// What the bytes say of the sounds. kinds can be shorter than the library's sound list, or empty;
// DescribeFilm then reports a sound's kind as unknown.
struct SoundTable {
    std::string form;               // "WAV1", "WAV2", "WAV3", or empty for none
    std::vector<std::string> kinds; // "vidc", "adpcm" or "pcm", in table order
};

// The form of the film's sound table and the kind of each sound in it; the
// library keeps the decoded samples, not what they were decoded from.
SoundTable ReadSoundTable(const uint8_t *data, uint32_t size) {
    SoundTable table;
    const uint8_t *soun = nullptr;
    uint32_t sounSize = 0;
    if (!Chunk_Find(data, size, kTagSoun, &soun, &sounSize)) return table;
    // The forms are tried in this order, and the first table found is the one read, even if it has
    // no entries.
    for (const TableForm form : {TableForm::Wav1, TableForm::Wav2, TableForm::Wav3}) {
        const uint8_t *entries = nullptr;
        uint32_t entriesSize = 0;
        if (!Chunk_Find(soun, sounSize, TableTag(form), &entries, &entriesSize)) continue;
        table.form = TableFormName(form);
        for (uint32_t i = 0; i < EntriesInTable(entries, entriesSize); ++i)
            table.kinds.emplace_back(SampleKindName(EntryKind(form, TableEntry(entries, i))));
        break;
    }
    return table;
}

struct EventCounts {
    int64_t framesWithEvents = 0;
    int64_t events = 0;
};

// A record begins with its own length in bytes, which covers the entire record, so adding it to
// the offset leads to the next one. A track without events gives zeros.
EventCounts CountEvents(const VornSoundtrack &track) {
    EventCounts counts;
    if (track.events == nullptr) return counts;
    uint64_t offset = 0;
    while (offset + kRecordLengthBytes <= track.eventSize) {
        const int32_t length = LoadLE32Signed(track.events + offset);
        // A length below the fixed part of a record, negative ones included, or one that runs past
        // the data ends the walk; the counts so far stand. The signed test comes first, so the
        // cast to unsigned never sees a negative length.
        if (length < int32_t{kRecordFrameBytes} || offset + static_cast<uint64_t>(length) > track.eventSize)
            break;
        const int32_t events = length / int32_t{kEventBytes};
        if (events > 0) {
            ++counts.framesWithEvents;
            counts.events += events;
        }
        offset += static_cast<uint64_t>(length);
    }
    return counts;
}

// Builds one JSON object as text. Empty text_ means no field yet: the first field opens the brace,
// later ones put a comma in front. Close adds the last brace to a copy.
class JsonObject {
  public:
    // rawValue goes in as it stands, so it must already be JSON: a number, true, null, an array or
    // an object. Strings go through Text, which quotes them.
    JsonObject &Field(const char *name, const std::string &rawValue) {
        text_ += text_.empty() ? "{" : ",";
        text_ += JsonString(name) + ":" + rawValue;
        return *this;
    }
    JsonObject &Number(const char *name, int64_t value) { return Field(name, std::to_string(value)); }
    JsonObject &Real(const char *name, double value) {
        char buffer[32];
        // Six significant digits: 1000.0 / 83 is written as 12.0482.
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        return Field(name, buffer);
    }
    JsonObject &Text(const char *name, const std::string &value) { return Field(name, JsonString(value)); }
    std::string Close() const { return text_.empty() ? "{}" : text_ + "}"; }

  private:
    std::string text_;
};

std::string JsonArray(const std::string &items) {
    return "[" + items + "]";
}

// Eight digits, zeros in front: 255 gives 0x000000FF. JSON has no hexadecimal numbers, so the
// result is written as a string.
std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

} // namespace

std::vector<vornfilm::ChunkInfo> ListChunks(const uint8_t *data, uint32_t size) {
    std::vector<vornfilm::ChunkInfo> chunks;
    uint32_t tag = 0, chunkSize = 0;
    const uint8_t *cursor = data;
    // After a step the cursor stands on the chunk's data, so the header size is taken off to get
    // where the chunk begins; the first chunk comes out at 0.
    while (Chunk_Enum(data, size, &tag, &cursor, &chunkSize))
        chunks.push_back(
            {TagTextOf(tag).c_str(), static_cast<uint32_t>(cursor - data) - kChunkHeaderBytes, chunkSize});
    return chunks;
}

std::string DescribeFilm(const uint8_t *data, uint32_t size, const vornfilm::FilmCheck &check,
                         const VornFilm *film) {
    JsonObject info;
    info.Text("version", VORNFILM_VERSION_STRING);
    info.Number("fileSize", size);
    info.Field("loadable", film != nullptr ? "true" : "false");
    // A refused file that is something else, or a film cut short, says so
    // rather than which chunk is missing.
    using vornfilm::host::FileKind;
    // The kind of file is asked first, and the cut-short test is made only when no kind was told;
    // the checker's reason comes last. A loaded film skips both questions.
    const FileKind other = film == nullptr ? vornfilm::host::IdentifyFile(data, size) : FileKind{};
    const std::string cutShort =
        film == nullptr && other.kind.empty() ? vornfilm::host::CutShortReason(data, size) : "";
    if (!other.kind.empty()) {
        info.Text("reason", other.kind + ", not a film");
        info.Text("kind", other.kind).Text("makeFrom", vornfilm::host::MakeFromName(other.makeFrom));
    } else {
        info.Text("reason", cutShort.empty() ? check.reason : cutShort);
    }
    std::string chunks;
    for (const vornfilm::ChunkInfo &chunk : check.chunks) {
        if (!chunks.empty()) chunks += ",";
        chunks += JsonObject()
                      .Text("tag", chunk.tag)
                      .Number("offset", chunk.offset)
                      .Number("size", chunk.dataSize)
                      .Close();
    }
    info.Field("chunks", JsonArray(chunks));
    if (film == nullptr) return info.Close();

    info.Number("frameCount", film->frameCount).Number("framePeriodMs", film->framePeriod);
    // A period of 0 or below has no rate, so the field is left out.
    if (film->framePeriod > 0) info.Real("framesPerSecond", 1000.0 / film->framePeriod);
    info.Number("pixelWidth", film->frameWidth).Number("pixelHeight", film->frameHeight);
    info.Number("displayWidth", film->frameDisplayWidth).Number("displayHeight", film->frameDisplayHeight);
    info.Number("bitsPerPixel", film->bitsPerPixel)
        .Number("xShift", film->xShift)
        .Number("yShift", film->yShift);
    info.Number("paletteColours", film->filmPalette.colourCount);
    info.Text("paletteEntry0", Hex(film->paletteEntry0)).Text("paletteEntry1", Hex(film->paletteEntry1));
    info.Number("bodyFlagBit2", film->bodyFlagBit2).Number("bodyFlagBit3", film->bodyFlagBit3);

    const SoundTable table = ReadSoundTable(data, size);
    info.Field("soundTable", table.form.empty() ? "null" : JsonString(table.form));
    std::string sounds;
    const VornSoundLib &library = film->soundtrack.library;
    for (int32_t i = 0; library.sounds != nullptr && i < library.soundCount; ++i) {
        const VornSound &record = library.sounds[i];
        const uint32_t channels = (record.formatFlags & 2) ? 2 : 1;
        const uint32_t bits = (record.formatFlags & 1) ? 16 : 8;
        const uint64_t bytes = record.sampleData != nullptr ? GlobalSize(record.sampleData) : 0;
        // Samples per channel: 16-bit mono takes 2 bytes, so 4000 bytes are 2000 samples, which at
        // a rate of 8000 last 0.25 seconds.
        const uint64_t samples = bytes / (channels * bits / 8);
        const auto index = static_cast<size_t>(i);
        JsonObject sound;
        sound.Text("kind", index < table.kinds.size() ? table.kinds[index] : "unknown");
        sound.Number("rate", record.sampleRate).Number("samples", static_cast<int64_t>(samples));
        sound.Number("channels", channels).Number("bitsPerSample", bits);
        sound.Real("seconds", record.sampleRate > 0 ? static_cast<double>(samples) / record.sampleRate : 0.0);
        if (!sounds.empty()) sounds += ",";
        sounds += sound.Close();
    }
    info.Field("sounds", JsonArray(sounds));
    const EventCounts counts = CountEvents(film->soundtrack);
    info.Field("soundtrack", JsonObject()
                                 .Number("framesWithEvents", counts.framesWithEvents)
                                 .Number("events", counts.events)
                                 .Close());
    return info.Close();
}

} // namespace vornweb
