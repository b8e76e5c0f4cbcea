// Writes the films that the image plugins' tests open, with the film writer:
//   desktop_plugin_films OUT_DIR
// Each film is NAME.film; NAME.txt beside it says what a viewer must show:
// "frames width height period-ms" at display size. Also bad.film (no film)
// cut.film (a film cut short) and huge.film (frames of 16384 x 16384 pixels,
// over twice the pixel limit), which the plugins must refuse, and
// large.film, whose frame of 1024 x 1024 pixels takes 4 MiB.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "support/sample_pixels.hpp"

namespace {

struct Sample {
    const char *name;
    int bitsPerPixel;
    int32_t width, height;
    int32_t xShift, yShift;
    vornfilm::FrameRate rate;
    int frames;
    int32_t periodMs; // what the player paces by
};

// Every depth; doubled pixels across, down and both; each rate form and a
// film without timing (which begins with "PALE"); a still.
const Sample kSamples[] = {
    {"depth8_doubled", 8, 24, 16, 2, 2, {true, vornfilm::RateForm::Ratio, 83, 1000}, 6, 83},
    {"depth1", 1, 21, 9, 0, 0, {true, vornfilm::RateForm::Hundredths, 10, 1}, 4, 100},
    {"depth4_wide", 4, 13, 7, 2, 0, {true, vornfilm::RateForm::PerSecond, 25, 1}, 5, 40},
    {"depth16_tall", 16, 11, 6, 0, 3, {true, vornfilm::RateForm::Hundredths, 7, 1}, 3, 70},
    {"depth32_untimed", 32, 10, 12, 0, 0, {false}, 4, 125},
    {"still", 8, 9, 5, 0, 0, {true, vornfilm::RateForm::Hundredths, 10, 1}, 1, 100},
};

vornfilm::FramePixels Pixels(const Sample &film, int frame) {
    return vornfilm::test::SamplePixels(film.bitsPerPixel, film.width, film.height, frame);
}

std::vector<uint8_t> Write(const Sample &sample) {
    vornfilm::FilmDescription film;
    film.width = sample.width;
    film.height = sample.height;
    film.bitsPerPixel = sample.bitsPerPixel;
    film.xShift = sample.xShift;
    film.yShift = sample.yShift;
    film.rate = sample.rate;
    const int colours = sample.bitsPerPixel == 1 ? 2 : sample.bitsPerPixel == 4 ? 16 : 256;
    for (int i = 0; i < colours; ++i)
        film.palette.push_back(uint32_t((i * 37) & 255) << 24 | uint32_t((i * 91) & 255) << 16 |
                               uint32_t((255 - i * 5) & 255) << 8);
    std::vector<vornfilm::FramePixels> frames;
    for (int f = 0; f < sample.frames; ++f)
        frames.push_back(Pixels(sample, f));
    return vornfilm::WriteFilm(film, frames);
}

bool Save(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_plugin_films OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> last;
    for (const Sample &sample : kSamples) {
        last = Write(sample);
        const int xScale = sample.xShift >= 2 ? 2 : 1, yScale = sample.yShift >= 2 ? 2 : 1;
        std::ofstream(dir / (std::string(sample.name) + ".txt"))
            << sample.frames << ' ' << sample.width * xScale << ' ' << sample.height * yScale << ' '
            << sample.periodMs << '\n';
        if (!Save(dir / (std::string(sample.name) + ".film"), last)) return 1;
    }
    const std::string text = "RATE of exchange, PALE ale, ZOLF\n";
    if (!Save(dir / "bad.film", std::vector<uint8_t>(text.begin(), text.end()))) return 1;
    last.resize(last.size() / 2);
    if (!Save(dir / "cut.film", last)) return 1;
    const Sample huge{"huge", 1, 8192, 8192, 2, 2, {}, 1, 125};
    if (!Save(dir / "huge.film", Write(huge))) return 1;
    const Sample large{"large", 1, 512, 512, 2, 2, {}, 1, 125};
    return Save(dir / "large.film", Write(large)) ? 0 : 1;
}
