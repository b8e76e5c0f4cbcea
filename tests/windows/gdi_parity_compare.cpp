// Compares the bitmaps that gdi_parity_draw wrote on our own GDI with those
// it wrote on wine's, case by case and pixel for pixel, and says for each
// case that differs where and how: the drawing call's result, the header,
// the count of differing pixels, the box around them and the first few
// values on each side.
//   gdi_parity_compare NATIVE-FOLDER WINE-FOLDER KNOWN-LIST [COUNTS-FILE]
// The known list names the cases that are expected to differ, with the
// reason; such a case passes while it differs and fails once it does not.
// With a counts file it appends "passed failed" for the test command.
#include "parity_bitmap_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Difference {
    uint32_t x, y, ours, wine;
};

// An empty string when the two agree; otherwise what differs.
std::string Compare(const parity::BitmapFile &ours, const parity::BitmapFile &wine) {
    char line[256];
    if (ours.width != wine.width || ours.height != wine.height || ours.bitCount != wine.bitCount) {
        std::snprintf(line, sizeof line, "bitmap %dx%d at %u bits here, %dx%d at %u bits on wine", ours.width,
                      ours.height, ours.bitCount, wine.width, wine.height, wine.bitCount);
        return line;
    }
    std::string report;
    if (ours.result != wine.result) {
        std::snprintf(line, sizeof line, "StretchDIBits returned %d here, %d on wine; ", ours.result,
                      wine.result);
        report += line;
    }
    std::vector<Difference> differences;
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    for (uint32_t y = 0; y < ours.Rows(); ++y) {
        for (uint32_t x = 0; x < uint32_t(ours.width); ++x) {
            uint32_t a = ours.Pixel(x, y), b = wine.Pixel(x, y);
            if (a == b) continue;
            differences.push_back({x, y, a, b});
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    // Bits and bytes beyond the last pixel of each row: GDI must not touch them.
    const uint32_t rowEnd = (uint32_t(ours.width) * ours.bitCount + 7) / 8;
    const uint32_t usedBits = uint32_t(ours.width) * ours.bitCount % 8; // of the last byte of a row
    const uint8_t unusedMask = usedBits == 0 ? 0 : uint8_t((1u << (8 - usedBits)) - 1);
    uint32_t paddingDifferences = 0;
    for (uint32_t row = 0; row < ours.Rows(); ++row) {
        const uint8_t *a = ours.rows.data() + size_t(row) * ours.Stride();
        const uint8_t *b = wine.rows.data() + size_t(row) * wine.Stride();
        bool differs = (a[rowEnd - 1] & unusedMask) != (b[rowEnd - 1] & unusedMask);
        for (uint32_t i = rowEnd; i < ours.Stride(); ++i)
            differs = differs || a[i] != b[i];
        paddingDifferences += differs;
    }
    if (!differences.empty()) {
        std::snprintf(line, sizeof line,
                      "%zu of %u pixels differ, in columns %u-%u, rows %u-%u (from the top):",
                      differences.size(), uint32_t(ours.width) * ours.Rows(), left, right, top, bottom);
        report += line;
        for (size_t i = 0; i < std::min<size_t>(differences.size(), 6); ++i) {
            const Difference &d = differences[i];
            std::snprintf(line, sizeof line, " (%u,%u) 0x%X here 0x%X wine", d.x, d.y, d.ours, d.wine);
            report += line;
        }
        report += ";";
    }
    if (paddingDifferences != 0) {
        std::snprintf(line, sizeof line, " %u rows differ in the padding after their last pixel;",
                      paddingDifferences);
        report += line;
    }
    return report;
}

// Case name -> reason, from lines "name: reason"; '#' starts a comment.
std::map<std::string, std::string> ReadKnownList(const char *path) {
    std::map<std::string, std::string> known;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        known[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return known;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr,
                     "usage: gdi_parity_compare NATIVE-FOLDER WINE-FOLDER KNOWN-LIST [COUNTS-FILE]\n");
        return 2;
    }
    const std::map<std::string, std::string> known = ReadKnownList(argv[3]);
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(argv[1]))
        if (entry.path().extension() == ".bmp") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    int passed = 0, failed = 0;
    for (const std::string &name : names) {
        parity::BitmapFile ours, wine;
        std::string report;
        if (!parity::ReadBitmapFile(std::string(argv[1]) + "/" + name, ours))
            report = "unreadable here";
        else if (!parity::ReadBitmapFile(std::string(argv[2]) + "/" + name, wine))
            report = "missing or unreadable from wine";
        else
            report = Compare(ours, wine);
        const std::string stem = name.substr(0, name.size() - 4);
        const auto reason = known.find(stem);
        if (reason != known.end() && !report.empty()) {
            ++passed;
            std::printf("KNOWN %s:%s\n    %s\n", stem.c_str(), reason->second.c_str(), report.c_str());
        } else if (reason != known.end()) {
            ++failed;
            std::printf("SAME %s: listed as a known difference, but drawn the same now\n", stem.c_str());
        } else if (report.empty()) {
            ++passed;
        } else {
            ++failed;
            std::printf("DIFFERS %s: %s\n", stem.c_str(), report.c_str());
        }
    }
    for (const auto &entry : fs::directory_iterator(argv[2]))
        if (entry.path().extension() == ".bmp" && !fs::exists(fs::path(argv[1]) / entry.path().filename())) {
            ++failed;
            std::printf("DIFFERS %s: drawn on wine only\n", entry.path().stem().string().c_str());
        }
    if (passed + failed == 0) {
        std::printf("no bitmaps to compare in %s\n", argv[1]);
        failed = 1;
    }
    std::printf("GDI parity: %d cases the same, %d different\n", passed, failed);
    if (argc == 5) {
        if (FILE *counts = std::fopen(argv[4], "a")) {
            std::fprintf(counts, "%d %d\n", passed, failed);
            std::fclose(counts);
        }
    }
    return failed == 0 ? 0 : 1;
}
