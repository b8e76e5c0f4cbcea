// The frame decoder's units, each on its own: the code reader, the reference
// table builder (pass 1) and the row writers (pass 2), then the library's
// decoders as a whole against the reference and a naive decoder.
#include "film/bit_reader.hpp"
#include "film/code_expander.hpp"
#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"
#include "film/row_writer.hpp"
#include "support/film_test_support.hpp"
#include "support/reference_decoder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vornfilm::detail;
using filmtest::HeapBytes;
using filmtest::PackFrame;

// The worked example: an 8-bit frame 4 x 2, top row 5 5 5 5, bottom row
// 5 5 5 9. Codes 5, 257, 258, 5, 9, 256, all 9 bits:
//   word 0 = 0x14040A00: bits 9-17 = 5, 18-26 = 257, 27-31 = low five bits of 258
//   word 1 = 0x40012058: bits 0-3 = high four bits of 258, 4-12 = 5, 13-21 = 9, 22-30 = 256
const std::vector<uint8_t> kWorkedExample = {0x0C, 0x00, 0x00, 0x00, 0x00, 0x0A,
                                             0x04, 0x14, 0x58, 0x20, 0x01, 0x40};

std::vector<uint32_t> Table(size_t entries) {
    return std::vector<uint32_t>(entries, 0xDEADBEEF);
}

// A table of the size the decoder gets for a compressed frame of this length.
std::vector<uint32_t> TableFor(size_t frameLength) {
    return Table(static_cast<size_t>(CodeTableBytes(static_cast<int32_t>(frameLength)) / 4));
}

// ---- the code reader ----

TEST(CodeBitReader, ReadsCodesLowestBitFirstAcrossWords) {
    const HeapBytes stream = filmtest::StreamOf(kWorkedExample);
    CodeBitReader reader(stream.span().data(), stream.size(), kFirstCodeBit);
    for (uint32_t want : {5u, 257u, 258u, 5u, 9u, 256u})
        EXPECT_EQ(reader.Read(9), want);
    EXPECT_FALSE(reader.overrun());
    EXPECT_EQ(reader.position(), 9u + 6 * 9);
}

TEST(CodeBitReader, WidthsUpTo32AtEveryBitOffset) {
    // A stream of 0xA5 0x3C ... and the value of every (offset, width) window
    // computed bit by bit.
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 0x3C));
    const HeapBytes stream(bytes);
    for (unsigned width : {1u, 9u, 15u, 16u, 17u, 31u, 32u}) {
        for (uint64_t start = 0; start + width <= bytes.size() * 8; start += 7) {
            CodeBitReader reader(stream.span().data(), stream.size(), start);
            uint32_t want = 0;
            for (unsigned b = 0; b < width; ++b)
                want |= static_cast<uint32_t>((bytes[size_t((start + b) / 8)] >> ((start + b) % 8)) & 1) << b;
            EXPECT_EQ(reader.Read(width), want) << "width " << width << " at bit " << start;
            EXPECT_FALSE(reader.overrun());
        }
    }
}

TEST(CodeBitReader, OverrunAtTheExactEndIsStickyAndReadsNothingPast) {
    // 6 bytes: not a whole number of words, so the last window is partial.
    const HeapBytes stream(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    CodeBitReader reader(stream.span().data(), stream.size(), 9);
    EXPECT_EQ(reader.Read(20), 0xFFFFFu); // bits 9-28
    EXPECT_EQ(reader.Read(19), 0x7FFFFu); // bits 29-47: up to the last bit
    EXPECT_FALSE(reader.overrun());
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_TRUE(reader.overrun());
    EXPECT_EQ(reader.position(), 48u);
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_TRUE(reader.overrun());

    CodeBitReader empty(nullptr, 0, 9);
    EXPECT_EQ(empty.Read(9), 0u);
    EXPECT_TRUE(empty.overrun());
}

// ---- pass 1: the table builder ----

TEST(CodeTableBytes, RoomForEveryNineBitCode) {
    struct Case {
        int32_t frameLength;
        int64_t want;
    };
    const Case cases[] = {
        {-5, 4 * 257},           {0, 4 * 257},
        {1, 4 * (257 + 512)},    {576, 4 * (257 + 512)},
        {577, 4 * (257 + 1024)}, {INT32_MAX, 4 * (257 + 512 * ((int64_t{INT32_MAX} + 575) / 576))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeTableBytes(c.frameLength), c.want) << c.frameLength;
    // Enough entries for the codes a frame can hold, the end code and the
    // closing entry, for every length up to a few table steps.
    for (int32_t length = 4; length < 3000; ++length) {
        const int64_t codes = std::max<int64_t>(0, (int64_t(length - 4) * 8 - 9) / 9);
        EXPECT_GE(CodeTableBytes(length) / 4, 256 + codes + 2) << length;
    }
}

TEST(BuildCodeTable, WorkedExampleTable) {
    const HeapBytes stream = filmtest::StreamOf(kWorkedExample);
    std::vector<uint32_t> table = TableFor(12);
    const CodeTableResult result = BuildCodeTable(stream.span(), table);
    EXPECT_EQ(result.fault, StreamFault::None);
    EXPECT_EQ(result.codeCount, 5u);
    const uint32_t want[] = {256u << 16 | 5, 5u << 16 | 5, 257u << 16 | 5,
                             258u << 16 | 5, 5u << 16 | 9, 9u << 16};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(table[256 + i], want[i]) << "entry " << 256 + i;
    for (uint32_t c = 0; c < 256; ++c)
        ASSERT_EQ(table[c], 256u << 16 | c);
    EXPECT_EQ(table[262], 0xDEADBEEFu); // nothing written past the closing entry
}

TEST(BuildCodeTable, FaultsStopAtTheFaultyCode) {
    std::vector<uint32_t> literals(32512, 1); // codes 1 .. 32512, all defined
    std::vector<uint32_t> tooLarge = literals;
    tooLarge.push_back(32768); // the 32513th code is 16 bits wide: 32768 fits, but no prefix can hold it
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
        StreamFault fault;
        uint32_t codeCount;
    };
    std::vector<uint8_t> noEnd = PackFrame({5, 257, 6});
    const Case cases[] = {
        {"end code", PackFrame({7, 257, 256}), StreamFault::None, 2},
        {"first code is the end", PackFrame({256}), StreamFault::None, 0},
        // The zero fill up to the word's end reads as three more codes of 0.
        {"no end code", noEnd, StreamFault::NoEndCode, 6},
        {"first code 257", PackFrame({257, 256}), StreamFault::UndefinedCode, 0},
        {"code above the one being defined", PackFrame({5, 6, 259, 256}), StreamFault::UndefinedCode, 2},
        {"code of 32768", PackFrame(tooLarge), StreamFault::CodeTooLarge, 32512},
    };
    for (const Case &c : cases) {
        const HeapBytes stream(std::span(c.frame).subspan(4));
        std::vector<uint32_t> table = TableFor(c.frame.size());
        const CodeTableResult result = BuildCodeTable(stream.span(), table);
        EXPECT_EQ(result.fault, c.fault) << c.name;
        EXPECT_EQ(result.codeCount, c.codeCount) << c.name;
        // The closing entry follows the codes that stand.
        EXPECT_EQ(table[256 + result.codeCount] & 0xFFFF, 0u) << c.name;
        // The fast pass stops at the same code for the same reason.
        std::vector<uint8_t> out(40000 + kExpandSlack);
        const ExpandResult expanded = ExpandCodeStream(stream.span(), table, out, 40000);
        EXPECT_TRUE(expanded.fits) << c.name;
        EXPECT_EQ(expanded.fault, c.fault) << c.name;
        EXPECT_EQ(expanded.codeCount, c.codeCount) << c.name;
    }
}

TEST(BuildCodeTable, TableFullWhenTheTableIsTooSmall) {
    const std::vector<uint8_t> frame = PackFrame({1, 2, 3, 4, 5, 256});
    const HeapBytes stream = filmtest::StreamOf(frame);
    std::vector<uint32_t> table = Table(260); // entries for codes 1-3 and a closing entry
    const CodeTableResult result = BuildCodeTable(stream.span(), table);
    EXPECT_EQ(result.fault, StreamFault::TableFull);
    EXPECT_EQ(result.codeCount, 3u);
    EXPECT_EQ(table[259], 3u << 16);
    std::vector<uint32_t> tiny = Table(200);
    EXPECT_EQ(BuildCodeTable(stream.span(), tiny).fault, StreamFault::TableFull);
    std::vector<uint8_t> out(100);
    const ExpandResult expanded = ExpandCodeStream(stream.span(), table, out, 50);
    EXPECT_EQ(expanded.fault, StreamFault::TableFull);
    EXPECT_EQ(expanded.codeCount, 3u);
}

TEST(ExpandCodeStream, ReportsASequenceLongerThanTheRoom) {
    // 7 7 7 7 7 7: codes 7, 257, 258; the room ends inside the third string.
    const std::vector<uint8_t> frame = PackFrame({7, 257, 258, 256});
    const HeapBytes stream = filmtest::StreamOf(frame);
    std::vector<uint32_t> starts = TableFor(frame.size());
    for (size_t room : {0u, 1u, 3u, 5u}) {
        std::vector<uint8_t> out(room + kExpandSlack);
        EXPECT_FALSE(ExpandCodeStream(stream.span(), starts, out, room).fits) << room;
    }
    std::vector<uint8_t> out(6 + kExpandSlack);
    const ExpandResult exact = ExpandCodeStream(stream.span(), starts, out, 6);
    EXPECT_TRUE(exact.fits);
    EXPECT_EQ(exact.decodedLength, 6u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), std::vector<uint8_t>(6, 7));
    std::vector<uint8_t> tooSmall(6 + kExpandSlack - 1);
    EXPECT_FALSE(ExpandCodeStream(stream.span(), starts, tooSmall, 6).fits);
}

TEST(ExpandCodeStream, AgreesWithTheReferenceWhereverTheStreamEnds) {
    // 600 codes, past the widening at the 256th, cut after every byte: the
    // codes read in one load each must hand over to the bit reader near the
    // end without reading past it (exact-size copies) or losing a code.
    std::mt19937 random(27);
    const std::vector<uint32_t> codes = filmtest::RandomCodes(random, 600, 50);
    std::vector<uint32_t> ended = codes;
    ended.push_back(256);
    const std::vector<uint8_t> frame = PackFrame(ended);
    const std::vector<uint8_t> whole = filmtest::NaiveDecode(codes);
    for (size_t cut = 0; cut + 4 <= frame.size(); ++cut) {
        const HeapBytes stream(std::span<const uint8_t>(frame).subspan(4, cut));
        std::vector<uint32_t> table = TableFor(frame.size());
        const CodeTableResult reference = BuildCodeTable(stream.span(), table);
        std::vector<uint32_t> starts = TableFor(frame.size());
        std::vector<uint8_t> out(whole.size() + kExpandSlack);
        const ExpandResult expanded = ExpandCodeStream(stream.span(), starts, out, whole.size());
        ASSERT_TRUE(expanded.fits) << cut;
        ASSERT_EQ(expanded.fault, reference.fault) << cut;
        ASSERT_EQ(expanded.codeCount, reference.codeCount) << cut;
        const std::vector<uint8_t> want =
            filmtest::NaiveDecode({codes.begin(), codes.begin() + reference.codeCount});
        ASSERT_EQ(
            std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(expanded.decodedLength)),
            want)
            << cut;
    }
}

TEST(BuildCodeTable, WidthGrowsAfterThe256thCode) {
    // 256 codes of 9 bits, then the 257th at 10 bits: code 512 is only
    // readable at 10 bits, and is defined by then (the 257th code may be up to 512).
    std::vector<uint32_t> codes(256, 65);
    codes.push_back(512);
    codes.push_back(256);
    const std::vector<uint8_t> frame = PackFrame(codes);
    const HeapBytes stream = filmtest::StreamOf(frame);
    std::vector<uint32_t> table = TableFor(frame.size());
    const CodeTableResult result = BuildCodeTable(stream.span(), table);
    ASSERT_EQ(result.fault, StreamFault::None);
    EXPECT_EQ(result.codeCount, 257u);
    EXPECT_EQ(table[256 + 257] >> 16, 512u);
    std::vector<uint8_t> out(100000 + kExpandSlack);
    const ExpandResult expanded = ExpandCodeStream(stream.span(), table, out, 100000);
    EXPECT_EQ(expanded.fault, StreamFault::None);
    EXPECT_EQ(expanded.codeCount, 257u);
    const std::vector<uint8_t> want = filmtest::NaiveDecode({codes.begin(), codes.end() - 1});
    ASSERT_EQ(expanded.decodedLength, want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
}

TEST(BuildCodeTable, BitsZeroToEightAreNotRead) {
    for (uint32_t low : {0u, 0x1FFu, 0x155u}) {
        const std::vector<uint8_t> frame = PackFrame({5, 257, 258, 5, 9, 256}, low);
        const HeapBytes stream = filmtest::StreamOf(frame);
        std::vector<uint32_t> table = TableFor(12);
        const CodeTableResult result = BuildCodeTable(stream.span(), table);
        EXPECT_EQ(result.fault, StreamFault::None);
        EXPECT_EQ(table[258], 257u << 16 | 5) << low;
    }
}

// ---- pass 2: the row writers ----

// A bitmap of `rows` rows with a canary in every byte.
struct Canvas {
    std::vector<uint8_t> bytes;
    RowTarget target;
    Canvas(size_t rows, size_t rowBytes, size_t stride) : bytes(rows * stride + 8, 0xCC) {
        target = {bytes.data() + 4, stride, rowBytes, rows};
    }
};

TEST(RowWriters, WalkAHandBuiltTableAndPlaceAGivenSequence) {
    // The worked example's table, written out: entries 256-261.
    std::vector<uint32_t> table(262);
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = 256u << 16 | c;
    const uint32_t entries[] = {256u << 16 | 5, 5u << 16 | 5, 257u << 16 | 5,
                                258u << 16 | 5, 5u << 16 | 9, 9u << 16};
    std::copy(std::begin(entries), std::end(entries), table.begin() + 256);
    {
        Canvas canvas(2, 3, 4); // 6 of the 8 bytes fit: the first two are surplus
        WriteRowsByWalk(table, 5, canvas.target, ByteOrder::Same);
        EXPECT_EQ(std::vector<uint8_t>(canvas.target.At(0, 0), canvas.target.At(0, 0) + 3),
                  (std::vector<uint8_t>{5, 5, 5}));
        EXPECT_EQ(std::vector<uint8_t>(canvas.target.At(1, 0), canvas.target.At(1, 0) + 3),
                  (std::vector<uint8_t>{5, 5, 9}));
        EXPECT_EQ(canvas.target.At(0, 3)[0], 0xCC);
        EXPECT_EQ(canvas.target.At(1, 3)[0], 0xCC);
    }
    {
        // Seven bytes into a frame of nine (3 x 3, stride 4), nibbles swapped:
        // the first two bytes of the top row keep their canary.
        const std::vector<uint8_t> decoded = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
        Canvas canvas(3, 3, 4);
        PlaceDecodedRows(decoded, canvas.target, ByteOrder::SwapNibbles);
        std::vector<uint8_t> topFirst;
        for (size_t row = 0; row < 3; ++row)
            for (size_t column = 0; column < 4; ++column)
                topFirst.push_back(*canvas.target.At(row, column));
        const std::vector<uint8_t> want = {0xCC, 0xCC, 0x21, 0xCC, 0x43, 0x65,
                                           0x87, 0xCC, 0xA9, 0xCB, 0xED, 0xCC};
        EXPECT_EQ(topFirst, want);
        EXPECT_EQ(canvas.bytes.front(), 0xCC);
        EXPECT_EQ(canvas.bytes.back(), 0xCC);
    }
}

// The ways to decode a frame: DecodeFrame by the table walk (no scratch) or
// by expansion (with scratch), and the bounded pair as frame requests use
// them (expansion, then the prefix links when the sequence does not fit), or
// the prefix links alone.
enum class Writer { Walk, Expand, Bounded, Links };
constexpr Writer kWriters[] = {Writer::Walk, Writer::Expand, Writer::Bounded, Writer::Links};

const char *Name(Writer writer) {
    switch (writer) {
    case Writer::Walk:
        return " walked";
    case Writer::Expand:
        return " expanded";
    case Writer::Bounded:
        return " bounded";
    case Writer::Links:
        break;
    }
    return " by links";
}

DecodeOutcome Decode(std::span<const uint8_t> frame, Canvas &canvas, int bitsPerPixel, Writer writer) {
    const HeapBytes copy(frame);
    const auto frameLength = static_cast<int32_t>(frame.size());
    if (writer == Writer::Walk || writer == Writer::Expand) {
        std::vector<uint32_t> table = TableFor(frame.size());
        std::vector<uint8_t> scratch(writer == Writer::Expand ? ScratchBytes(canvas.target) : 0);
        return DecodeFrame(copy.span(), canvas.target, table, scratch, bitsPerPixel);
    }
    if (writer == Writer::Bounded) {
        std::vector<uint32_t> starts = Table(StartEntries(frameLength));
        std::vector<uint8_t> scratch(ScratchBytes(canvas.target));
        if (const auto outcome = DecodeByExpansion(copy.span(), canvas.target, starts, scratch, bitsPerPixel))
            return *outcome;
    }
    std::vector<uint32_t> links = Table(LinkEntries(frameLength)), lengths = Table(LinkEntries(frameLength));
    return DecodeByLinks(copy.span(), canvas.target, links, lengths, bitsPerPixel);
}

TEST(DecodeFrame, WorkedExampleByBothWriters) {
    struct Case {
        int bitsPerPixel;
        std::vector<uint8_t> bottom, top;
    };
    const Case cases[] = {
        {8, {0x05, 0x05, 0x05, 0x09}, {0x05, 0x05, 0x05, 0x05}},
        {4, {0x50, 0x50, 0x50, 0x90}, {0x50, 0x50, 0x50, 0x50}},
    };
    for (const Case &c : cases) {
        for (const Writer writer : kWriters) {
            Canvas canvas(2, 4, 4);
            const DecodeOutcome outcome = Decode(kWorkedExample, canvas, c.bitsPerPixel, writer);
            EXPECT_EQ(outcome.fault, StreamFault::None);
            EXPECT_EQ(outcome.walked, writer == Writer::Walk || writer == Writer::Links);
            const std::vector<uint8_t> bottom(canvas.target.bottomRow, canvas.target.bottomRow + 4);
            const std::vector<uint8_t> top(canvas.target.bottomRow + 4, canvas.target.bottomRow + 8);
            EXPECT_EQ(bottom, c.bottom) << c.bitsPerPixel << Name(writer);
            EXPECT_EQ(top, c.top) << c.bitsPerPixel << Name(writer);
            EXPECT_EQ(canvas.bytes[3], 0xCC);
            EXPECT_EQ(canvas.bytes[12], 0xCC);
        }
    }
}

TEST(DecodeFrame, ByteConversionByDepth) {
    struct Case {
        int bitsPerPixel;
        uint8_t decoded, stored;
    };
    const Case cases[] = {{1, 0x01, 0x80}, {1, 0x0F, 0xF0},  {1, 0xB4, 0x2D}, {4, 0x12, 0x21},
                          {8, 0x12, 0x12}, {16, 0x12, 0x12}, {32, 0x9A, 0x9A}};
    for (const Case &c : cases) {
        // Nine copies, so that the expansion converts a whole word of eight and one more.
        for (const Writer writer : kWriters) {
            Canvas canvas(1, 9, 12);
            Decode(PackFrame({c.decoded, 257, 258, 258, 256}), canvas, c.bitsPerPixel, writer);
            for (size_t i = 0; i < 9; ++i)
                EXPECT_EQ(canvas.target.bottomRow[i], c.stored) << c.bitsPerPixel;
        }
    }
}

TEST(DecodeFrame, SequenceLongerShorterOrFaultyAgainstTheFrame) {
    // 7 7 7 (codes 7, 257) then 1 2 3: six bytes.
    const std::vector<uint32_t> codes = {7, 257, 1, 2, 3, 256};
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
        size_t rows, rowBytes;
        std::vector<uint8_t> wantTopFirst; // 0xCC: not written
        StreamFault fault = StreamFault::None;
    };
    const Case cases[] = {
        {"exact", PackFrame(codes), 2, 3, {7, 7, 7, 1, 2, 3}},
        {"longer: surplus at the start ignored", PackFrame(codes), 2, 2, {7, 1, 2, 3}},
        {"shorter: the frame's first bytes keep their values",
         PackFrame(codes),
         3,
         3,
         {0xCC, 0xCC, 0xCC, 7, 7, 7, 1, 2, 3}},
        // The fill to the word's end reads as one more code of 0.
        {"no end code: the codes before the fault stand",
         PackFrame({7, 257, 1, 2, 3}),
         2,
         3,
         {7, 7, 1, 2, 3, 0},
         StreamFault::NoEndCode},
        {"undefined code: the codes before it stand",
         PackFrame({7, 257, 1, 2, 999, 3, 256}),
         2,
         3,
         {0xCC, 7, 7, 7, 1, 2},
         StreamFault::UndefinedCode},
        {"empty stream", std::vector<uint8_t>{4, 0, 0, 0}, 1, 2, {0xCC, 0xCC}, StreamFault::NoEndCode},
        {"no rows", PackFrame(codes), 0, 3, {}},
    };
    for (const Case &c : cases) {
        for (const Writer writer : kWriters) {
            Canvas canvas(c.rows, c.rowBytes, 4);
            const DecodeOutcome outcome = Decode(c.frame, canvas, 8, writer);
            EXPECT_EQ(outcome.fault, c.fault) << c.name << Name(writer);
            std::vector<uint8_t> topFirst;
            for (size_t row = 0; row < c.rows; ++row)
                for (size_t column = 0; column < c.rowBytes; ++column)
                    topFirst.push_back(*canvas.target.At(row, column));
            EXPECT_EQ(topFirst, c.wantTopFirst) << c.name << Name(writer);
            for (size_t row = 0; row < c.rows; ++row)
                for (size_t gap = c.rowBytes; gap < 4; ++gap)
                    EXPECT_EQ(canvas.target.At(row, 0)[gap], 0xCC);
            EXPECT_EQ(canvas.bytes.front(), 0xCC);
            EXPECT_EQ(canvas.bytes.back(), 0xCC);
        }
    }
}

TEST(DecodeFrame, BothWritersMatchANaiveDecoderOnRandomStreams) {
    std::mt19937 random(20261222);
    struct Shape {
        size_t rowBytes, stride;
    };
    const Shape shapes[] = {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {13, 16}, {64, 64}, {333, 336}};
    for (int round = 0; round < 60; ++round) {
        const size_t count = 1 + random() % (round < 50 ? 400 : 40000);
        std::vector<uint32_t> codes = filmtest::RandomCodes(random, count, round % 2 ? 80 : 30);
        const std::vector<uint8_t> sequence = filmtest::NaiveDecode(codes);
        codes.push_back(256);
        const std::vector<uint8_t> frame = PackFrame(codes);
        const Shape shape = shapes[round % std::size(shapes)];
        // Frames a bit shorter than, as long as and longer than the sequence.
        for (size_t rows : {sequence.size() / shape.rowBytes, sequence.size() / shape.rowBytes + 2}) {
            if (rows == 0) continue;
            const int bitsPerPixel = round % 3 == 0 ? 4 : round % 3 == 1 ? 1 : 8;
            Canvas walked(rows, shape.rowBytes, shape.stride);
            const DecodeOutcome byWalk = Decode(frame, walked, bitsPerPixel, Writer::Walk);
            for (const Writer writer : {Writer::Expand, Writer::Bounded, Writer::Links}) {
                Canvas other(rows, shape.rowBytes, shape.stride);
                const DecodeOutcome outcome = Decode(frame, other, bitsPerPixel, writer);
                ASSERT_EQ(walked.bytes, other.bytes) << "round " << round << " rows " << rows << Name(writer);
                ASSERT_EQ(outcome.codeCount, byWalk.codeCount) << "round " << round << Name(writer);
            }
            // Against the naive sequence: the frame's last bytes hold its last bytes.
            const size_t frameBytes = rows * shape.rowBytes;
            for (size_t i = 0; i < frameBytes; ++i) {
                const size_t fromEnd = frameBytes - 1 - i;
                const uint8_t stored = *walked.target.At(i / shape.rowBytes, i % shape.rowBytes);
                const uint8_t want = fromEnd < sequence.size()
                                         ? ConvertByte(sequence[sequence.size() - 1 - fromEnd],
                                                       ByteOrderForDepth(bitsPerPixel))
                                         : 0xCC;
                ASSERT_EQ(stored, want) << "round " << round << " byte " << i;
            }
        }
    }
}

} // namespace
