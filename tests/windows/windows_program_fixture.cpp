/*
 * Supplies the Windows tests with a way to run the program through wine and with films built in
 * memory. WriteTestFilm draws palette, pixel values, pixels and sound samples from one generator
 * seeded by the film's own depth, width and frame count, so the same description gives the same
 * input on each run. The order of the draws is therefore part of the result. WriteBytes then puts
 * such a film into the scratch folder.
 */
#include "windows_program_fixture.hpp"

#include <cstdlib>
#include <fstream>

namespace vornfilm::test {
namespace {

// Xorshift: advances h and returns it; 1 gives 270369. A state of 0 would stay 0 for good, so
// seeds must not be 0.
uint32_t Next(uint32_t &h) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
}

} // namespace

RunResult RunWindows(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    // An empty VORNFILM_WINE counts as unset, and "wine" is then looked up on the path.
    const char *wine = std::getenv("VORNFILM_WINE");
    std::vector<std::string> argv = {wine && *wine ? wine : "wine", VORNFILM_WINDOWS_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    all.insert(all.end(), env.begin(), env.end());
    return RunCommand(argv, all);
}

std::vector<uint8_t> WriteTestFilm(const TestFilm &t) {
    FilmDescription film;
    film.width = t.width;
    film.height = t.height;
    film.bitsPerPixel = t.bits;
    film.xShift = t.xShift;
    film.yShift = t.yShift;
    film.rate = t.rate;
    uint32_t h = uint32_t(t.bits * 7919 + t.width * 131 + t.frames) | 1u;
    if (t.bits <= 8) {
        const int entries = 1 << t.bits;
        for (int i = 0; i < entries; ++i)
            film.palette.push_back(Next(h) & 0xFFFFFF00u);
    }
    // The values each frame draws from: few enough to fit a GIF's palette.
    std::vector<uint32_t> values;
    const int maxValue = t.bits >= 16 ? (t.bits == 16 ? 0x7FFF : 0xFFFFFF) : (1 << t.bits) - 1;
    // Up to 8 bits the values are palette indices counted up and wrapped at the depth's limit;
    // deeper ones are drawn and may repeat.
    for (int i = 0; i < t.colours; ++i)
        values.push_back(t.bits <= 8 ? uint32_t(i % (maxValue + 1)) : Next(h) % uint32_t(maxValue + 1));
    std::vector<FramePixels> frames;
    for (int f = 0; f < t.frames; ++f) {
        FramePixels pixels(size_t(FrameRowBytes(t.bits, t.width)) * size_t(t.height), 0);
        const uint32_t rowBytes = FrameRowBytes(t.bits, t.width);
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const uint32_t v = values[Next(h) % values.size()];
                uint8_t *row = &pixels[size_t(y) * rowBytes];
                if (t.bits < 8) {
                    const int perByte = 8 / t.bits;
                    // The leftmost pixel takes the highest bits: at 4 bits x = 0 shifts by 4 and x
                    // = 1 by 0. OR works because the row starts zeroed.
                    row[x / perByte] = uint8_t(row[x / perByte] | v << (8 - t.bits * (x % perByte + 1)));
                } else {
                    for (int b = 0; b < t.bits / 8; ++b)
                        row[size_t(x) * size_t(t.bits / 8) + size_t(b)] = uint8_t(v >> (8 * b));
                }
            }
        frames.push_back(std::move(pixels));
    }
    if (t.soundtrack) {
        Soundtrack track;
        SoundSource pcm;
        for (int i = 0; i < 400; ++i)
            pcm.samples.push_back(int16_t(Next(h)));
        SoundSource adpcm = pcm;
        adpcm.kind = SoundKind::Adpcm;
        adpcm.sampleRate = 11025;
        track.sounds = {pcm, adpcm};
        track.frameEvents.resize(size_t(t.frames));
        track.frameEvents[0].push_back({0, 0, 127, 0, 255});
        // Needs at least one frame; with exactly one, both events share it.
        track.frameEvents[size_t(t.frames - 1)].push_back({1, -40, 90, 16000, 10});
        AddSoundtrack(film, track, size_t(t.frames));
    }
    return WriteFilm(film, frames);
}

std::string WindowsProgramTest::WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return Path(name);
}

} // namespace vornfilm::test
