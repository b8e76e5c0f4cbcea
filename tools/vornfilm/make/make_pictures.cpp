#include "make/make_pictures.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "export/exporters.hpp"
#include "host/colour_words.hpp"
#include "host/media_error.hpp"
#include "host/quantise.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

bool Exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(FilePath(path), error);
}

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
            byte = uint8_t(byte | index << (8 - bits * (x % perByte + 1)));
        }
    return out;
}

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
            if (j - i <= 9) {
                const long n = std::stol(name.substr(i, j - i));
                if (ExpandPattern(pattern, n) == prefix + name) numbers.push_back(n);
            }
            i = j;
        }
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// How many colours the pictures hold together.
size_t DistinctColours(const std::vector<Image> &pictures) {
    std::vector<uint64_t> seen(size_t(1) << 18, 0); // a bit for each of the 2^24 colours
    size_t count = 0;
    for (const Image &picture : pictures)
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const uint32_t colour =
                uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2];
            uint64_t &word = seen[colour >> 6];
            const uint64_t bit = uint64_t(1) << (colour & 63);
            if (!(word & bit)) word |= bit, ++count;
        }
    return count;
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
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        throw InputError("bad colour '" + text + "': give black, white or #RRGGBB");
    const unsigned long value = std::stoul(hex, nullptr, 16);
    return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

std::vector<FramePixels> PicturesToFilm(const std::vector<Image> &pictures, const PictureOptions &options,
                                        FilmDescription &film) {
    const Image &first = pictures.front();
    for (size_t i = 1; i < pictures.size(); ++i)
        if (pictures[i].width != first.width || pictures[i].height != first.height)
            throw InputError((i < options.names.size() ? options.names[i] + ": " : std::string()) + "frame " +
                             std::to_string(i) + " is " + std::to_string(pictures[i].width) + " x " +
                             std::to_string(pictures[i].height) + " but frame 0" +
                             (options.names.empty() ? std::string() : " (" + options.names[0] + ")") +
                             " is " + std::to_string(first.width) + " x " + std::to_string(first.height));
    const int depth = options.depth;
    if (options.transparent && depth > 8)
        throw InputError("--transparent needs a palette: --depth 1, 4 or 8");
    film.width = first.width;
    film.height = first.height;
    film.bitsPerPixel = depth;
    film.xShift = options.doubled.find('x') != std::string::npos ? 2 : 0;
    film.yShift = options.doubled.find('y') != std::string::npos ? 2 : 0;

    // Laid on the background; see-through pixels, when kept apart, take the
    // colour of the pixel before them, so they add no colour to the palette.
    std::vector<Image> opaque;
    std::vector<std::vector<bool>> seeThrough;
    for (const Image &picture : pictures) {
        Image out = picture;
        std::vector<bool> clear(size_t(picture.width) * size_t(picture.height), false);
        const uint8_t *kept = nullptr;
        for (size_t i = 0; i < clear.size(); ++i) {
            uint8_t *p = &out.rgba[i * 4];
            const unsigned alpha = p[3];
            if (options.transparent && alpha == 0) {
                clear[i] = true;
                continue;
            }
            for (size_t c = 0; c < 3; ++c)
                p[c] = uint8_t((p[c] * alpha + options.background[c] * (255 - alpha) + 127) / 255);
            p[3] = 255;
            kept = p;
        }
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
        opaque.push_back(std::move(out));
        seeThrough.push_back(std::move(clear));
    }
    // A wholly clear picture takes a colour of another, not the background,
    // which would take a palette entry that no pixel shows.
    const auto wholly = [&](size_t f) {
        return std::all_of(seeThrough[f].begin(), seeThrough[f].end(), [](bool c) { return c; });
    };
    for (size_t f = 0, other = 0; options.transparent && f < opaque.size(); ++f) {
        if (!wholly(f)) continue;
        while (other < opaque.size() && wholly(other))
            ++other;
        if (other == opaque.size()) break;
        for (size_t i = 0; i < seeThrough[f].size(); ++i)
            std::memcpy(&opaque[f].rgba[i * 4], opaque[other].rgba.data(), 3);
    }

    std::vector<FramePixels> pixels;
    if (depth <= 8) {
        const size_t colours = size_t(1) << depth;
        const size_t reserved = options.transparent ? 1 : 0;
        std::vector<Rgb> palette = BuildPalette(opaque, colours - reserved);
        const size_t distinct = DistinctColours(opaque);
        const bool reduced = distinct > palette.size();
        double squaredError = 0;
        uint64_t channels = 0;
        for (size_t f = 0; f < opaque.size(); ++f) {
            std::vector<uint8_t> indices =
                options.dither ? DitherToPalette(opaque[f], palette) : MapToPalette(opaque[f], palette);
            if (reduced)
                for (size_t i = 0; i < indices.size(); ++i)
                    for (size_t c = 0; c < 3; ++c) {
                        const double d = double(opaque[f].rgba[i * 4 + c]) - palette[indices[i]][c];
                        squaredError += d * d;
                        ++channels;
                    }
            if (options.transparent)
                for (size_t i = 0; i < indices.size(); ++i)
                    indices[i] = seeThrough[f][i] ? 0 : uint8_t(indices[i] + 1);
            pixels.push_back(PackIndexed(indices, opaque[f].width, opaque[f].height, depth));
        }
        if (reduced) {
            const double mse = channels ? squaredError / double(channels) : 0;
            std::fprintf(stderr,
                         "vornfilm: note: the pictures' %zu colours are reduced to %zu for --depth %d (PSNR "
                         "%.1f dB)\n",
                         distinct, palette.size(), depth,
                         mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
        }
        if (options.transparent) palette.insert(palette.begin(), options.background);
        // The library widens a palette whose colours all have zero low
        // nibbles (0xF0 shows as 0xFF); a spare entry keeps it as given.
        const bool spread = std::all_of(palette.begin(), palette.end(),
                                        [](const Rgb &c) { return ((c[0] | c[1] | c[2]) & 0x0F) == 0; });
        if (spread && palette.size() < colours) palette.push_back(Rgb{0, 0, 1});
        if (spread && palette.size() == colours)
            std::fprintf(stderr, "vornfilm: note: every colour has a zero low nibble, so the film shows each "
                                 "one widened (0xF0 as 0xFF)\n");
        palette.resize(colours, Rgb{0, 0, 0});
        for (const Rgb &c : palette)
            film.palette.push_back(PaletteWord(c));
        film.entryIndex0 = 0; // the see-through pixels' entry with --transparent
        film.entryIndex1 = uint32_t(colours - 1);
    } else {
        for (const Image &picture : opaque)
            pixels.push_back(PackDirect(picture, depth));
    }

    return pixels;
}

} // namespace vornfilm::cli
