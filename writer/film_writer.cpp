// The film writer: a film description and its frames' pixels to a film file.
#include <vornfilm/writer.hpp>

#include "writer/byte_writer.hpp"
#include "writer/lzw_encoder.hpp"

#include <vornfilm/film_format.hpp>

#include <string>

namespace vornfilm {
namespace {

using namespace format;

// Turns the negative answer for an unknown depth into a WriterError, so code past this call can
// rely on a depth of 1, 4, 8, 16 or 32.
uint32_t DepthCode(int bitsPerPixel) {
    const int32_t code = DepthCodeFor(bitsPerPixel);
    if (code < 0)
        throw WriterError("bits per pixel must be 1, 4, 8, 16 or 32, not " + std::to_string(bitsPerPixel));
    return static_cast<uint32_t>(code);
}

uint32_t ColourCount(int bitsPerPixel) {
    return PaletteColourCount(DepthCode(bitsPerPixel));
}

// Spreads the levels evenly from 0 to 255: 2 entries give 0 and 255, 16 entries go up in steps of
// 17. count must be at least 2 because of the division by count - 1.
std::vector<uint32_t> GreyRamp(uint32_t count) {
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t level = i * 255 / (count - 1);
        words[i] = level << 24 | level << 16 | level << 8;
    }
    return words;
}

// "PALE": the two entry indices, the flags, the depth code, the shift terms
// and the palette words. xShift = bppLog2 + xShiftAdd - xShiftSub, so the
// depth code goes in as xShiftSub and the shift as xShiftAdd.
std::vector<uint8_t> PaletteData(const FilmDescription &film) {
    const uint32_t depthCode = DepthCode(film.bitsPerPixel);
    const uint32_t colours = ColourCount(film.bitsPerPixel);
    std::vector<uint32_t> words = film.palette.empty() ? GreyRamp(colours) : film.palette;
    // An 8-bit film may carry 16 words instead of the full palette; the flag word then stays 0,
    // which is how the two forms are told apart in the file.
    const bool baseColours = film.bitsPerPixel == 8 && words.size() == 16;
    if (words.size() != colours && !baseColours)
        throw WriterError("a palette of " + std::to_string(words.size()) + " words does not suit " +
                          std::to_string(film.bitsPerPixel) + " bits per pixel");
    if (film.entryIndex0 >= colours || film.entryIndex1 >= colours)
        throw WriterError("palette entry index outside the palette");
    const uint32_t flags = film.bitsPerPixel == 8 && !baseColours ? kPaleAllColours : 0;
    std::vector<uint8_t> data;
    // The shifts are cast without a check because both ways of writing a film call BodyHeader
    // first, and SourceSize there rejects values outside 0 to 30.
    for (uint32_t word : {film.entryIndex0, film.entryIndex1, flags, depthCode, depthCode,
                          static_cast<uint32_t>(film.xShift), static_cast<uint32_t>(film.yShift)})
        detail::PutLE32(data, word);
    for (uint32_t word : words)
        detail::PutLE32(data, word);
    return data;
}

std::vector<uint8_t> RateData(const FrameRate &rate) {
    std::vector<uint8_t> data;
    detail::PutLE32(data, static_cast<uint32_t>(rate.form));
    detail::PutLE32(data, rate.value);
    // The divisor is written for a ratio alone, so the data is 12 bytes in that form and 8
    // otherwise.
    if (rate.form == RateForm::Ratio) detail::PutLE32(data, rate.divisor);
    return data;
}

// Film byte order from bitmap byte order: at 1 and 4 bits the film keeps the
// leftmost pixel in the lowest bits of a byte.
uint8_t ToFilmOrder(uint8_t byte, int bitsPerPixel) {
    // Swaps the two pixels in the byte: 0x12 becomes 0x21.
    if (bitsPerPixel == 4) return static_cast<uint8_t>(byte << 4 | byte >> 4);
    // Mirrors all eight bits, so the leftmost pixel moves from 0x80 to 0x01.
    if (bitsPerPixel == 1) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1 << bit)) reversed = static_cast<uint8_t>(reversed | (0x80 >> bit));
        return reversed;
    }
    return byte;
}

// The frame size scaled up by its shift: 200 with shift 1 gives 400.
int32_t SourceSize(int32_t size, int32_t shift, const char *axis) {
    if (size < 0) throw WriterError(std::string("negative frame ") + axis);
    if (shift < 0 || shift > 30) throw WriterError(std::string(axis) + " shift must be 0 to 30");
    // Tested in 64 bits, where a shift of at most 30 cannot overflow, so the 32-bit shift below is
    // known to fit. This relies on the range check above coming first.
    if ((int64_t{size} << shift) > INT32_MAX) throw WriterError(std::string("frame ") + axis + " too large");
    return size << shift;
}

std::vector<uint8_t> BodyHeader(const FilmDescription &film) {
    // Fields not set below stay zero.
    std::vector<uint8_t> body(kBodyHeaderBytes, 0);
    // The frames follow the header directly, so the first one's offset equals the header's size.
    detail::SetLE32(body, kBodyFirstFrameOffset, kBodyHeaderBytes);
    detail::SetLE32(body, kBodySourceWidth,
                    static_cast<uint32_t>(SourceSize(film.width, film.xShift, "width")));
    detail::SetLE32(body, kBodySourceHeight,
                    static_cast<uint32_t>(SourceSize(film.height, film.yShift, "height")));
    detail::SetLE32(body, kBodyFlags, film.bodyFlags);
    return body;
}

// Checks one frame, reorders its bits and compresses it. decoded is scratch space owned by the
// caller, so that a run of frames reuses one buffer; index serves the error text alone.
std::vector<uint8_t> EncodeFrame(const FilmDescription &film, std::span<const uint8_t> pixels, size_t index,
                                 std::vector<uint8_t> &decoded) {
    const uint64_t frameBytes =
        uint64_t{FrameRowBytes(film.bitsPerPixel, film.width)} * uint64_t(film.height);
    // The size must match exactly, with rows packed to whole bytes: a 1-bit frame of 10 by 3 needs
    // 2 * 3 = 6 bytes.
    if (pixels.size() != frameBytes)
        throw WriterError("frame " + std::to_string(index) + " holds " + std::to_string(pixels.size()) +
                          " bytes, not " + std::to_string(frameBytes));
    decoded.resize(pixels.size());
    for (size_t b = 0; b < decoded.size(); ++b)
        decoded[b] = ToFilmOrder(pixels[b], film.bitsPerPixel);
    return EncodeFrameStream(decoded);
}

// The chunks before the body.
std::vector<uint8_t> LeadingChunks(const FilmDescription &film) {
    std::vector<uint8_t> file;
    // A film without a rate gets no rate chunk at all, rather than an empty one.
    if (film.rate.present) detail::AppendChunk(file, TagTextOf(kTagRate).c_str(), RateData(film.rate));
    detail::AppendChunk(file, TagTextOf(kTagPale).c_str(), PaletteData(film));
    // Extra chunks keep the order given; AppendChunk throws if a tag is not four characters long.
    for (const RawChunk &chunk : film.extraChunks)
        detail::AppendChunk(file, chunk.tag, chunk.data);
    return file;
}

std::vector<uint8_t> WithChunks(const FilmDescription &film, const std::vector<uint8_t> &body) {
    std::vector<uint8_t> file = LeadingChunks(film);
    detail::AppendChunk(file, TagTextOf(kTagZolf).c_str(), body);
    return file;
}

} // namespace

uint32_t FrameRowBytes(int bitsPerPixel, int32_t width) {
    // Called for its exception alone; the code itself is not needed.
    DepthCode(bitsPerPixel);
    if (width < 0) throw WriterError("negative frame width");
    // Rounds up to whole bytes, in 64 bits so that the product cannot overflow: 5 pixels at 4 bits
    // give (20 + 7) / 8 = 3.
    const uint64_t bytes = (uint64_t(bitsPerPixel) * uint64_t(width) + 7) / 8;
    if (bytes > UINT32_MAX) throw WriterError("frame width too large");
    return static_cast<uint32_t>(bytes);
}

std::vector<uint8_t> EncodeFrameStream(std::span<const uint8_t> decoded) {
    // Reserves room for the length, which is known only after the codes have been appended behind
    // it.
    std::vector<uint8_t> frame(kFrameLengthBytes, 0);
    detail::AppendCodeStream(decoded, frame);
    if (frame.size() > INT32_MAX) throw WriterError("compressed frame too large");
    // The stored length counts its own bytes too; WriteFilmStreams checks for exactly this.
    detail::SetLE32(frame, 0, static_cast<uint32_t>(frame.size()));
    return frame;
}

// Gives one compressed frame in the form WriteFilmStreams takes. Errors name it frame 0, whatever
// its place in the film.
std::vector<uint8_t> EncodeFilmFrame(const FilmDescription &film, std::span<const uint8_t> pixels) {
    std::vector<uint8_t> decoded;
    return EncodeFrame(film, pixels, 0, decoded);
}

std::vector<uint8_t> WriteFilm(const FilmDescription &film, std::span<const FramePixels> frames) {
    // Comes first so that a bad size or shift is reported before any frame is compressed.
    std::vector<uint8_t> body = BodyHeader(film);
    std::vector<uint8_t> decoded;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint8_t> frame = EncodeFrame(film, frames[i], i, decoded);
        body.insert(body.end(), frame.begin(), frame.end());
    }
    // The zero word ends the frames; the player may also read it as the word
    // after the last frame's code stream.
    detail::PutLE32(body, 0);
    return WithChunks(film, body);
}

// Assembles a film from frames already compressed. order lists which stream each film frame uses;
// a stream named twice is written twice, and one not named is left out.
std::vector<uint8_t> WriteFilmStreams(const FilmDescription &film,
                                      std::span<const std::vector<uint8_t>> streams,
                                      std::span<const uint32_t> order) {
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::vector<uint8_t> &stream = streams[i];
        // The size is tested first, so the four length bytes are read only when they exist.
        if (stream.size() < kFrameLengthBytes ||
            (uint32_t(stream[0]) | uint32_t(stream[1]) << 8 | uint32_t(stream[2]) << 16 |
             uint32_t(stream[3]) << 24) != stream.size())
            throw WriterError("compressed frame " + std::to_string(i) + " does not hold its own length");
    }
    // The body is put together in the file itself, which is all that is
    // held beside the frames.
    const std::vector<uint8_t> header = BodyHeader(film);
    // The 4 is the zero word that closes the frames.
    uint64_t bodyBytes = header.size() + 4;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= streams.size())
            throw WriterError("frame " + std::to_string(i) + " names compressed frame " +
                              std::to_string(order[i]) + " of " + std::to_string(streams.size()));
        bodyBytes += streams[order[i]].size();
    }
    // The same limit as in AppendChunk, so that the length with its 8 header bytes, plus up to 3
    // of fill, stays within 32 bits.
    if (bodyBytes > UINT32_MAX - 8 - 3) throw WriterError("chunk too large");
    std::vector<uint8_t> file = LeadingChunks(film);
    // Room for the header, the body and the fill, so the appends below need not reallocate and
    // copy a large file.
    file.reserve(file.size() + 8 + size_t(bodyBytes) + 3);
    for (const char c : std::string(TagTextOf(kTagZolf).c_str()))
        file.push_back(static_cast<uint8_t>(c));
    // Framed by hand just as AppendChunk does it: the length covers header and body but not the
    // zero fill.
    detail::PutLE32(file, static_cast<uint32_t>(bodyBytes + 8));
    file.insert(file.end(), header.begin(), header.end());
    for (uint32_t index : order)
        file.insert(file.end(), streams[index].begin(), streams[index].end());
    detail::PutLE32(file, 0);
    // The leading chunks already end on a multiple of 4, so filling up the whole file fills up
    // this chunk: 49 bytes of header and body get 3 zeros.
    while (file.size() % 4 != 0)
        file.push_back(0);
    return file;
}

} // namespace vornfilm
