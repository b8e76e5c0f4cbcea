/*
 * Picks an exporter by the ending of the output name, and expands output names into file names. A
 * name can go through two expansions in a fixed order: ExpandFilmName puts in the film's name and
 * leaves %% doubled, then ExpandPattern puts in the number and turns %% into %. IsPattern and
 * ExpandPattern both rely on FindConversion, so they agree on what a numbered pattern is.
 */
#include "export/exporters.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "host/media_error.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

bool IsVideo(std::string_view out) {
    return EndsWith(out, ".mp4") || EndsWith(out, ".webm");
}

// ExporterFor takes the first entry that accepts the name. The endings must be written in lower
// case, because EndsWith lowers only the name it tests.
const ExporterKind kinds[] = {
    {"png", "NAME%04d.png (a PNG picture for each frame)",
     [](std::string_view out) { return EndsWith(out, ".png"); }, MakePngExporter},
    {"gif", "NAME.gif (one animated GIF, looping)",
     [](std::string_view out) { return EndsWith(out, ".gif"); }, MakeGifExporter},
    {"wav", "NAME.wav (the soundtrack)", [](std::string_view out) { return EndsWith(out, ".wav"); },
     MakeWavExporter},
    {"video", "NAME.mp4 or NAME.webm (frames and soundtrack, through ffmpeg)", IsVideo, MakeVideoExporter},
};

// The position and length of the one %d conversion, or npos.
std::pair<size_t, size_t> FindConversion(std::string_view pattern) {
    // A position of npos means no usable conversion, whether none was found or the pattern is
    // malformed. "frame%04d.png" gives position 5 and length 4.
    std::pair<size_t, size_t> found{std::string_view::npos, 0};
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Skipping both characters keeps "%%d" literal: its second % cannot start a conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            ++j;
        // One bad % spoils the whole pattern: a letter other than d, more than two digits, a % at
        // the end, or a second conversion.
        if (j >= pattern.size() || pattern[j] != 'd' || j - i - 1 > 2 ||
            found.first != std::string_view::npos)
            return {std::string_view::npos, 1};
        found = {i, j - i + 1};
        i = j;
    }
    return found;
}

} // namespace

bool EndsWith(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

std::span<const ExporterKind> ExporterKinds() {
    return kinds;
}

std::unique_ptr<Exporter> ExporterFor(std::string_view output) {
    for (const ExporterKind &kind : kinds)
        if (kind.accepts(output)) return kind.make();
    std::string known;
    for (const ExporterKind &kind : kinds)
        known += std::string(known.empty() ? "" : ", ") + kind.outputs;
    throw InputError("cannot tell what to export from the name '" + std::string(output) + "'; use " + known);
}

namespace {

// Calls `each(i)` for every %n at i, copying the rest to `out`.
template <typename Each> void WalkFilmNames(std::string_view output, std::string &out, Each each) {
    // Pairs are taken from left to right, so "%%n" is an escaped % and a plain n, not the film's
    // name. The %% is copied doubled because ExpandPattern reduces it later.
    for (size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '%' && i + 1 < output.size() && output[i + 1] == '%') {
            out += "%%";
            ++i;
        } else if (output[i] == '%' && i + 1 < output.size() && output[i + 1] == 'n') {
            each(out);
            ++i;
        } else {
            out += output[i];
        }
    }
}

} // namespace

bool NamesFilm(std::string_view output) {
    bool found = false;
    std::string ignored;
    WalkFilmNames(output, ignored, [&found](std::string &) { found = true; });
    return found;
}

std::string ExpandFilmName(std::string_view output, const std::string &filmPath) {
    const std::u8string stem = FilePath(filmPath).stem().u8string();
    const std::string name(stem.begin(), stem.end());
    // In a numbered pattern a % of the name must stay a %.
    std::string plain;
    // A plain n takes the place of the film's name, so that a % in the name cannot affect whether
    // the output counts as a pattern.
    WalkFilmNames(output, plain, [](std::string &out) { out += 'n'; });
    std::string escaped;
    // For a film named "50%", "%n%04d.png" becomes "50%%%04d.png", which ExpandPattern turns into
    // "50%0001.png" for number 1. "%n.gif" is no pattern and is not unescaped later, so there the
    // name keeps its single %.
    for (const char c : name)
        escaped += IsPattern(plain) && c == '%' ? std::string("%%") : std::string(1, c);
    std::string out;
    WalkFilmNames(output, out, [&escaped](std::string &o) { o += escaped; });
    return out;
}

bool IsPattern(std::string_view text) {
    const auto [at, length] = FindConversion(text);
    return at != std::string_view::npos;
}

std::string ExpandPattern(std::string_view pattern, long number) {
    const auto [at, length] = FindConversion(pattern);
    if (at == std::string_view::npos)
        throw InputError("'" + std::string(pattern) + "' needs one number pattern such as %04d");
    char digits[32];
    const std::string conversion(pattern.substr(at, length));
    // The number is a long, so "%04d" has to become "%04ld". FindConversion allows only digits
    // between % and d, so the format takes exactly one argument.
    const std::string format = conversion.substr(0, conversion.size() - 1) + "ld";
    std::snprintf(digits, sizeof digits, format.c_str(), number);
    std::string out;
    // "%%" stands for one '%' around the conversion.
    auto unescape = [&out](std::string_view part) {
        for (size_t i = 0; i < part.size(); ++i) {
            out += part[i];
            if (part[i] == '%' && i + 1 < part.size() && part[i + 1] == '%') ++i;
        }
    };
    // The text on each side is unescaped apart from the digits, with the conversion itself left
    // out of both parts.
    unescape(pattern.substr(0, at));
    out += digits;
    unescape(pattern.substr(at + length));
    return out;
}

} // namespace vornfilm::cli
