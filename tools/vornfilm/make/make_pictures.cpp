/*
 * Turns pictures into compressed film frames and, at 8 bits or fewer, one palette shared by them
 * all. FrameFiles expands names and patterns into a list of files, while PicturesToFilm draws its
 * pictures from a PictureSource. Above 8 bits a single pass packs and encodes. Otherwise a first
 * pass collects colours, a sampling pass may follow when there are too many, and a last pass maps
 * pixels to indices and encodes them. Small inputs are held in memory and replayed, larger ones
 * read again. The passes share a count, the current picture and the clear colour, so their order
 * matters.
 */
#include "make/make_pictures.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "export/exporters.hpp"
#include "host/colour_words.hpp"
#include "host/media_error.hpp"
#include "host/quantise.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

// The error_code overload gives false instead of throwing when the path cannot be examined.
bool Exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(FilePath(path), error);
}

// Blue goes in the top byte and the lowest byte stays zero: {0x11, 0x22, 0x33} gives 0x33221100.
uint32_t PaletteWord(const Rgb &c) {
    return uint32_t(c[2]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[0]) << 8;
}

// Pixels in the writer's layout: rows top first, no padding, the leftmost
// pixel in the highest bits of a byte at 1 and 4 bits.
FramePixels PackIndexed(const std::vector<uint8_t> &indices, int width, int height, int bits) {
    const uint32_t rowBytes = FrameRowBytes(bits, width);
    FramePixels out(size_t(rowBytes) * size_t(height), 0);
    const int perByte = 8 / bits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = indices[size_t(y) * size_t(width) + size_t(x)];
            uint8_t &byte = out[size_t(y) * rowBytes + size_t(x / perByte)];
            // At 4 bits, x = 0 shifts by 4 and x = 1 by 0. The index is ORed into a zeroed byte,
            // so it must be below 1 << bits or it would spill into its neighbour.
            byte = uint8_t(byte | index << (8 - bits * (x % perByte + 1)));
        }
    return out;
}

// A 16-bit pixel is one word stored low byte first; any other depth gets red, green, blue and a
// zero byte. Alpha is dropped, so the picture must already have been through MakeOpaque.
FramePixels PackDirect(const Image &image, int bits) {
    FramePixels out;
    out.reserve(size_t(image.width) * size_t(image.height) * size_t(bits / 8));
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint8_t r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
        if (bits == 16) {
            const uint16_t word = host::Word555(r, g, b);
            out.push_back(uint8_t(word)), out.push_back(uint8_t(word >> 8));
        } else {
            out.push_back(r), out.push_back(g), out.push_back(b), out.push_back(0);
        }
    }
    return out;
}

// The numbers of the files a pattern names in its folder, sorted: every run
// of digits in a name is tried as the number.
std::vector<long> SeriesNumbers(const std::string &pattern) {
    const size_t slash = pattern.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::vector<long> numbers;
    std::error_code error;
    // A folder that cannot be opened makes this loop empty rather than throwing, and FrameFiles
    // then reports that nothing matches.
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        for (size_t i = 0; i < name.size();) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
                ++j;
            // Nine digits fit a long of any size, so stol cannot overflow; longer runs are passed
            // over.
            if (j - i <= 9) {
                const long n = std::stol(name.substr(i, j - i));
                // Expanding the number again proves the match, padding included: for f%03d.png,
                // f007.png gives 7, but f7.png is dropped because 7 expands to f007.png.
                if (ExpandPattern(pattern, n) == prefix + name) numbers.push_back(n);
            }
            i = j;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // One name can yield its number twice, as f1_1.png does for f%d_1.png, where both runs of
    // digits are 1.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// Which of the 2^24 colours the pictures hold, a bit each.
class ColourSet {
  public:
    // 2^18 words of 64 bits cover the 2^24 colours in 2 MiB, however large the pictures are.
    ColourSet() : seen_(size_t(1) << 18, 0) {}
    void Add(const Image &picture) {
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const uint32_t colour =
                uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2];
            uint64_t &word = seen_[colour >> 6];
            const uint64_t bit = uint64_t(1) << (colour & 63);
            // Only a bit that was still unset raises the count, so Count needs no scan.
            if (!(word & bit)) word |= bit, ++count_;
        }
    }
    size_t Count() const { return count_; }
    // The colours in order, when there are no more than `most`.
    std::vector<Rgb> Colours() const {
        // Going up through the words and taking the lowest set bit each time gives the colours in
        // rising RRGGBB order; word & (word - 1) drops the bit just used.
        std::vector<Rgb> out;
        for (size_t w = 0; w < seen_.size(); ++w)
            for (uint64_t word = seen_[w]; word; word &= word - 1) {
                const uint32_t c = uint32_t(w << 6) | uint32_t(__builtin_ctzll(word));
                out.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        return out;
    }

  private:
    std::vector<uint64_t> seen_;
    size_t count_ = 0;
};

bool WhollyClear(const std::vector<bool> &clear) {
    return std::all_of(clear.begin(), clear.end(), [](bool c) { return c; });
}

// A picture laid on the background; see-through pixels, when kept apart,
// take the colour of the pixel before them, so they add no colour to the
// palette, and are marked in `clear`.
void MakeOpaque(const Image &picture, const PictureOptions &options, Image &out, std::vector<bool> &clear) {
    out = picture;
    clear.assign(size_t(picture.width) * size_t(picture.height), false);
    const uint8_t *kept = nullptr;
    for (size_t i = 0; i < clear.size(); ++i) {
        uint8_t *p = &out.rgba[i * 4];
        const unsigned alpha = p[3];
        if (options.transparent && alpha == 0) {
            clear[i] = true;
            continue;
        }
        // Adding 127 rounds to the nearest value: 200 at alpha 128 over black is (25600 + 127) /
        // 255 = 100. Alpha 255 leaves the colour as it was.
        for (size_t c = 0; c < 3; ++c)
            p[c] = uint8_t((p[c] * alpha + options.background[c] * (255 - alpha) + 127) / 255);
        p[3] = 255;
        kept = p;
    }
    // A second pass, because clear pixels may come before any other. kept enters it pointing at
    // the last pixel blended above, so the clear ones take that colour. It is null only when the
    // whole picture is clear, and then they take the background.
    for (size_t i = 0; i < clear.size(); ++i)
        if (clear[i]) {
            uint8_t *p = &out.rgba[i * 4];
            if (kept)
                std::memcpy(p, kept, 3);
            else
                std::memcpy(p, options.background.data(), 3);
            p[3] = 255;
            kept = p;
        }
}

} // namespace

std::vector<std::string> FrameFiles(const std::vector<std::string> &args, long startNumber) {
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (!IsPattern(arg)) {
            files.push_back(arg);
            continue;
        }
        const std::vector<long> numbers = SeriesNumbers(arg);
        if (numbers.empty()) throw InputError(arg + ": no pictures match the pattern");
        long n = startNumber >= 0 ? startNumber : numbers.front();
        if (!Exists(ExpandPattern(arg, n)))
            throw InputError(arg + ": the series has no picture " + ExpandPattern(arg, n));
        for (; Exists(ExpandPattern(arg, n)); ++n)
            files.push_back(ExpandPattern(arg, n));
        // n is now the first number without a file, so a greater one in the folder means a gap:
        // with 1, 2, 3 and 5, n stops at 4 and 5 is found. Files numbered below the start are
        // ignored.
        const auto later = std::upper_bound(numbers.begin(), numbers.end(), n);
        if (later != numbers.end())
            throw InputError(arg + ": " + ExpandPattern(arg, n) + " is missing, but the series goes on at " +
                             ExpandPattern(arg, *later) + " (give the pictures without gaps)");
    }
    return files;
}

std::array<uint8_t, 3> ParseColour(const std::string &text) {
    if (text == "black") return {0, 0, 0};
    if (text == "white") return {255, 255, 255};
    std::string hex = text;
    if (hex.rfind('#', 0) == 0)
        hex = hex.substr(1);
    else if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0)
        hex = hex.substr(2);
    // With exactly six hex digits, stoul below can neither throw nor overflow: #FF8000 gives 255,
    // 128, 0.
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        throw InputError("bad colour '" + text + "': give black, white or #RRGGBB");
    const unsigned long value = std::stoul(hex, nullptr, 16);
    return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

std::vector<std::vector<uint8_t>> PicturesToFilm(PictureSource &pictures, const PictureOptions &options,
                                                 FilmDescription &film) {
    const int depth = options.depth;
    if (options.transparent && depth > 8)
        throw InputError("--transparent needs a palette: --depth 1, 4 or 8");
    film.bitsPerPixel = depth;
    film.xShift = options.doubled.find('x') != std::string::npos ? 2 : 0;
    film.yShift = options.doubled.find('y') != std::string::npos ? 2 : 0;
    // The picture at hand, laid on the background, and its see-through
    // pixels. Pictures are held while they fit heldBytes together, so that
    // small inputs are read once.
    constexpr size_t heldBytes = size_t(64) << 20;
    Image read;
    std::vector<bool> readClear;
    std::vector<Image> held;
    std::vector<std::vector<bool>> heldClear;
    size_t heldSize = 0;
    bool holding = true, replaying = false;
    const Image *opaque = nullptr;
    const std::vector<bool> *seeThrough = nullptr;
    std::vector<std::vector<uint8_t>> streams;
    std::optional<Rgb> clearColour;

    // Each picture in order; the first sets the size.
    size_t count = 0;
    // Points opaque and seeThrough at the next picture, taken from held when replaying and from
    // the source otherwise. The pointers last only until the next call, since read is overwritten.
    // The size is set while count is 0, so film has its width and height before a frame is
    // encoded.
    auto next = [&]() -> bool {
        if (replaying) {
            if (count >= held.size()) return false;
            opaque = &held[count], seeThrough = &heldClear[count];
            ++count;
            return true;
        }
        const Image *picture = pictures.Next();
        if (!picture) return false;
        if (count == 0) {
            film.width = picture->width;
            film.height = picture->height;
        } else if (picture->width != film.width || picture->height != film.height) {
            throw InputError((count < options.names.size() ? options.names[count] + ": " : std::string()) +
                             "frame " + std::to_string(count) + " is " + std::to_string(picture->width) +
                             " x " + std::to_string(picture->height) + " but frame 0" +
                             (options.names.empty() ? std::string() : " (" + options.names[0] + ")") +
                             " is " + std::to_string(film.width) + " x " + std::to_string(film.height));
        }
        ++count;
        MakeOpaque(*picture, options, read, readClear);
        opaque = &read, seeThrough = &readClear;
        if (holding) {
            heldSize += read.rgba.size() + readClear.size() / 8;
            // Past the limit, holding goes off for good and what was held is dropped, since a
            // partial set could not be replayed.
            if (heldSize > heldBytes) {
                holding = false;
                held = {}, heldClear = {};
            } else {
                // These copies are taken before nextPicture recolours anything, so a replay can
                // still apply a clear colour that was found later.
                held.push_back(read), heldClear.push_back(readClear);
            }
        }
        return true;
    };
    // A wholly clear picture takes a colour of another (the first pixel of
    // the first picture not wholly clear), not the background, which would
    // take a palette entry that no pixel shows.
    Image recoloured;
    auto nextPicture = [&]() -> bool {
        if (!next()) return false;
        if (options.transparent && clearColour && WhollyClear(*seeThrough)) {
            recoloured = *opaque;
            for (size_t i = 0; i < seeThrough->size(); ++i)
                std::memcpy(&recoloured.rgba[i * 4], clearColour->data(), 3);
            opaque = &recoloured;
        }
        return true;
    };
    // Back to the first picture: from those held when all are.
    auto restart = [&] {
        // Needs a complete pass before it, or held would lack the later pictures. count goes back
        // to 0, so a caller that wants the number of pictures must save it first.
        count = 0;
        replaying = holding;
        if (!replaying) pictures.Restart();
    };

    if (depth > 8) {
        // Without a palette one pass is enough, so no copies are kept for a replay.
        holding = false;
        while (next())
            streams.push_back(EncodeFilmFrame(film, PackDirect(*opaque, depth)));
        if (streams.empty()) throw InputError("make needs frames: no pictures were read");
        pictures.AllRead();
        return streams;
    }
    // The colours of every picture first, for the one palette; a sample of
    // their pixels as well when their number is known, in case the colours
    // are too many.
    const size_t colours = size_t(1) << depth;
    const size_t reserved = options.transparent ? 1 : 0;
    // Transparency sets one entry aside: at depth 8 that leaves 255 colours, at depth 1 just one.
    const size_t most = colours - reserved;
    ColourSet seen;
    std::optional<PixelSample> sample;
    bool unknownClear = false; // a wholly clear picture came before the colour it takes was known
    while (nextPicture()) {
        // A wholly clear picture that comes before any other still has the background's colour. It
        // stays out of seen so that this colour takes no palette entry, and unknownClear records
        // that the sample may hold its pixels.
        const bool waiting = options.transparent && !clearColour && WhollyClear(*seeThrough);
        // nextPicture recolours wholly clear pictures only once this is set. Pixel 0 serves even
        // when it is clear itself, as MakeOpaque has given it a colour from the same picture.
        if (!waiting && options.transparent && !clearColour)
            clearColour = Rgb{opaque->rgba[0], opaque->rgba[1], opaque->rgba[2]};
        if (waiting)
            unknownClear = true;
        else
            seen.Add(*opaque);
        // The sample's size depends on the picture's dimensions, which are known only after the
        // first one is read.
        if (count == 1 && pictures.KnownCount() > 0)
            sample.emplace(pictures.KnownCount() * size_t(film.width) * size_t(film.height));
        if (sample) sample->Add(*opaque);
    }
    if (count == 0) throw InputError("make needs frames: no pictures were read");
    if (unknownClear) sample.reset(); // taken again, now that the clear pictures' colour is known
    if (unknownClear && !clearColour) {
        // Every picture wholly clear: they keep the background.
        Image background(1, 1);
        // This one colour keeps the palette from being empty when the pixels are mapped to it.
        std::memcpy(background.rgba.data(), options.background.data(), 3);
        seen.Add(background);
    }
    pictures.AllRead();
    const size_t distinct = seen.Count();
    const bool reduced = distinct > most;
    std::vector<Rgb> palette;
    if (!reduced) {
        palette = seen.Colours();
    } else {
        // The sample is taken afresh when there is none, when it was dropped above, or when it was
        // sized for a different number of pictures than were read.
        if (!sample || count != pictures.KnownCount()) {
            sample.emplace(count * size_t(film.width) * size_t(film.height));
            restart();
            while (nextPicture())
                sample->Add(*opaque);
        }
        palette = PaletteFromSample(sample->Pixels(), most);
    }
    sample.reset();

    double squaredError = 0;
    uint64_t channels = 0;
    // Saved before restart clears count, and compared with the streams below to catch a source
    // whose length changed between passes.
    const size_t pictureCount = count;
    restart();
    while (nextPicture()) {
        std::vector<uint8_t> indices =
            options.dither ? DitherToPalette(*opaque, palette) : MapToPalette(*opaque, palette);
        // The error is measured before the indices are shifted for transparency, while they still
        // match palette.
        if (reduced)
            for (size_t i = 0; i < indices.size(); ++i)
                for (size_t c = 0; c < 3; ++c) {
                    const double d = double(opaque->rgba[i * 4 + c]) - palette[indices[i]][c];
                    squaredError += d * d;
                    ++channels;
                }
        // Clear pixels get entry 0 and the others move up by one. At depth 8 the palette has at
        // most 255 colours here, so the highest index, 254, becomes 255 and still fits a byte.
        if (options.transparent)
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = (*seeThrough)[i] ? 0 : uint8_t(indices[i] + 1);
        streams.push_back(EncodeFilmFrame(film, PackIndexed(indices, opaque->width, opaque->height, depth)));
    }
    if (streams.size() != pictureCount) throw InputError("the pictures changed while the film was made");
    if (reduced) {
        // The mean is over single channels, not pixels. A mean squared error of 65.025 gives 10 *
        // log10(1000) = 30 dB; 99 is printed when there is no error, to avoid dividing by zero.
        const double mse = channels ? squaredError / double(channels) : 0;
        std::fprintf(stderr,
                     "vornfilm: note: the pictures' %zu colours are reduced to %zu for --depth %d (PSNR "
                     "%.1f dB)\n",
                     distinct, palette.size(), depth, mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
    }
    // This has to wait until every frame is mapped, and then lines the palette up with the indices
    // that were moved up by one.
    if (options.transparent) palette.insert(palette.begin(), options.background);
    // The library widens a palette whose colours all have zero low
    // nibbles (0xF0 shows as 0xFF); a spare entry keeps it as given.
    const bool spread = std::all_of(palette.begin(), palette.end(),
                                    [](const Rgb &c) { return ((c[0] | c[1] | c[2]) & 0x0F) == 0; });
    // The spare must go in before the padding below, because black has zero low nibbles too and
    // would not break the pattern.
    if (spread && palette.size() < colours) palette.push_back(Rgb{0, 0, 1});
    if (spread && palette.size() == colours)
        std::fprintf(stderr, "vornfilm: note: every colour has a zero low nibble, so the film shows each "
                             "one widened (0xF0 as 0xFF)\n");
    palette.resize(colours, Rgb{0, 0, 0});
    film.palette.clear();
    for (const Rgb &c : palette)
        film.palette.push_back(PaletteWord(c));
    film.entryIndex0 = 0; // the see-through pixels' entry with --transparent
    film.entryIndex1 = uint32_t(colours - 1);
    return streams;
}

} // namespace vornfilm::cli
