// Fuzz target: one frame's code stream, decoded into bitmaps of a geometry
// and depth that the input chooses.
//
// Input: geometry bytes (below), then the code stream. The target builds a
// minimal film around the stream ("PALE" with the chosen depth and shifts,
// "ZOLF" with the chosen source size and the stream as frames 0 and 1, the
// second with other values in the stream bits 0-8 that are never read) and
// plays it through the public interface. Checks: the film loads exactly
// when the depth and size allow; the bitmap has the film's geometry;
// decoding the same stream again gives the same picture, whatever the
// stream; and for a stream that keeps the rules, every row equals a plain
// decode (support/lzw_model.hpp) while the bytes between a row's end and the
// next row stay as they were.
#include <cstdint>
#include <cstring>
#include <vector>

#include <vornfilm/vornfilm.h>

#include "support/alloc_fail.hpp"
#include "support/exact_copy.hpp"
#include "support/film_model.hpp"
#include "support/fuzz_check.hpp"
#include "support/input.hpp"
#include "support/lzw_model.hpp"

using namespace vornfilm::fuzz;

namespace {

constexpr uint64_t kLargestBitmap = 4u << 20;

void Put(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t> &out, const char (&tag)[5], const std::vector<uint8_t> &data) {
    out.insert(out.end(), tag, tag + 4);
    Put(out, static_cast<uint32_t>(data.size() + 8));
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

struct Geometry {
    uint32_t bppLog2, paletteFlags, xShiftSub, xShiftAdd, yShift, bodyFlags, unreadBits, allocationFailure;
    int32_t sourceWidth, sourceHeight;
};

Geometry ReadGeometry(InputReader &in) {
    static const uint32_t kDepths[] = {0, 2, 3, 4, 5};
    Geometry g{};
    const uint8_t depth = in.U8();
    g.bppLog2 = (depth & 0x80u) ? depth & 0x3Fu : kDepths[depth % 5];
    g.paletteFlags = in.U8();
    // The x shift is bppLog2 + xShiftAdd - xShiftSub: from -3 to 3 here.
    const uint8_t shifts = in.U8();
    g.xShiftSub = (g.bppLog2 <= 5 ? g.bppLog2 : 0) + (shifts & 3u);
    g.xShiftAdd = (shifts >> 2) & 3u;
    g.yShift = (shifts >> 4) & 3u;
    const uint8_t size = in.U8();
    if (size & 0x80u) { // any size at all
        g.sourceWidth = in.I32();
        g.sourceHeight = in.I32();
    } else {
        g.sourceWidth = static_cast<int32_t>(in.U16() % 2048);
        g.sourceHeight = static_cast<int32_t>(in.U16() % 512);
    }
    g.bodyFlags = in.U8();
    g.unreadBits = in.U16() & 0x1FFu;
    g.allocationFailure = in.U8();
    return g;
}

std::vector<uint8_t> BuildFilm(const Geometry &g, std::span<const uint8_t> stream) {
    std::vector<uint8_t> pale;
    for (uint32_t word : {0u, 1u, g.paletteFlags, g.bppLog2, g.xShiftSub, g.xShiftAdd, g.yShift})
        Put(pale, word);
    for (uint32_t i = 0; i < 256; ++i)
        Put(pale, i * 0x01030500u);
    std::vector<uint8_t> body(16, 0);
    Put(body, 40);
    Put(body, static_cast<uint32_t>(g.sourceWidth));
    Put(body, static_cast<uint32_t>(g.sourceHeight));
    Put(body, 0);
    Put(body, 0);
    Put(body, g.bodyFlags);
    for (int copy = 0; copy < 2; ++copy) {
        const size_t start = body.size();
        Put(body, static_cast<uint32_t>(4 + stream.size()));
        body.insert(body.end(), stream.begin(), stream.end());
        if (copy == 1 && stream.size() >= 2) { // stream bits 0-8 are never read
            body[start + 4] = static_cast<uint8_t>(g.unreadBits);
            body[start + 5] = static_cast<uint8_t>((body[start + 5] & 0xFEu) | (g.unreadBits >> 8));
        }
    }
    Put(body, 0);
    std::vector<uint8_t> film;
    PutChunk(film, "PALE", pale);
    PutChunk(film, "ZOLF", body);
    return film;
}

std::vector<uint8_t> Snapshot(const VornDIB &dib, uint64_t bytes) {
    return {dib.pixels, dib.pixels + bytes};
}

// Requests outside the film return it undecoded; then the film goes.
int Finish(VornFilm &film) {
    const int32_t before = film.decodedFrame;
    if (film.frameCount >= 0) {
        FUZZ_CHECK(VornFilm_GetDIB(&film, film.frameCount) == &film.bitmap && film.decodedFrame == before,
                   "a request past the last frame decoded");
        FUZZ_CHECK(VornFilm_GetDIB(&film, -2) == &film.bitmap && film.decodedFrame == before,
                   "a request for frame -2 decoded");
    }
    StopFailingAllocations();
    VornFilm_Discard(&film);
    if (film.body != nullptr) GlobalFree(film.body);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 18)) return 0;
    InputReader in({data, size});
    const Geometry g = ReadGeometry(in);
    const std::span<const uint8_t> stream = in.Rest();
    const std::vector<uint8_t> bytes = BuildFilm(g, stream);
    const FilmModel model = ModelFilm(bytes);
    const ExactCopy file(bytes);

    VornFilm film;
    VornFilm_Init(&film);
    FailAllocation(g.allocationFailure < 16 ? g.allocationFailure : 0, false);
    VornFilm_Create2(&film, file.data(), file.size32());
    if (AllocationsRefused() == 0) {
        if (model.broken.empty()) {
            FUZZ_CHECK(film.frameCount == 2 || !model.mayRefuse.empty(),
                       "a film of depth %d and %d x %d loaded %d frames", model.bitsPerPixel,
                       model.frameWidth, model.frameHeight, film.frameCount);
        } else {
            FUZZ_CHECK(film.frameCount == 0, "a film with %s loaded %d frames", model.broken.c_str(),
                       film.frameCount);
        }
    }

    if (film.frameCount == 2 && model.bitmapBytes <= kLargestBitmap) {
        VornFilm_GetDIB(&film, 0);
        const bool clean = AllocationsRefused() == 0;
        if (clean) FUZZ_CHECK(film.decodedFrame == 0 && film.bitmap.pixels != nullptr, "frame 0 not decoded");
        if (film.bitmap.pixels != nullptr && film.bitmap.header != nullptr) {
            const BITMAPINFOHEADER &header = *film.bitmap.header;
            const int32_t rows = film.frameHeight;
            FUZZ_CHECK(header.biBitCount == film.bitsPerPixel, "bitmap depth %u for a film of %d",
                       header.biBitCount, film.bitsPerPixel);
            FUZZ_CHECK(header.biWidth == (film.frameWidth == 0 ? 1 : film.frameWidth),
                       "bitmap width %d for frames of %d", header.biWidth, film.frameWidth);
            const int64_t wantRows = rows == 0 ? 1 : (rows < 0 ? -int64_t{rows} : rows);
            FUZZ_CHECK(header.biHeight == wantRows, "bitmap of %d rows for frames of %d", header.biHeight,
                       rows);
            const uint64_t stride =
                (uint64_t{header.biBitCount} * static_cast<uint32_t>(header.biWidth) + 31) / 32 * 4;
            const uint64_t imageBytes = stride * static_cast<uint64_t>(wantRows);
            FUZZ_CHECK(imageBytes == model.bitmapBytes, "bitmap of %llu bytes, the film needs %llu",
                       static_cast<unsigned long long>(imageBytes),
                       static_cast<unsigned long long>(model.bitmapBytes));
            const std::vector<uint8_t> first = Snapshot(film.bitmap, imageBytes);

            // The same stream again, with other unread bits: the same picture.
            VornFilm_GetDIB(&film, 1);
            if (clean && AllocationsRefused() == 0) {
                FUZZ_CHECK(film.decodedFrame == 1, "frame 1 not decoded");
                FUZZ_CHECK(std::memcmp(first.data(), film.bitmap.pixels, imageBytes) == 0,
                           "the same stream decoded twice gives two pictures");
            }

            // Every stream decodes as the plain decode says: up to its end code or
            // its first fault, the sequence's last bytes at the frame's end, the
            // bytes it does not reach and the row ends untouched.
            const uint64_t rowBytes =
                (uint64_t{header.biBitCount} * static_cast<uint32_t>(header.biWidth) + 7) / 8;
            if (rows >= 0 && clean && AllocationsRefused() == 0) {
                const auto frameRows = static_cast<uint64_t>(rows);
                const StreamDecode decode = DecodeStreamModel(stream, rowBytes * frameRows);
                const uint32_t mask = header.biBitCount >= 32 ? 0xFFFFFFFFu : (1u << header.biBitCount) - 1u;
                VornDIB_Clear(&film.bitmap, 0xA5A5A5A5u & mask);
                const std::vector<uint8_t> expected =
                    ExpectedRows(Snapshot(film.bitmap, imageBytes), stride, rowBytes, frameRows, decode,
                                 film.bitsPerPixel);
                VornFilm_GetDIB(&film, 0);
                if (AllocationsRefused() != 0) return Finish(film); // this decode's table was refused
                FUZZ_CHECK(film.decodedFrame == 0, "frame 0 not decoded again");
                for (int64_t m = 0; m < wantRows; ++m) {
                    const uint64_t at = static_cast<uint64_t>(m) * stride;
                    FUZZ_CHECK(
                        std::memcmp(expected.data() + at, film.bitmap.pixels + at, stride) == 0,
                        "memory row %lld of %lld (row bytes %llu, stride %llu, depth %d; sequence of %llu "
                        "bytes, %s) differs from a plain decode",
                        static_cast<long long>(m), static_cast<long long>(wantRows),
                        static_cast<unsigned long long>(rowBytes), static_cast<unsigned long long>(stride),
                        film.bitsPerPixel, static_cast<unsigned long long>(decode.length),
                        decode.clean ? "ended by its end code" : "stopped at a fault");
                }
            }
        }
    }
    return Finish(film);
}
