// The chunk container through the exported Chunk_ operations.
#include <vornfilm/vornfilm.h>

#include "support/film_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using filmtest::HeapBytes;

// The first character lands in the lowest byte: in "RATE" the R (0x52) ends the word 0x45544152.
// Going through uint8_t keeps a negative char from spreading its sign bits over the higher bytes.
// The text must hold at least four characters.
uint32_t Tag(const char *text) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Appends a chunk whose length word says `length` and whose data and pad are
// `stored` bytes of `fill`.
void Put(std::vector<uint8_t> &area, const char *tag, uint32_t length, size_t stored, uint8_t fill) {
    for (int i = 0; i < 4; ++i)
        area.push_back(uint8_t(tag[i]));
    // The length is stored low byte first and counts the 8 header bytes as well as the data. It is
    // never compared with `stored`, which lets the tests build chunks that lie about their size.
    for (int i = 0; i < 4; ++i)
        area.push_back(uint8_t(length >> (8 * i)));
    area.insert(area.end(), stored, fill);
}

// Holds an offset instead of an address, so that a walk can be compared with values worked out by
// hand.
struct Delivered {
    uint32_t tag;
    size_t dataOffset;
    uint32_t size;
    bool operator==(const Delivered &) const = default;
};

// The cursor starts at the area itself, and each successful call leaves it on the data of the
// chunk delivered, from where the next call goes on. `size` may be less than the real area, to
// show the walk a shortened one.
std::vector<Delivered> Walk(HeapBytes &area, uint32_t size) {
    std::vector<Delivered> out;
    const uint8_t *cursor = area.data();
    uint32_t tag = 0, chunkSize = 0;
    while (Chunk_Enum(area.data(), size, &tag, &cursor, &chunkSize) == 1)
        out.push_back({tag, size_t(cursor - area.data()), chunkSize});
    return out;
}

TEST(Chunk, TagIsTheLittleEndianWordOfItsCharacters) {
    EXPECT_EQ(Tag("RATE"), 0x45544152u);
    EXPECT_EQ(Tag("SOUN"), 0x4E554F53u);
    EXPECT_EQ(Tag("WAV1"), 0x31564157u);
}

TEST(Chunk, EmptyAreaHoldsNoChunk) {
    uint8_t byte = 0;
    const uint8_t *data = &byte;
    // 77 and the address of `byte` are markers: a failed search must leave both out-parameters as
    // they were.
    uint32_t size = 77, tag = 0;
    EXPECT_EQ(Chunk_Find(&byte, 0, Tag("RATE"), &data, &size), 0);
    EXPECT_EQ(data, &byte);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(Chunk_Enum(&byte, 0, &tag, &data, &size), 0);
    EXPECT_EQ(Chunk_Copy(&byte, 0, Tag("RATE")), nullptr);
}

TEST(Chunk, PaddingAndTheEndOfTheWalk) {
    // "AAAA" of length 10 (2 data bytes, 2 pad), then "BBBB" of length 8 at 12.
    std::vector<uint8_t> bytes;
    Put(bytes, "AAAA", 10, 4, 0xEE);
    Put(bytes, "BBBB", 8, 0, 0);
    HeapBytes area(bytes);
    ASSERT_EQ(area.size(), 20u);
    // Length 10 rounds up to 12, where the second header starts; its data address is 12 + 8 = 20,
    // the very end of the area, with size 0.
    const std::vector<Delivered> both = {{Tag("AAAA"), 8, 2}, {Tag("BBBB"), 20, 0}};
    EXPECT_EQ(Walk(area, 20), both);
    EXPECT_EQ(Walk(area, 12), std::vector<Delivered>(both.begin(), both.begin() + 1));

    // After the end, further calls keep returning 0 and the cursor stays.
    const uint8_t *cursor = area.data();
    uint32_t tag = 0, size = 0;
    while (Chunk_Enum(area.data(), 20, &tag, &cursor, &size) == 1) {
    }
    EXPECT_EQ(cursor, area.data() + 20);
    tag = size = 0xA5A5A5A5u; // the end of the walk writes no out-parameter
    EXPECT_EQ(Chunk_Enum(area.data(), 20, &tag, &cursor, &size), 0);
    EXPECT_EQ(cursor, area.data() + 20);
    EXPECT_EQ(tag, 0xA5A5A5A5u);
    EXPECT_EQ(size, 0xA5A5A5A5u);
}

TEST(Chunk, LengthNineSkipsThreePadBytesWhateverTheyHold) {
    std::vector<uint8_t> bytes;
    Put(bytes, "ONE ", 9, 4, 0x5A); // data byte 0x5A, pad 5A 5A 5A
    Put(bytes, "TWO ", 12, 4, 0x11);
    HeapBytes area(bytes);
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(Chunk_Find(area.data(), uint32_t(area.size()), Tag("TWO "), &data, &size), 1);
    // Length 9 rounds up to 12, so the second chunk's data is at 12 + 8 = 20. Pad bytes that are
    // not zero show that they are skipped by count, not by content.
    EXPECT_EQ(data, area.data() + 20);
    EXPECT_EQ(size, 4u);
}

TEST(Chunk, FirstOfTwoWinsAndCaseMatters) {
    std::vector<uint8_t> bytes;
    Put(bytes, "wav1", 12, 4, 1);
    // The chunks start at 0, 12 and 24, so their data is at 8, 20 and 32. The fills 1, 2 and 3
    // tell which chunk a copy came from.
    Put(bytes, "WAV1", 12, 4, 2);
    Put(bytes, "WAV1", 16, 8, 3);
    HeapBytes area(bytes);
    const uint32_t size = uint32_t(area.size());
    const uint8_t *data = nullptr;
    uint32_t dataSize = 0;
    ASSERT_EQ(Chunk_Find(area.data(), size, Tag("WAV1"), &data, &dataSize), 1);
    EXPECT_EQ(data, area.data() + 20);
    EXPECT_EQ(dataSize, 4u);

    HGLOBAL copy = Chunk_Copy(area.data(), size, Tag("WAV1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GlobalSize(copy), 4u);
    const auto *copied = static_cast<const uint8_t *>(GlobalLock(copy));
    EXPECT_EQ(std::vector<uint8_t>(copied, copied + 4), std::vector<uint8_t>(4, 2));
    GlobalUnlock(copy);
    // GlobalFree returns null when it succeeds.
    EXPECT_EQ(GlobalFree(copy), nullptr);

    // Find and Enum agree; a found data address continues a walk.
    const std::vector<Delivered> all = Walk(area, size);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].dataOffset, size_t(data - area.data()));
    const uint8_t *cursor = data;
    uint32_t tag = 0;
    // The address that Chunk_Find gave for the second chunk serves as a cursor, so the next chunk
    // delivered is the third, with 16 - 8 = 8 data bytes.
    ASSERT_EQ(Chunk_Enum(area.data(), size, &tag, &cursor, &dataSize), 1);
    EXPECT_EQ(cursor, area.data() + all[2].dataOffset);
    EXPECT_EQ(dataSize, 8u);
}

TEST(Chunk, CopyOfAnEmptyChunkIsAZeroByteBlock) {
    std::vector<uint8_t> bytes;
    Put(bytes, "NONE", 8, 0, 0);
    HeapBytes area(bytes);
    HGLOBAL copy = Chunk_Copy(area.data(), 8, Tag("NONE"));
    // A block that is not null but has no bytes means the chunk was found empty; a missing tag
    // gives null, as the last check shows.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GlobalSize(copy), 0u);
    GlobalFree(copy);
    EXPECT_EQ(Chunk_Copy(area.data(), 8, Tag("XXXX")), nullptr);
}

TEST(Chunk, DamagedAreasEndTheScanAndDeliverTheChunksBefore) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        size_t delivered; // chunks before the damage
    };
    std::vector<uint8_t> good;
    Put(good, "GOOD", 12, 4, 0);
    // Works on a copy of `good`, so each case has its damage at offset 12, straight after one
    // sound chunk.
    auto after = [&](auto &&...damage) {
        std::vector<uint8_t> bytes = good;
        (damage(bytes), ...);
        return bytes;
    };
    // Lengths 0 and 7 are below the 8-byte header, and a length of 0 would never move a walk on.
    // 0xFFFFFFFF would also wrap to 0 if rounded up to a multiple of four in 32 bits.
    const Case cases[] = {
        {"length 0", after([](auto &b) { Put(b, "ZERO", 0, 8, 0); }), 1},
        {"length 7", after([](auto &b) { Put(b, "SEVN", 7, 8, 0); }), 1},
        {"length past the end", after([](auto &b) { Put(b, "LONG", 100, 8, 0); }), 1},
        {"length 0xFFFFFFFF", after([](auto &b) { Put(b, "HUGE", 0xFFFFFFFF, 8, 0); }), 1},
        {"header cut short", after([](auto &b) {
             // The tag and a single byte of the length word: five bytes where a header needs
             // eight.
             b.insert(b.end(), {'C', 'U', 'T', ' ', 20});
         }),
         1},
        {"four stray bytes", after([](auto &b) {
             b.insert(b.end(), {1, 2, 3, 4});
         }),
         1},
        {"last chunk's pad missing", after([](auto &b) { Put(b, "LAST", 9, 1, 0); }), 2},
        {"damaged first chunk", std::vector<uint8_t>{'B', 'A', 'D', '!', 3, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        HeapBytes area(c.bytes);
        const uint32_t size = uint32_t(area.size());
        EXPECT_EQ(Walk(area, size).size(), c.delivered) << c.name;
        const uint8_t *data = nullptr;
        uint32_t dataSize = 0;
        EXPECT_EQ(Chunk_Find(area.data(), size, Tag("GOOD"), &data, &dataSize), c.delivered > 0 ? 1 : 0)
            << c.name;
        for (const char *tag : {"ZERO", "SEVN", "LONG", "HUGE", "CUT ", "BAD!"})
            EXPECT_EQ(Chunk_Find(area.data(), size, Tag(tag), &data, &dataSize), 0) << c.name << " " << tag;
        // "LAST" has length 9 and exactly 9 bytes stored. The chunk itself fits, so it is
        // delivered although its rounded length of 12 runs past the end.
        EXPECT_EQ(Chunk_Find(area.data(), size, Tag("LAST"), &data, &dataSize), c.delivered == 2 ? 1 : 0);
    }
}

TEST(Chunk, ACursorOutsideTheAreaEndsTheWalk) {
    std::vector<uint8_t> bytes;
    Put(bytes, "ONE ", 12, 4, 0);
    Put(bytes, "TWO ", 12, 4, 0);
    HeapBytes area(bytes);
    uint32_t tag = 0, size = 0;
    // A data address has a whole header before it, so no chunk can have its data at offset 4.
    const uint8_t *before = area.data() + 4; // less than a header into the area
    EXPECT_EQ(Chunk_Enum(area.data(), 24, &tag, &before, &size), 0);
    // Over an area of only the first chunk, the second chunk's data lies outside.
    const uint8_t *past = area.data() + 20;
    // The size passed decides what is outside: offset 20 lies in the buffer but beyond the 12
    // bytes named here, and the cursor must stay unmoved.
    EXPECT_EQ(Chunk_Enum(area.data(), 12, &tag, &past, &size), 0);
    EXPECT_EQ(past, area.data() + 20);
}

} // namespace
