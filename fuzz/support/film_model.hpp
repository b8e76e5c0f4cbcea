// What the library must make of a film file, worked out plainly from the
// file's bytes: which chunks loading sees, whether the film breaks a
// requirement (and so must be refused), and the frame table it must build.
// Used by the film and checker targets as their oracle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chunk_model.hpp"
#include "input.hpp"

namespace vornfilm::fuzz {

struct ModelFrame {
    int32_t offset;
    int32_t length;
};

struct FilmModel {
    ModelWalk walk;
    std::span<const uint8_t> body, pale, rate, soun, dir1;
    bool hasBody = false, hasPale = false, hasRate = false, hasSoun = false, hasDir1 = false;
    // Empty when the film meets every requirement; otherwise why it must be
    // refused.
    std::string broken;
    // Why the library may refuse a film that meets the requirements: a
    // negative frame size, a frame shorter than its own length word, a frame
    // too large for one memory block. Empty when it must load.
    std::string mayRefuse;
    // Filled when `broken` is empty.
    std::vector<ModelFrame> frames;
    int32_t bitsPerPixel = 0;
    int32_t xShift = 0, yShift = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    uint64_t bitmapBytes = 0;           // stride x rows of the film's bitmap, in 64 bits (none: UINT64_MAX)
    bool drawable = true;               // false: a negative frame size, which no bitmap holds
    std::optional<int32_t> framePeriod; // when it is representable
};

inline std::span<const uint8_t> ChunkData(std::span<const uint8_t> area, const ModelChunk &chunk) {
    return area.subspan(chunk.headerOffset + 8, chunk.dataSize);
}

inline uint32_t WordAt(std::span<const uint8_t> data, size_t index) {
    return LoadLE32(data.data() + 4 * index);
}

inline FilmModel ModelFilm(std::span<const uint8_t> file) {
    FilmModel model;
    model.walk = WalkChunks(file);
    auto take = [&](const char(&name)[5], std::span<const uint8_t> &data, bool &present) {
        if (auto chunk = FindChunk(model.walk, Tag(name))) {
            data = ChunkData(file, *chunk);
            present = true;
        }
    };
    take("ZOLF", model.body, model.hasBody);
    take("PALE", model.pale, model.hasPale);
    take("RATE", model.rate, model.hasRate);
    take("SOUN", model.soun, model.hasSoun);
    take("DIR1", model.dir1, model.hasDir1);

    auto refuse = [&](const char *why) {
        model.broken = why;
        return model;
    };
    if (!model.hasBody) return refuse("no ZOLF chunk");
    if (!model.hasPale) return refuse("no PALE chunk");
    if (model.pale.size() < 28) return refuse("PALE data too short");
    const uint32_t bppLog2 = WordAt(model.pale, 3);
    if (bppLog2 != 0 && bppLog2 != 2 && bppLog2 != 3 && bppLog2 != 4 && bppLog2 != 5)
        return refuse("bppLog2 outside 0, 2, 3, 4, 5");
    model.bitsPerPixel = 1 << bppLog2;
    const bool all256 = (WordAt(model.pale, 2) & 0x80u) != 0;
    const uint32_t colours = model.bitsPerPixel >= 8 ? 256u : (1u << model.bitsPerPixel);
    const uint32_t words = model.bitsPerPixel == 8 && !all256 ? 16u : colours;
    if (model.pale.size() < 28 + 4ull * words) return refuse("PALE data shorter than its palette");
    if (WordAt(model.pale, 0) >= colours || WordAt(model.pale, 1) >= colours)
        return refuse("palette entry index outside the palette");
    if (model.hasRate) {
        if (model.rate.size() < 8) return refuse("RATE data too short");
        if (WordAt(model.rate, 0) == 2 && model.rate.size() < 12) return refuse("RATE form 2 data too short");
    }
    if (model.body.size() < 40) return refuse("body shorter than its header");

    model.xShift = static_cast<int32_t>(bppLog2 + WordAt(model.pale, 5) - WordAt(model.pale, 4));
    model.yShift = static_cast<int32_t>(WordAt(model.pale, 6));
    model.frameWidth = static_cast<int32_t>(WordAt(model.body, 5)) >> (model.xShift & 31);
    model.frameHeight = static_cast<int32_t>(WordAt(model.body, 6)) >> (model.yShift & 31);
    const uint64_t width =
        model.frameWidth == 0
            ? 1
            : (model.frameWidth < 0 ? 0 - static_cast<int64_t>(model.frameWidth) : model.frameWidth);
    const uint64_t rows =
        model.frameHeight == 0
            ? 1
            : (model.frameHeight < 0 ? 0 - static_cast<int64_t>(model.frameHeight) : model.frameHeight);
    const uint64_t rowBits = static_cast<uint64_t>(model.bitsPerPixel) * width + 31;
    model.bitmapBytes = rowBits / 32 * 4 * rows;
    // A negative size loads as it is, with no bitmap, so its size is not checked.
    model.drawable = model.frameWidth >= 0 && model.frameHeight >= 0;
    if (!model.drawable) model.bitmapBytes = UINT64_MAX;
    if (model.drawable && (rowBits > UINT32_MAX || model.bitmapBytes > UINT32_MAX))
        return refuse("frame size overflows 32 bits");
    if (model.drawable && model.bitmapBytes > (uint64_t{1} << 31) - 1 - (40 + 4 * 256))
        model.mayRefuse = "frame too large for a block";
    if (model.drawable && rowBits > INT32_MAX) model.mayRefuse = "row bits overflow signed 32 bits";
    const auto doubles = [](int32_t shift, int32_t size) {
        return static_cast<uint32_t>(shift) > 1 &&
               (int64_t{size} * 2 > INT32_MAX || int64_t{size} * 2 < INT32_MIN);
    };
    if (doubles(model.xShift, model.frameWidth) || doubles(model.yShift, model.frameHeight))
        model.mayRefuse = "doubled display size overflows 32 bits";

    const uint64_t bodySize = model.body.size();
    uint64_t offset = WordAt(model.body, 4);
    for (;;) {
        if (offset + 4 > bodySize) return refuse("frame chain leaves the body");
        const auto length = static_cast<int32_t>(LoadLE32(model.body.data() + offset));
        if (length == 0) break;
        if (length < 0) return refuse("negative frame length");
        if (length < 4) model.mayRefuse = "frame shorter than its length word";
        model.frames.push_back({static_cast<int32_t>(offset), length});
        offset += static_cast<uint64_t>(length);
    }

    if (!model.hasRate) {
        model.framePeriod = 125;
    } else {
        const uint32_t form = WordAt(model.rate, 0), value = WordAt(model.rate, 1);
        double period = 125;
        if (form == 0) period = static_cast<int32_t>(value * 10u);
        if (form == 1) period = value == 0 ? 0.0 : 1000.0 / value;
        if (form == 2) {
            const uint32_t divisor = WordAt(model.rate, 2);
            period = divisor == 0 ? 0.0 : (static_cast<double>(value) / divisor) * 1000.0;
        }
        if (period >= -2147483648.0 && period < 2147483648.0)
            model.framePeriod = static_cast<int32_t>(period);
    }
    return model;
}

} // namespace vornfilm::fuzz
