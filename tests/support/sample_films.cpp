/*
 * Turns a SampleFilm into the bytes of a whole film, saves it in the scratch folder and has the
 * program export it for comparison. MakeSampleFilm works in memory; FilmFixture::WriteFilm saves
 * its result and returns the path that both export methods take and build their output names from.
 */
#include "support/sample_films.hpp"

#include <cmath>
#include <fstream>

#include "formats/png_file.hpp"
#include "support/sample_pixels.hpp"

namespace vornfilm::test {
namespace {

// The sine is computed for 22050 samples a second, whatever rate the sound is then given. The cast
// does not clamp, so the amplitude must fit int16_t.
std::vector<int16_t> Tone(double hz, int count, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 22050.0)));
    return samples;
}

FramePixels Pixels(const SampleFilm &film, int frame) {
    return SamplePixels(film.bitsPerPixel, film.width, film.height, frame);
}

} // namespace

std::vector<uint8_t> MakeSampleFilm(const SampleFilm &sample) {
    FilmDescription film;
    film.width = sample.width;
    film.height = sample.height;
    film.bitsPerPixel = sample.bitsPerPixel;
    film.xShift = sample.xShift;
    film.yShift = sample.yShift;
    // A period of 100 ms becomes 10 hundredths; 125 ms is no whole number of them and is kept
    // exact as the ratio 125 / 1000.
    film.rate = sample.periodMs % 10 == 0 ? FrameRate{true, RateForm::Hundredths, sample.periodMs / 10, 1}
                                          : FrameRate{true, RateForm::Ratio, sample.periodMs, 1000};
    const int colours = sample.bitsPerPixel == 1 ? 2 : sample.bitsPerPixel == 4 ? 16 : 256;
    // 37 is odd, so the top byte differs for every index up to 255 and a wrong index shows as a
    // wrong colour.
    for (int i = 0; i < colours; ++i)
        film.palette.push_back(uint32_t((i * 37) & 255) << 24 | uint32_t((i * 91) & 255) << 16 |
                               uint32_t((255 - i * 5) & 255) << 8);
    std::vector<FramePixels> frames;
    for (int f = 0; f < sample.frames; ++f)
        frames.push_back(Pixels(sample, f));
    if (sample.soundtrack) {
        Soundtrack track;
        track.sounds.push_back({SoundKind::Pcm, 22050, Tone(440, 4000, 9000), {}, 1});
        track.sounds.push_back({SoundKind::Vidc, 11025, Tone(660, 3000, 12000), {}, 1});
        track.sounds.push_back({SoundKind::Adpcm, 16000, Tone(220, 5000, 15000), {}, 1});
        // One event list per frame. Frame 0 is filled unchecked, so a film with sound needs at
        // least one frame.
        track.frameEvents.resize(size_t(sample.frames));
        track.frameEvents[0] = {{0, -90, 120, 0, 255}};
        if (sample.frames > 2) track.frameEvents[2] = {{1, 60, 90, 0, 255}};
        if (sample.frames > 5) track.frameEvents[5] = {{2, 0, 127, 0, 4}, {0, 127, 64, 0, 255}};
        AddSoundtrack(film, track, frames.size());
    }
    return vornfilm::WriteFilm(film, frames);
}

std::string FilmFixture::WriteFilm(const SampleFilm &film) {
    const std::vector<uint8_t> bytes = MakeSampleFilm(film);
    const std::string path = Path(std::string(film.name) + ".film");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<Image> FilmFixture::ExportFrames(const std::string &film) {
    const std::string pattern = film + "-ref%04d.png";
    const RunResult r = RunProgram({"export", "-y", film, "-o", pattern, "--start-number", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Image> frames;
    // Numbering starts at 0, so a picture's index is its frame number. The first missing file ends
    // the list.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-ref%04d.png", i);
        if (!std::filesystem::exists(film + name)) break;
        frames.push_back(cli::ReadPng(film + name));
    }
    return frames;
}

Audio FilmFixture::ExportSound(const std::string &film) {
    // The WAV stays in the folder, where a cvlc test plays it afterwards.
    const RunResult r = RunProgram({"export", "-y", film, "-o", film + ".wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    return cli::ReadWav(film + ".wav");
}

} // namespace vornfilm::test
