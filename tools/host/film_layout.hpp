// A film file cut into the pieces that unpack writes out and pack puts back:
// its chunks with their padding, the bytes behind the last whole chunk, the
// compressed frames of the body, the sound table and its sample data, and
// the soundtrack's frame records. Every length and offset is checked against
// the bytes it points into; the pieces, laid end to end, are the file again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vornfilm::cli {

struct LaidChunk {
    uint32_t tag = 0;
    uint64_t offset = 0; // of the header in the file
    uint32_t dataSize = 0;
    uint32_t padBytes = 0; // what the file holds of the padding (the last chunk's may be cut short)
    std::span<const uint8_t> data;
    std::span<const uint8_t> pad;
};

// Chunks in file order, as far as they are whole, and what follows them.
struct ChunkRun {
    std::vector<LaidChunk> chunks;
    std::span<const uint8_t> tail; // a damaged or partial chunk, or bytes after the last
};

ChunkRun LayOutChunks(std::span<const uint8_t> area);

// Index of the first chunk with `tag`, as the library finds it.
std::optional<size_t> FirstChunk(const ChunkRun &run, uint32_t tag);

// The compressed frames of a film body, as the library indexes them.
struct BodyLayout {
    uint32_t firstFrameOffset = 0;
    struct Frame {
        uint32_t offset = 0, length = 0; // of the whole compressed frame, its length word included
    };
    std::vector<Frame> frames;
    uint32_t endOffset = 0; // just past the closing zero word
    // The header before the first frame holds every field the loader reads,
    // and no frame runs into it: the frames can be replaced one by one.
    bool framesApart = false;
};

// Empty frames when the chain of length words does not reach a zero word
// inside the body (a body the library refuses).
BodyLayout LayOutBody(std::span<const uint8_t> body);

// The sound table of a "SOUN" chunk's data.
struct SoundTableLayout {
    bool present = false;
    size_t chunk = 0; // index of the table chunk in `inner`
    ChunkRun inner;   // the chunks of the "SOUN" data
    int form = 0;     // 0, 1, 2: WAV1, WAV2, WAV3
    int32_t storedCount = 0;
    struct Entry {
        uint32_t dataOffset = 0, dataLength = 0;
        int32_t rate = 0, format = 0;
        uint64_t sourceBytes = 0; // of sample data the entry's kind reads
        bool inside = false;      // its data lies inside the table chunk
    };
    std::vector<Entry> entries; // those that lie wholly inside the table
};

SoundTableLayout LayOutSoundTable(std::span<const uint8_t> soun);

// The soundtrack's frame records, when they lie back to back with matching
// closing words and fill the data exactly; otherwise not `clean`.
struct EventRecord {
    struct Event {
        uint16_t sound = 0;
        uint8_t bits = 0;
        int8_t pan = 0;
        int32_t volumeCode = 0, pitchCode = 0, duration = 0;
        bool operator==(const Event &) const = default;
    };
    std::vector<Event> events;
};

struct EventLayout {
    bool clean = false;
    std::vector<EventRecord> records;
};

EventLayout LayOutEvents(std::span<const uint8_t> dir1);
std::vector<uint8_t> EventData(const std::vector<EventRecord> &records);

// Bytes as lower-case hex, and back (nullopt for text that is not hex).
std::string Hex(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> FromHex(const std::string &text);

// 64-bit FNV-1a, as "fnv1a64:" and 16 hex digits.
class Digest {
  public:
    void Add(const uint8_t *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            state_ = (state_ ^ bytes[i]) * 0x100000001B3ull;
    }
    std::string Text() const;

  private:
    uint64_t state_ = 0xCBF29CE484222325ull;
};

} // namespace vornfilm::cli
