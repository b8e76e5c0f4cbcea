// A structure-aware mutator for the targets whose inputs hold films or sound
// areas. Byte-level mutation rarely keeps a chunk's length right, so most of
// its inputs die in the chunk walk; here chunks are changed as chunks (their
// lengths and padding rebuilt), sound tables as entries, event data as frame
// records, and frame code streams as codes, re-packed at the widths the
// decoder reads them with. A share of the mutations stays byte-level.
//
// The input layout is chosen at build time, VORNFILM_FUZZ_LAYOUT:
//   1  a film file (film, info)
//   2  flag byte, allocation byte, a sound-area section, control bytes (soundlib)
//   3  flag byte, allocation byte, sound-area and event sections, control bytes (soundtrack)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "support/input.hpp"

#include <vornfilm/film_format.hpp>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

using vornfilm::fuzz::AppendSection;
using vornfilm::fuzz::InputReader;
using vornfilm::fuzz::LoadLE32;
using vornfilm::fuzz::StoreLE32;
using Bytes = std::vector<uint8_t>;

struct Random {
    std::minstd_rand engine;
    explicit Random(unsigned seed) : engine(seed ? seed : 1) {}
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(engine() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
};

constexpr uint32_t Tag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

const uint32_t kTags[] = {Tag("ZOLF"), Tag("PALE"), Tag("RATE"), Tag("SOUN"), Tag("DIR1"),
                          Tag("WAV1"), Tag("WAV2"), Tag("WAV3"), Tag("FUZZ")};

// Values at the edges of what a field may hold, and near the size of the
// data the field lies in.
uint32_t Interesting(Random &random, size_t size) {
    static const uint32_t values[] = {0,      1,       2,          3,          4,          8,         16,
                                      20,     0x7F,    0x80,       0xFF,       0x100,      0x7FFF,    0x8000,
                                      0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
    const auto n = static_cast<uint32_t>(std::size(values));
    const uint32_t pick = random.Below(n + 4);
    if (pick < n) return values[pick];
    const auto s = static_cast<uint32_t>(size);
    const uint32_t near[] = {s, s - 1, s + 1, random.Below(s + 1)};
    return near[pick - n];
}

void MutateWord(Random &random, Bytes &data, size_t at) {
    if (at + 4 > data.size()) return;
    const uint32_t old = LoadLE32(&data[at]);
    switch (random.Below(3)) {
    case 0:
        StoreLE32(&data[at], Interesting(random, data.size()));
        break;
    case 1:
        StoreLE32(&data[at], old + random.Below(33) - 16);
        break;
    default:
        StoreLE32(&data[at], old ^ (1u << random.Below(32)));
        break;
    }
}

// libFuzzer's own byte-level mutation, on a piece of at most `most` bytes.
void MutateBytes(Bytes &bytes, size_t most) {
    most = std::max(most, bytes.size());
    const size_t size = bytes.size();
    bytes.resize(most);
    bytes.resize(LLVMFuzzerMutate(bytes.data(), size, most));
}

// ---- Chunk areas ----

struct Chunk {
    uint32_t tag;
    Bytes data;
};

struct Area {
    std::vector<Chunk> chunks;
    Bytes tail; // what follows the last whole chunk
};

Area ParseArea(std::span<const uint8_t> bytes) {
    Area area;
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        const uint32_t length = LoadLE32(&bytes[at + 4]);
        if (length < 8 || length > bytes.size() - at) break;
        area.chunks.push_back({LoadLE32(&bytes[at]), Bytes(&bytes[at + 8], &bytes[at] + length)});
        at = std::min(bytes.size(), at + ((size_t{length} + 3) & ~size_t{3}));
    }
    area.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return area;
}

Bytes BuildArea(const Area &area) {
    Bytes out;
    for (const Chunk &chunk : area.chunks) {
        out.resize(out.size() + 8);
        StoreLE32(&out[out.size() - 8], chunk.tag);
        StoreLE32(&out[out.size() - 4], static_cast<uint32_t>(chunk.data.size() + 8));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        while (out.size() % 4)
            out.push_back(0);
    }
    out.insert(out.end(), area.tail.begin(), area.tail.end());
    return out;
}

// ---- Sound tables: 4-byte count, 16-byte entries ----

void MutateTable(Random &random, Bytes &table) {
    if (table.size() < 4) table.resize(4, 0);
    const auto entries = static_cast<uint32_t>((table.size() - 4) / 16);
    const size_t entry = 4 + 16 * size_t{random.Below(entries)};
    switch (random.Below(6)) {
    case 0: // the count, often the number of entries there are, give or take one
        StoreLE32(&table[0], random.OneIn(2) ? entries + random.Below(3) - 1 : Interesting(random, entries));
        break;
    case 1: // where an entry's data lies: anywhere in the table, or past it
        if (entries)
            StoreLE32(&table[entry], random.OneIn(4) ? Interesting(random, table.size())
                                                     : random.Below(static_cast<uint32_t>(table.size())));
        break;
    case 2: // how much data: up to the end of the table, twice that, or an edge
        if (entries) {
            const uint32_t offset = LoadLE32(&table[entry]);
            const uint32_t left = offset < table.size() ? static_cast<uint32_t>(table.size()) - offset : 0;
            const uint32_t choices[] = {left, 2 * left, left + 1, Interesting(random, table.size())};
            StoreLE32(&table[entry + 4], choices[random.Below(4)]);
        }
        break;
    case 3: { // the rate or the kind
        static const uint32_t formats[] = {0, 1, 2, 3, 4, 8, 19, 20, 24, 0xFFFFFFFF};
        if (entries && random.OneIn(2))
            StoreLE32(&table[entry + 12], formats[random.Below(std::size(formats))]);
        else if (entries)
            MutateWord(random, table, entry + 8);
        break;
    }
    case 4: { // entries that repeat one entry: many sounds from the same data
        if (!entries) break;
        const uint32_t copies = 1 + random.Below(random.OneIn(4) ? 4096 : 16);
        Bytes copy(table.begin() + static_cast<std::ptrdiff_t>(entry),
                   table.begin() + static_cast<std::ptrdiff_t>(entry + 16));
        for (uint32_t i = 0; i < copies && table.size() < (1u << 18); ++i)
            table.insert(table.begin() + static_cast<std::ptrdiff_t>(entry), copy.begin(), copy.end());
        // Offsets past the inserted entries still name the same data.
        const uint32_t grown = copies * 16;
        for (size_t e = 4; e + 16 <= table.size(); e += 16)
            if (LoadLE32(&table[e]) >= entry) StoreLE32(&table[e], LoadLE32(&table[e]) + grown);
        StoreLE32(&table[0], static_cast<uint32_t>((table.size() - 4) / 16));
        break;
    }
    default: // one entry fewer
        if (entries) {
            table.erase(table.begin() + static_cast<std::ptrdiff_t>(entry),
                        table.begin() + static_cast<std::ptrdiff_t>(entry + 16));
            StoreLE32(&table[0], LoadLE32(&table[0]) - 1);
        }
        break;
    }
}

// A "SOUN" area: its tables as tables, or a change among its chunks.
void MutateSoundArea(Random &random, Bytes &bytes) {
    Area area = ParseArea(bytes);
    std::vector<Chunk *> tables;
    for (Chunk &chunk : area.chunks)
        if (chunk.tag == Tag("WAV1") || chunk.tag == Tag("WAV2") || chunk.tag == Tag("WAV3"))
            tables.push_back(&chunk);
    const uint32_t op = random.Below(8);
    if (tables.empty() || op == 0) {
        const uint32_t forms[] = {Tag("WAV1"), Tag("WAV2"), Tag("WAV3")};
        Chunk table{forms[random.Below(3)], {}};
        if (!tables.empty()) table.data = tables[random.Below(static_cast<uint32_t>(tables.size()))]->data;
        area.chunks.insert(area.chunks.begin() + random.Below(static_cast<uint32_t>(area.chunks.size()) + 1),
                           table);
    } else if (op == 1) {
        Chunk &table = *tables[random.Below(static_cast<uint32_t>(tables.size()))];
        table.tag = Tag(random.OneIn(3) ? "WAV1" : random.OneIn(2) ? "WAV2" : "WAV3");
    } else if (op == 2) {
        MutateBytes(tables[random.Below(static_cast<uint32_t>(tables.size()))]->data, 4096);
    } else {
        MutateTable(random, tables[random.Below(static_cast<uint32_t>(tables.size()))]->data);
    }
    bytes = BuildArea(area);
}

// ---- Event data: frame records [length, events of 16 bytes, length] ----

void MutateEvents(Random &random, Bytes &events) {
    std::vector<std::pair<size_t, size_t>> records; // offset, length
    for (size_t at = 0; events.size() - at >= 8;) {
        const uint32_t length = LoadLE32(&events[at]);
        if (length < 8 || length > events.size() - at) break;
        records.emplace_back(at, length);
        at += length;
    }
    if (records.empty() || random.OneIn(8)) {
        const Bytes empty = {8, 0, 0, 0, 8, 0, 0, 0};
        events.insert(events.end(), empty.begin(), empty.end());
        return;
    }
    const auto [at, length] = records[random.Below(static_cast<uint32_t>(records.size()))];
    const auto record = [&, at = at, length = length] {
        return Bytes(events.begin() + static_cast<std::ptrdiff_t>(at),
                     events.begin() + static_cast<std::ptrdiff_t>(at + length));
    };
    switch (random.Below(5)) {
    case 0: { // one more event in the record
        Bytes grown = record();
        Bytes event(16, 0);
        StoreLE32(&event[0], random.Below(8) | (random.OneIn(4) ? 0x00020000u : 0) | random.Below(256) << 24);
        StoreLE32(&event[4], 256 + random.Below(128));
        StoreLE32(&event[8], random.OneIn(2) ? 0 : random.Below(40000));
        StoreLE32(&event[12], random.OneIn(2) ? 255 : random.Below(300));
        grown.insert(grown.end() - 4, event.begin(), event.end());
        StoreLE32(&grown[0], static_cast<uint32_t>(grown.size()));
        StoreLE32(&grown[grown.size() - 4], static_cast<uint32_t>(grown.size()));
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(at),
                     events.begin() + static_cast<std::ptrdiff_t>(at + length));
        events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), grown.begin(), grown.end());
        break;
    }
    case 1: { // the same record again, more frames
        const Bytes copy = record();
        events.insert(events.begin() + static_cast<std::ptrdiff_t>(at + length), copy.begin(), copy.end());
        break;
    }
    case 2: // an event's fields
        if (length >= 24)
            MutateWord(random, events,
                       at + 4 + 16 * random.Below(static_cast<uint32_t>((length - 8) / 16)) +
                           4 * random.Below(4));
        break;
    case 3: // a length word, opening or closing
        MutateWord(random, events, random.OneIn(2) ? at : at + length - 4);
        break;
    default: // no record
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(at),
                     events.begin() + static_cast<std::ptrdiff_t>(at + length));
        break;
    }
}

// ---- Frame code streams: 9 lead bits, then codes of 9 bits and up ----

// The width of code k (from 1), as the decoder reads it.
struct CodeWidths {
    unsigned width = vornfilm::format::kFirstCodeWidth;
    uint64_t k = 1;
    void Next() {
        if (256 + k >= (uint64_t{1} << width)) ++width;
        ++k;
    }
};

std::vector<uint32_t> ReadCodes(std::span<const uint8_t> stream) {
    std::vector<uint32_t> codes;
    const uint64_t bits = uint64_t{stream.size()} * 8;
    uint64_t position = vornfilm::format::kFirstCodeBit;
    for (CodeWidths w; position + w.width <= bits && codes.size() < 65536; w.Next()) {
        uint32_t code = 0;
        for (unsigned b = 0; b < w.width; ++b, ++position)
            code |= static_cast<uint32_t>((stream[position / 8] >> (position % 8)) & 1u) << b;
        codes.push_back(code);
        if (code == 256) break;
    }
    return codes;
}

Bytes PackCodes(uint32_t lead, const std::vector<uint32_t> &codes) {
    Bytes out;
    uint64_t position = 0;
    auto put = [&](uint32_t value, unsigned width) {
        for (unsigned b = 0; b < width; ++b, ++position) {
            if (position / 8 >= out.size()) out.push_back(0);
            out[position / 8] |= static_cast<uint8_t>(((value >> b) & 1u) << (position % 8));
        }
    };
    put(lead, vornfilm::format::kFirstCodeBit);
    CodeWidths w;
    for (uint32_t code : codes) {
        put(code, w.width);
        w.Next();
    }
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

void MutateCodes(Random &random, std::vector<uint32_t> &codes) {
    const auto n = static_cast<uint32_t>(codes.size());
    const uint32_t i = random.Below(n + 1);
    // Codes that are defined at place i: literals, and the strings made so far.
    const uint32_t defined = i == 0 ? 256 : 256 + i;
    switch (random.Below(6)) {
    case 0:
        if (i < n) codes[i] = random.Below(defined);
        break;
    case 1: // the code that is defined by this very step
        if (i < n) codes[i] = i == 0 ? random.Below(256) : 255 + i + 1;
        break;
    case 2:
        codes.insert(codes.begin() + i, random.Below(defined));
        break;
    case 3:
        if (i < n) codes.erase(codes.begin() + i);
        break;
    case 4: // the end here
        codes.resize(i);
        codes.push_back(256);
        break;
    default: // past what is defined, or past what a code may be
        if (i < n) codes[i] = random.OneIn(2) ? defined + random.Below(4) : 32768 + random.Below(4);
        break;
    }
}

// The film body: its header words, or one frame's codes.
void MutateBody(Random &random, Bytes &body) {
    if (body.size() < 40) body.resize(40, 0);
    const uint32_t first = LoadLE32(&body[16]);
    std::vector<std::pair<size_t, size_t>> frames;
    for (size_t at = first; at < body.size() && body.size() - at >= 4 && frames.size() < 4096;) {
        const uint32_t length = LoadLE32(&body[at]);
        if (length < 4 || length > body.size() - at) break;
        frames.emplace_back(at, length);
        at += length;
    }
    const uint32_t op = random.Below(8);
    if (frames.empty() || op == 0) {
        static const size_t headerWords[] = {16, 20, 24, 36};
        MutateWord(random, body, headerWords[random.Below(4)]);
        return;
    }
    const auto [at, length] = frames[random.Below(static_cast<uint32_t>(frames.size()))];
    if (op == 1) {
        MutateWord(random, body, at);
        return;
    }
    if (op == 2) { // the frame twice
        const Bytes frame(body.begin() + static_cast<std::ptrdiff_t>(at),
                          body.begin() + static_cast<std::ptrdiff_t>(at + length));
        body.insert(body.begin() + static_cast<std::ptrdiff_t>(at + length), frame.begin(), frame.end());
        return;
    }
    const std::span<const uint8_t> stream(&body[at + 4], length - 4);
    std::vector<uint32_t> codes = ReadCodes(stream);
    uint32_t lead = 0;
    for (unsigned b = 0; b < 9 && b < stream.size() * 8; ++b)
        lead |= static_cast<uint32_t>((stream[b / 8] >> (b % 8)) & 1u) << b;
    for (uint32_t rounds = 1 + random.Below(4); rounds > 0; --rounds)
        MutateCodes(random, codes);
    Bytes frame(4);
    const Bytes packed = PackCodes(lead, codes);
    frame.insert(frame.end(), packed.begin(), packed.end());
    StoreLE32(frame.data(), static_cast<uint32_t>(frame.size()));
    body.erase(body.begin() + static_cast<std::ptrdiff_t>(at),
               body.begin() + static_cast<std::ptrdiff_t>(at + length));
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), frame.begin(), frame.end());
}

void MutateFilm(Random &random, Bytes &film) {
    Area area = ParseArea(film);
    const auto count = static_cast<uint32_t>(area.chunks.size());
    if (count == 0) {
        MutateBytes(film, film.size() + 64);
        return;
    }
    Chunk &chunk = area.chunks[random.Below(count)];
    switch (random.Below(10)) {
    case 0: // a chunk more, a copy of one there is
        area.chunks.insert(area.chunks.begin() + random.Below(count + 1), chunk);
        break;
    case 1:
        if (count > 1) area.chunks.erase(area.chunks.begin() + (&chunk - area.chunks.data()));
        break;
    case 2:
        chunk.tag = kTags[random.Below(std::size(kTags))];
        break;
    case 3:
        std::swap(chunk, area.chunks[random.Below(count)]);
        break;
    case 4:
        MutateBytes(chunk.data, chunk.data.size() + 64);
        break;
    default: // as what it is
        if (chunk.tag == Tag("SOUN"))
            MutateSoundArea(random, chunk.data);
        else if (chunk.tag == Tag("DIR1"))
            MutateEvents(random, chunk.data);
        else if (chunk.tag == Tag("ZOLF"))
            MutateBody(random, chunk.data);
        else if (chunk.tag == Tag("PALE") || chunk.tag == Tag("RATE"))
            MutateWord(random, chunk.data, 4 * random.Below(chunk.tag == Tag("PALE") ? 7 : 3));
        else
            MutateBytes(chunk.data, chunk.data.size() + 64);
        break;
    }
    film = BuildArea(area);
}

// ---- Target layouts ----

struct Pieces {
    Bytes head;                  // bytes before the sections
    std::vector<Bytes> sections; // length-prefixed
    Bytes rest;                  // control bytes
};

constexpr int kLayout = VORNFILM_FUZZ_LAYOUT;
constexpr size_t kSections = kLayout == 3 ? 2 : kLayout == 2 ? 1 : 0;

Pieces Split(std::span<const uint8_t> data) {
    Pieces pieces;
    if (kLayout == 1) {
        pieces.sections.emplace_back(data.begin(), data.end());
        return pieces;
    }
    InputReader reader(data);
    pieces.head = {reader.U8(), reader.U8()};
    for (size_t i = 0; i < kSections; ++i) {
        const std::span<const uint8_t> section = reader.Section();
        pieces.sections.emplace_back(section.begin(), section.end());
    }
    pieces.rest.assign(reader.Rest().begin(), reader.Rest().end());
    return pieces;
}

Bytes Join(const Pieces &pieces) {
    if (kLayout == 1) return pieces.sections[0];
    Bytes out = pieces.head;
    for (const Bytes &section : pieces.sections)
        AppendSection(out, section);
    out.insert(out.end(), pieces.rest.begin(), pieces.rest.end());
    return out;
}

void MutatePiece(Random &random, Pieces &pieces) {
    if (kLayout == 1) {
        MutateFilm(random, pieces.sections[0]);
        return;
    }
    switch (random.Below(kSections + 2)) {
    case 0:
        MutateBytes(pieces.head, 2);
        pieces.head.resize(2, 0);
        break;
    case 1:
        MutateBytes(pieces.rest, pieces.rest.size() + 32);
        break;
    case 2:
        MutateSoundArea(random, pieces.sections[0]);
        break;
    default:
        MutateEvents(random, pieces.sections[1]);
        break;
    }
}

size_t Emit(const Bytes &out, uint8_t *data, size_t maxSize) {
    if (out.size() > maxSize || out.empty()) return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed) {
    Random random(seed);
    // A quarter of the time, plain bytes: what the structure does not see.
    if (random.OneIn(4)) return LLVMFuzzerMutate(data, size, maxSize);
    Pieces pieces = Split({data, size});
    for (uint32_t rounds = 1 + random.Below(3); rounds > 0; --rounds)
        MutatePiece(random, pieces);
    const size_t made = Emit(Join(pieces), data, maxSize);
    return made != 0 ? made : LLVMFuzzerMutate(data, size, maxSize);
}

// Splices a chunk of the second input into the first: a film's chunk, or a
// sound area's table.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t *data1, size_t size1, const uint8_t *data2,
                                            size_t size2, uint8_t *out, size_t maxOutSize, unsigned seed) {
    Random random(seed);
    Pieces first = Split({data1, size1});
    const Pieces second = Split({data2, size2});
    Bytes &into = first.sections.empty() ? first.rest : first.sections[0];
    const Bytes &from = second.sections.empty() ? second.rest : second.sections[0];
    Area a = ParseArea(into);
    const Area b = ParseArea(from);
    if (b.chunks.empty()) return 0;
    const Chunk &chunk = b.chunks[random.Below(static_cast<uint32_t>(b.chunks.size()))];
    const auto count = static_cast<uint32_t>(a.chunks.size());
    if (count && random.OneIn(2))
        a.chunks[random.Below(count)] = chunk;
    else
        a.chunks.insert(a.chunks.begin() + random.Below(count + 1), chunk);
    into = BuildArea(a);
    return Emit(Join(first), out, maxOutSize);
}
