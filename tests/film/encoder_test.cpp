// The writer's LZW encoder, checked against the reference decoder.
#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"
#include "support/film_test_support.hpp"
#include "support/reference_decoder.hpp"
#include "writer/lzw_encoder.hpp"

#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vornfilm::detail;

// Recovers the codes from the table pass 1 builds: the upper 16 bits of entry 256 + k hold the
// k-th code. A fault is reported without stopping, so the codes before it are still returned.
std::vector<uint32_t> CodesOf(const std::vector<uint8_t> &frame) {
    const filmtest::HeapBytes stream = filmtest::StreamOf(frame);
    // CodeTableBytes takes the whole frame length, the four length bytes included, and answers in
    // bytes; a quarter of that is the entry count.
    std::vector<uint32_t> table(static_cast<size_t>(CodeTableBytes(int32_t(frame.size())) / 4));
    const CodeTableResult result = BuildCodeTable(stream.span(), table);
    EXPECT_EQ(result.fault, StreamFault::None);
    std::vector<uint32_t> codes;
    // Starts at 1 because entry 256 belongs to no code: in the worked example it holds 256 and 5,
    // and entry 257 holds the first code, 5. The end code is not counted, so it does not appear in
    // the list.
    for (uint32_t k = 1; k <= result.codeCount; ++k)
        codes.push_back(table[256 + k] >> 16);
    return codes;
}

// Decodes a frame into one row of exactly the sequence's length.
std::vector<uint8_t> DecodeAll(const std::vector<uint8_t> &frame, size_t length, bool expand) {
    const filmtest::HeapBytes copy(frame);
    // The extra last byte is a canary. It must still be 0xCC after decoding and is taken off
    // before the row is returned.
    std::vector<uint8_t> row(length + 1, 0xCC);
    // One row whose stride and width are both the sequence length, so there is neither surplus to
    // drop nor a row start left unwritten.
    const RowTarget target{row.data(), length, length, 1};
    std::vector<uint32_t> table(static_cast<size_t>(CodeTableBytes(int32_t(frame.size())) / 4));
    // The scratch size picks the path: with none DecodeFrame walks the table, with ScratchBytes it
    // expands. The check on outcome.walked makes sure the intended path ran.
    std::vector<uint8_t> scratch(expand ? ScratchBytes(target) : 0);
    const DecodeOutcome outcome = DecodeFrame(copy.span(), target, table, scratch, 8);
    EXPECT_EQ(outcome.fault, StreamFault::None);
    EXPECT_EQ(outcome.walked, !expand);
    EXPECT_EQ(row.back(), 0xCC);
    row.pop_back();
    return row;
}

// The eight bytes split as 5, 5 5, 5 5 5, 5, 9, giving codes 5, 257, 258, 5, 9 and the end code
// 256. The first word, 12, is the frame's length with that word included.
TEST(Encoder, WorkedExampleBytes) {
    const std::vector<uint8_t> sequence = {5, 5, 5, 5, 5, 5, 5, 9};
    const std::vector<uint8_t> want = {0x0C, 0x00, 0x00, 0x00, 0x00, 0x0A,
                                       0x04, 0x14, 0x58, 0x20, 0x01, 0x40};
    EXPECT_EQ(vornfilm::EncodeFrameStream(sequence), want);
}

// After the first 7, code 257 stands for the previous string plus its own first byte, 7 7, and is
// used while it is being defined. Ten equal bytes split as 1 + 2 + 3 + 4, hence four codes. An
// empty sequence gives the end code alone.
TEST(Encoder, UsesTheCodeBeingDefined) {
    EXPECT_EQ(CodesOf(vornfilm::EncodeFrameStream(std::vector<uint8_t>{7, 7, 7})),
              (std::vector<uint32_t>{7, 257}));
    EXPECT_EQ(CodesOf(vornfilm::EncodeFrameStream(std::vector<uint8_t>(10, 3))),
              (std::vector<uint32_t>{3, 257, 258, 259}));
    EXPECT_EQ(CodesOf(vornfilm::EncodeFrameStream(std::vector<uint8_t>{})), std::vector<uint32_t>{});
}

TEST(Encoder, RoundTripsThroughBothDecoderPaths) {
    std::mt19937 random(7);
    // Calls byteAt in index order and keeps the low eight bits. The noisy cases draw from the one
    // generator in turn, so reordering the cases or changing a size alters the data of those after
    // it.
    auto make = [&](size_t size, auto &&byteAt) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(byteAt(i));
        return bytes;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> sequence;
        bool mustPassWidth15; // long enough that codes grow past 15 bits
    };
    const Case cases[] = {
        {"one byte", {42}, false},
        {"flat", make(200000, [](size_t) { return 0x33; }), false},
        {"ramp", make(70000, [](size_t i) { return i * 7 / 5; }), false},
        {"repeating motif", make(90000, [](size_t i) { return "vornfilm!"[i % 9]; }), false},
        {"noise", make(120000, [&](size_t) { return random(); }), true},
        {"few colours, noisy", make(150000, [&](size_t) { return random() % 3; }), false},
        {"runs with noise", make(300000, [&](size_t i) { return (i / 97) % 5 == 0 ? random() : i / 1000; }),
         false},
    };
    for (const Case &c : cases) {
        // Leaves room for the length word, so that the appended stream starts at byte 4, where the
        // comparison with EncodeFrameStream's output starts too.
        std::vector<uint8_t> frame;
        frame.resize(4);
        const EncodeStats stats = AppendCodeStream(c.sequence, frame);
        EXPECT_EQ(frame.size() % 4, 0u) << c.name;
        if (c.mustPassWidth15) {
            EXPECT_GT(stats.lastWidth, 15u) << c.name;
        }
        const std::vector<uint8_t> encoded = vornfilm::EncodeFrameStream(c.sequence);
        EXPECT_EQ(std::vector<uint8_t>(encoded.begin() + 4, encoded.end()),
                  std::vector<uint8_t>(frame.begin() + 4, frame.end()));
        // The width may grow to 16 bits, but a table entry has no room for a prefix of 32768 or
        // more; BuildCodeTable answers such a code with CodeTooLarge.
        for (uint32_t code : CodesOf(encoded))
            ASSERT_LT(code, 32768u) << c.name;
        EXPECT_EQ(DecodeAll(encoded, c.sequence.size(), true), c.sequence) << c.name;
        EXPECT_EQ(DecodeAll(encoded, c.sequence.size(), false), c.sequence) << c.name;
    }
}

TEST(Encoder, FlatContentCompressesToAFewCodes) {
    // n equal bytes take about the square root of 2n codes.
    const std::vector<uint8_t> flat(100000, 1);
    // The k-th code covers k bytes, so 447 codes reach 447 * 448 / 2 = 100128 bytes while 446
    // reach only 99681. The limit of 460 leaves little slack above that.
    EXPECT_LT(CodesOf(vornfilm::EncodeFrameStream(flat)).size(), 460u);
}

TEST(Encoder, FilmFromCompressedFramesIsTheFilmFromPixels) {
    // Frames of 1, 4 and 8 bits (whose byte order the writer turns), one
    // shown again: the same file either way, each frame compressed once.
    struct Case {
        int bits;
        std::vector<vornfilm::FramePixels> pixels; // 5 x 2 pixels each
    };
    // Rows are packed to whole bytes without further padding: five pixels take 1, 3 or 5 bytes, so
    // two rows take 2, 6 or 10. The unused low bits of a row's last byte are zero.
    const std::vector<Case> cases = {
        {1, {{0x80, 0x40}, {0x08, 0xF0}}},
        {4, {{0x12, 0x34, 0x50, 0x67, 0x89, 0xA0}, {0xFE, 0xDC, 0xB0, 0x01, 0x23, 0x40}}},
        {8, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {9, 9, 9, 9, 9, 1, 1, 1, 1, 1}}},
    };
    for (const Case &c : cases) {
        vornfilm::FilmDescription film;
        film.width = 5, film.height = 2, film.bitsPerPixel = c.bits;
        // Repeats the pixels in the sequence that the order list below gives by index, so both
        // writer calls describe the same four frames.
        const std::vector<vornfilm::FramePixels> shown = {c.pixels[0], c.pixels[1], c.pixels[1], c.pixels[0]};
        std::vector<std::vector<uint8_t>> streams;
        for (const vornfilm::FramePixels &frame : c.pixels)
            streams.push_back(vornfilm::EncodeFilmFrame(film, frame));
        const std::vector<uint32_t> order = {0, 1, 1, 0};
        EXPECT_EQ(vornfilm::WriteFilmStreams(film, streams, order), vornfilm::WriteFilm(film, shown))
            << c.bits;
    }
}

TEST(Encoder, FilmFromCompressedFramesRefusesWhatIsNotOne) {
    vornfilm::FilmDescription film;
    film.width = 2, film.height = 1;
    const std::vector<uint8_t> good = vornfilm::EncodeFilmFrame(film, std::vector<uint8_t>{1, 2});
    // One byte short, so the length in its first word no longer matches the bytes present.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    // Indices count from zero: with a single stream, 1 is already past the end.
    const std::vector<uint32_t> first = {0}, past = {0, 1};
    struct Case {
        std::vector<std::vector<uint8_t>> streams;
        std::vector<uint32_t> order;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{good}, past, "frame 1 names compressed frame 1 of 1"},
        {{cut}, first, "compressed frame 0 does not hold its own length"},
        {{{1, 0}}, first, "compressed frame 0 does not hold its own length"},
    };
    for (const Case &c : cases) {
        // Caught by hand because the message matters as well as the type; it may hold more text
        // around the expected part.
        try {
            vornfilm::WriteFilmStreams(film, c.streams, c.order);
            ADD_FAILURE() << c.says;
        } catch (const vornfilm::WriterError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A 2 x 1 frame here takes exactly two bytes; a third is refused.
    EXPECT_THROW(vornfilm::EncodeFilmFrame(film, std::vector<uint8_t>{1, 2, 3}), vornfilm::WriterError);
}

} // namespace
