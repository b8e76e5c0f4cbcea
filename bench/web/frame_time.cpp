// The web player's core drawing every frame of a film into its RGBA picture
// (vornweb_frame_rgba: decode and colour), built twice by
// bench/scripts/web_frame_time.sh: as WebAssembly run by node, and natively,
// its peer. Prints the median time of a pass over each film's frames.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player.h"
#include "test_films.hpp"

namespace {

double PassMs(int32_t frames) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t sum = 0;
    for (int32_t f = 0; f < frames; ++f) {
        const uint8_t *rgba = vornweb_frame_rgba(f);
        if (rgba == nullptr) return -1;
        sum += rgba[0];
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return sum == 0xFFFFFFFFu ? -1 : ms; // keeps the pictures read
}

} // namespace

int main() {
    struct Film {
        const char *name;
        vornweb::MadeFilm made;
    };
    // Frames of the size the page mostly shows: 8 bits as most films are,
    // doubled across as coarse films are shown, and 32 bits.
    const Film films[] = {
        {"8-bit 472x298", vornweb::MakePatternFilm(8, 472, 298, 0, 40)},
        {"8-bit 320x240 doubled", vornweb::MakePatternFilm(8, 320, 240, 2, 40)},
        {"32-bit 320x240", vornweb::MakePatternFilm(32, 320, 240, 0, 40)},
    };
    for (const Film &film : films) {
        const std::vector<uint8_t> &file = film.made.file;
        uint8_t *buffer = vornweb_file_buffer(static_cast<uint32_t>(file.size()));
        std::memcpy(buffer, file.data(), file.size());
        if (vornweb_load() != 1) {
            std::fprintf(stderr, "%s: not loaded\n", film.name);
            return 1;
        }
        std::vector<double> passes;
        for (int round = 0; round < 15; ++round)
            passes.push_back(PassMs(film.made.frameCount));
        std::sort(passes.begin(), passes.end());
        if (passes.front() < 0) return 1;
        std::printf("%-24s %8.3f ms a frame\n", film.name, passes[passes.size() / 2] / film.made.frameCount);
    }
    return 0;
}
