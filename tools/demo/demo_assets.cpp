// Draws the demo film's frames and synthesises its sounds: a scrolling
// pattern with shapes moving over it, a blip, a drum and a chord, and the
// events that play them. Everything is made here; nothing comes from elsewhere.
//   vornfilm_demo_assets DIR   writes DIR/frame0001.png..., DIR/*.wav, DIR/events.json
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "formats/png_file.hpp"
#include "formats/wav_file.hpp"
#include "host/image.hpp"

namespace {

using vornfilm::cli::Audio;
using vornfilm::cli::Image;

constexpr int width = 160, height = 120, frames = 48;
constexpr uint32_t rate = 22050;

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour stripeA{24, 32, 72}, stripeB{36, 52, 110}, sun{250, 200, 40}, sunRim{230, 120, 30},
    block{60, 200, 120}, blockEdge{20, 120, 70}, spark{255, 255, 255}, ground{90, 60, 40};

void Put(Image &image, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t *p = image.At(x, y);
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
}

Image DrawFrame(int f) {
    Image image(width, height);
    const double t = double(f) / frames; // one loop of the film
    // Diagonal stripes scrolling right, one stripe width a frame.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Put(image, x, y, ((x + y + 2 * f) / 8) % 2 ? stripeA : stripeB);
    for (int y = 100; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Put(image, x, y, (x + 4 * f) % 16 < 2 ? stripeA : ground);
    // A sun on an arc, with a rim.
    const double cx = 20 + 120 * t, cy = 70 - 50 * std::sin(std::numbers::pi * t);
    for (int y = -14; y <= 14; ++y)
        for (int x = -14; x <= 14; ++x) {
            const double d = std::hypot(x, y);
            if (d <= 14) Put(image, int(cx) + x, int(cy) + y, d > 11 ? sunRim : sun);
        }
    // A block that bounces on the ground.
    const int bx = (f * 7) % (width + 24) - 24;
    const int by = 100 - 18 - int(30 * std::fabs(std::sin(std::numbers::pi * 4 * t)));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            Put(image, bx + x, by + y, (x == 0 || y == 0 || x == 17 || y == 17) ? blockEdge : block);
    // Sparks where the block lands.
    if (by >= 100 - 19)
        for (int i = -3; i <= 3; ++i)
            Put(image, bx + 9 + 4 * i, 97 - std::abs(i), spark);
    return image;
}

Audio Blip() {
    Audio a{rate, 1, {}};
    const int n = int(rate / 8);
    for (int i = 0; i < n; ++i) {
        const double s = double(i) / rate;
        const double f = 880 + 2000 * s; // a short rising chirp
        a.samples.push_back(int16_t(12000 * std::sin(2 * std::numbers::pi * f * s) * (1.0 - double(i) / n)));
    }
    return a;
}

Audio Drum() {
    Audio a{rate, 1, {}};
    std::minstd_rand noise(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    const int n = int(rate / 4);
    for (int i = 0; i < n; ++i) {
        const double s = double(i) / rate;
        const double body = std::sin(2 * std::numbers::pi * (120 - 200 * s) * s);
        a.samples.push_back(int16_t(14000 * (0.7 * body + 0.3 * uniform(noise)) * std::exp(-12 * s)));
    }
    return a;
}

Audio Chord() {
    Audio a{rate, 2, {}};
    const double notes[] = {261.63, 329.63, 392.0};
    const int n = int(rate * 3 / 2);
    for (int i = 0; i < n; ++i) {
        const double s = double(i) / rate;
        const double envelope = std::min(1.0, s * 20) * std::exp(-1.5 * s);
        double left = 0, right = 0;
        for (int k = 0; k < 3; ++k) {
            const double v = std::sin(2 * std::numbers::pi * notes[k] * s);
            left += v * (k == 2 ? 0.5 : 1.0);
            right += v * (k == 0 ? 0.5 : 1.0);
        }
        a.samples.push_back(int16_t(4000 * left * envelope));
        a.samples.push_back(int16_t(4000 * right * envelope));
    }
    return a;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        for (int f = 0; f < frames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04d.png", f + 1);
            vornfilm::cli::WritePng((dir / name).string(), DrawFrame(f));
        }
        vornfilm::cli::WriteWav((dir / "blip.wav").string(), Blip());
        vornfilm::cli::WriteWav((dir / "drum.wav").string(), Drum());
        vornfilm::cli::WriteWav((dir / "chord.wav").string(), Chord());
        std::ofstream events(dir / "events.json");
        events << "[\n  {\"frame\": 0, \"sound\": \"chord\"}";
        for (int f = 0; f < frames; ++f) {
            // The drum where the block lands, the blip as the sun passes each quarter.
            if (f % 12 == 0 && f > 0)
                events << ",\n  {\"frame\": " << f << ", \"sound\": \"drum\", \"volume\": 110}";
            if (f % 12 == 6)
                events << ",\n  {\"frame\": " << f
                       << ", \"sound\": \"blip\", \"pan\": " << (f % 24 ? -60 : 60) << "}";
        }
        events << "\n]\n";
        if (!events) throw std::runtime_error("cannot write events.json");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vornfilm_demo_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
