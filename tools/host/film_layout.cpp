/*
 * Cuts spans of film bytes into chunks, body frames, sound table entries and event records, and
 * turns event records and hex text back into bytes. LayOutChunks is the base for the sound table:
 * LayOutSoundTable runs it on its input, then lets FirstChunk pick the table from the result.
 * LayOutBody and LayOutEvents instead follow chains of length words and differ in what a broken
 * chain leaves behind. Chunk runs hold views into the caller's bytes, so those bytes must outlive
 * them; frames are kept as offsets and events as copied values.
 */
#include "host/film_layout.hpp"

#include <cstdio>

#include <vornfilm/film_format.hpp>

namespace vornfilm::cli {

using namespace format;

ChunkRun LayOutChunks(std::span<const uint8_t> area) {
    ChunkRun run;
    uint64_t at = 0;
    const uint64_t size = area.size();
    while (at + kChunkHeaderBytes <= size) {
        const uint32_t length = LoadLE32(area.data() + at + 4);
        // The length counts the header too. A smaller one would wrap dataSize below zero, and a
        // zero would keep the loop in place. The loop condition keeps size - at from wrapping.
        if (length < kChunkHeaderBytes || length > size - at) break;
        LaidChunk chunk;
        chunk.tag = LoadLE32(area.data() + at);
        chunk.offset = at;
        chunk.dataSize = length - kChunkHeaderBytes;
        chunk.data = area.subspan(size_t(at + kChunkHeaderBytes), chunk.dataSize);
        const uint64_t end = at + length;
        // Rounds up to a multiple of 4, counted from the start of `area`: an end of 13 gives 16,
        // so 3 bytes of padding, or 1 if the area stops at 14.
        const uint64_t next = (end + 3) / 4 * 4;
        chunk.padBytes = uint32_t((next < size ? next : size) - end);
        chunk.pad = area.subspan(size_t(end), chunk.padBytes);
        run.chunks.push_back(chunk);
        at = end + chunk.padBytes;
        if (next > size) break;
    }
    run.tail = area.subspan(size_t(at));
    return run;
}

std::optional<size_t> FirstChunk(const ChunkRun &run, uint32_t tag) {
    for (size_t i = 0; i < run.chunks.size(); ++i)
        if (run.chunks[i].tag == tag) return i;
    return std::nullopt;
}

BodyLayout LayOutBody(std::span<const uint8_t> body) {
    BodyLayout out;
    if (body.size() < kBodyFirstFrameOffset + 4) return out;
    out.firstFrameOffset = LoadLE32(body.data() + kBodyFirstFrameOffset);
    uint64_t at = out.firstFrameOffset;
    // Collected apart from `out`, so a broken chain returns no frames, though firstFrameOffset is
    // already set.
    std::vector<BodyLayout::Frame> frames;
    while (true) {
        if (at + kFrameLengthBytes > body.size()) return out;
        const int32_t length = LoadLE32Signed(body.data() + at);
        if (length == 0) break;
        // The length includes its own word, so adding it to `at` lands on the next length word.
        if (length < 0 || uint64_t(length) > body.size() - at) return out;
        frames.push_back({uint32_t(at), uint32_t(length)});
        at += uint64_t(length);
    }
    out.frames = std::move(frames);
    // Nonzero once the closing word is found, which tells a body with no frames from a broken
    // chain.
    out.endOffset = uint32_t(at + kFrameLengthBytes);
    out.framesApart = out.firstFrameOffset >= kBodyHeaderBytes;
    return out;
}

SoundTableLayout LayOutSoundTable(std::span<const uint8_t> soun) {
    SoundTableLayout out;
    out.inner = LayOutChunks(soun);
    // The order decides: the first form present is used and later ones are ignored.
    for (const TableForm form : {TableForm::Wav1, TableForm::Wav2, TableForm::Wav3}) {
        const std::optional<size_t> found = FirstChunk(out.inner, TableTag(form));
        if (!found) continue;
        out.present = true;
        out.chunk = *found;
        out.form = int(form);
        const std::span<const uint8_t> table = out.inner.chunks[*found].data;
        const auto size = uint32_t(table.size());
        // Kept as stored; the loop below is bounded by EntriesInTable instead, so the two counts
        // may differ.
        out.storedCount = size >= kTableCountBytes ? LoadLE32Signed(table.data()) : 0;
        for (uint32_t i = 0; i < EntriesInTable(table.data(), size); ++i) {
            const uint8_t *entry = TableEntry(table.data(), i);
            SoundTableLayout::Entry e;
            e.dataOffset = LoadLE32(entry + kEntryDataOffset);
            e.dataLength = LoadLE32(entry + kEntryDataLength);
            e.rate = LoadLE32Signed(entry + kEntryRate);
            e.format = LoadLE32Signed(entry + kEntryFormat);
            // Two ADPCM samples share a byte, so a length of 5 reads 3 bytes. Widening first keeps
            // the + 1 from wrapping at the largest length.
            e.sourceBytes = EntryKind(form, entry) == SampleKind::Adpcm ? (uint64_t(e.dataLength) + 1) / 2
                                                                        : uint64_t(e.dataLength);
            // Offsets count from the start of the table chunk's data. The first test keeps the
            // subtraction from wrapping.
            e.inside = e.dataOffset <= size && e.sourceBytes <= size - e.dataOffset;
            out.entries.push_back(e);
        }
        return out;
    }
    return out;
}

EventLayout LayOutEvents(std::span<const uint8_t> dir1) {
    EventLayout out;
    uint64_t at = 0;
    const uint64_t size = dir1.size();
    while (at < size) {
        // Too few bytes for another record: the records read so far stay, but `clean` remains
        // false. Empty data never gets here and counts as clean.
        if (size - at < kRecordFrameBytes) return out;
        const int32_t length = LoadLE32Signed(dir1.data() + at);
        // The length covers both length words and the events between. Its range is tested before
        // the closing word is read, since that read depends on it.
        if (length < int32_t{kRecordFrameBytes} || uint64_t(length) > size - at ||
            (uint32_t(length) - kRecordFrameBytes) % kEventBytes != 0 ||
            LoadLE32Signed(dir1.data() + at + uint32_t(length) - kRecordLengthBytes) != length)
            return out;
        EventRecord record;
        for (uint32_t j = 0; j < (uint32_t(length) - kRecordFrameBytes) / kEventBytes; ++j) {
            const uint8_t *event = dir1.data() + at + kRecordLengthBytes + kEventBytes * j;
            // One word packs three fields: 0xF6010003 is sound 3, bits 1, pan -10.
            const uint32_t first = LoadLE32(event + kEventBits);
            record.events.push_back({uint16_t(first & 0xFFFF), uint8_t(first >> 16),
                                     int8_t(uint8_t(first >> 24)), LoadLE32Signed(event + kEventVolume),
                                     LoadLE32Signed(event + kEventRate),
                                     LoadLE32Signed(event + kEventDuration)});
        }
        out.records.push_back(std::move(record));
        at += uint64_t(length);
    }
    out.clean = true;
    return out;
}

namespace {

void Put32(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

std::vector<uint8_t> EventData(const std::vector<EventRecord> &records) {
    std::vector<uint8_t> out;
    for (const EventRecord &record : records) {
        // Computed from the event count, so a record whose events were changed still gets matching
        // opening and closing words.
        const auto length = uint32_t(kRecordFrameBytes + kEventBytes * record.events.size());
        Put32(out, length);
        for (const EventRecord::Event &e : record.events) {
            Put32(out, uint32_t(e.sound) | uint32_t(e.bits) << 16 | uint32_t(uint8_t(e.pan)) << 24);
            Put32(out, uint32_t(e.volumeCode));
            Put32(out, uint32_t(e.pitchCode));
            Put32(out, uint32_t(e.duration));
        }
        Put32(out, length);
    }
    return out;
}

std::string Hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Empty text gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> FromHex(const std::string &text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

std::string Digest::Text() const {
    // The prefix, 16 digits and the closing zero take 25 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(state_));
    return text;
}

} // namespace vornfilm::cli
