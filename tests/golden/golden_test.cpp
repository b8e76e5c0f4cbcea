// Golden digests: the decoded frames and the heard soundtrack of fixed films
// made by the writer, against digests checked in beside this file. Writer
// and reader share the format's definition, so a misreading in it would
// round-trip unnoticed; a digest taken once and kept does not move with them.
//
// File: the writer's bytes. Frames: each frame's rows as the bitmap holds them, top row first, without
// their padding. Soundtrack: 16-bit stereo at 22050 Hz, frame by frame at the
// film's period. Digest: 64-bit FNV-1a. A change that alters what a film
// decodes to must change digests.txt with it, and say why.
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/wave_capture.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Fnv1a {
  public:
    void Add(const void *data, size_t bytes) {
        const auto *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < bytes; ++i)
            hash_ = (hash_ ^ p[i]) * 0x100000001B3u;
    }
    [[nodiscard]] std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, hash_);
        return text;
    }

  private:
    uint64_t hash_ = 0xCBF29CE484222325u;
};

struct Fixture {
    std::string name;
    std::vector<uint8_t> file;
};

std::vector<vornfilm::FramePixels> Frames(const vornfilm::FilmDescription &film, int count, int seed) {
    const uint32_t rowBytes = vornfilm::FrameRowBytes(film.bitsPerPixel, film.width);
    std::vector<vornfilm::FramePixels> frames;
    for (int f = 0; f < count; ++f) {
        vornfilm::FramePixels pixels(size_t(rowBytes) * size_t(film.height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * (7 + f) + seed * 31 + (i / rowBytes) * 13) % 251);
        frames.push_back(std::move(pixels));
    }
    return frames;
}

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures;
    struct Shape {
        const char *name;
        int bits, width, height, xShift, yShift;
    };
    for (const Shape &s : {Shape{"1-bit 13x5", 1, 13, 5, 0, 0}, Shape{"4-bit 9x7 doubled", 4, 9, 7, 2, 2},
                           Shape{"8-bit 48x32", 8, 48, 32, 0, 1}, Shape{"16-bit 11x6", 16, 11, 6, 0, 0},
                           Shape{"32-bit 7x4", 32, 7, 4, 1, 0}}) {
        vornfilm::FilmDescription film;
        film.bitsPerPixel = s.bits;
        film.width = s.width;
        film.height = s.height;
        film.xShift = s.xShift;
        film.yShift = s.yShift;
        fixtures.push_back({s.name, vornfilm::WriteFilm(film, Frames(film, 3, s.bits))});
    }

    // A soundtrack of each kind of sound, at several pans, volumes and rates.
    vornfilm::FilmDescription film;
    film.bitsPerPixel = 8;
    film.width = 16;
    film.height = 8;
    film.rate.form = vornfilm::RateForm::PerSecond;
    film.rate.value = 10;
    vornfilm::Soundtrack track;
    std::vector<int16_t> tone, chirp;
    for (int i = 0; i < 2205; ++i) {
        tone.push_back(int16_t(12000 * std::sin(i * 0.07)));
        chirp.push_back(int16_t(9000 * std::sin(i * i * 0.00002)));
    }
    track.sounds = {{vornfilm::SoundKind::Vidc, 22050, tone, {}, 1},
                    {vornfilm::SoundKind::Adpcm, 11025, chirp, {}, 1},
                    {vornfilm::SoundKind::Pcm, 22050, tone, {}, 1}};
    track.frameEvents = {{{0, -60, 127, 0, 255}},
                         {},
                         {{1, 40, 90, 0, 4}},
                         {{2, 0, 64, 0, 255}, {0, 127, 100, 0, 255}},
                         {},
                         {{1, -127, 127, 0, 10}}};
    vornfilm::AddSoundtrack(film, track, 6);
    fixtures.push_back({"soundtrack", vornfilm::WriteFilm(film, Frames(film, 6, 5))});

#ifdef VORNFILM_DEMO_FILM
    // The demo as the build makes it: pictures and sounds through `vornfilm make`.
    std::ifstream demo(VORNFILM_DEMO_FILM, std::ios::binary);
    EXPECT_TRUE(demo.good()) << "cannot read " << VORNFILM_DEMO_FILM;
    fixtures.push_back({"demo", {std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>()}});
#endif
    return fixtures;
}

std::string FramesDigest(vornfilm::Film &film) {
    Fnv1a digest;
    for (int32_t f = 0; f < film.frameCount(); ++f) {
        const VornDIB *dib = film.Frame(f);
        const size_t rowBytes = (size_t(dib->header->biBitCount) * size_t(dib->pixelWidth) + 7) / 8;
        const size_t stride = (rowBytes + 3) / 4 * 4;
        for (int32_t row = film->frameHeight; row-- > 0;)
            digest.Add(dib->pixels + size_t(row) * stride, rowBytes);
    }
    return digest.Hex();
}

std::string SoundtrackDigest(vornfilm::Film &film) {
    constexpr uint32_t kRate = 22050;
    EXPECT_EQ(VornWaveCapture_Begin(kRate, 2), MMSYSERR_NOERROR);
    Fnv1a digest;
    const auto perFrame = static_cast<DWORD>(uint64_t{kRate} * uint32_t(film->framePeriod) / 1000);
    std::vector<int16_t> span(2 * size_t{perFrame});
    for (int32_t f = 0; f < film.frameCount(); ++f) {
        film.Displaying(f);
        EXPECT_EQ(VornWaveCapture_Render(span.data(), perFrame), perFrame);
        for (const int16_t s : span) {
            const uint8_t bytes[2] = {uint8_t(s & 0xFF), uint8_t((s >> 8) & 0xFF)};
            digest.Add(bytes, 2);
        }
        VornSound_CheckPlaying();
    }
    VornSound_StopPlaying();
    VornSound_CheckPlaying();
    VornWaveCapture_End();
    return digest.Hex();
}

std::map<std::string, std::string> CheckedIn() {
    std::map<std::string, std::string> digests;
    std::ifstream file(VORNFILM_GOLDEN_DIGESTS);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
#ifndef VORNFILM_DEMO_FILM
        if (line.compare(space + 1, 5, "demo ") == 0) continue; // the demo is not built here
#endif
        digests[line.substr(space + 1)] = line.substr(0, space);
    }
    return digests;
}

TEST(Golden, FramesAndSoundtracksKeepTheirDigests) {
    const std::map<std::string, std::string> want = CheckedIn();
    ASSERT_FALSE(want.empty()) << "no digests in " << VORNFILM_GOLDEN_DIGESTS;
    std::ostringstream lines; // what digests.txt would hold now
    size_t checked = 0;
    for (const Fixture &fixture : Fixtures()) {
        vornfilm::Film film(fixture.file.data(), uint32_t(fixture.file.size()));
        ASSERT_TRUE(film.loaded()) << fixture.name;
        // The file pins the writer, the frames and sound the reader.
        Fnv1a file;
        file.Add(fixture.file.data(), fixture.file.size());
        std::vector<std::pair<std::string, std::string>> got = {{fixture.name + " file", file.Hex()},
                                                                {fixture.name + " frames", FramesDigest(film)}};
        if (film->soundtrack.events != nullptr) got.emplace_back(fixture.name + " pcm", SoundtrackDigest(film));
        for (const auto &[name, digest] : got) {
            lines << digest << ' ' << name << '\n';
            const auto it = want.find(name);
            if (it == want.end()) {
                ADD_FAILURE() << "no checked-in digest for " << name;
                continue;
            }
            EXPECT_EQ(digest, it->second) << name;
            ++checked;
        }
    }
    EXPECT_EQ(checked, want.size()) << "digests.txt names fixtures that are gone";
    if (HasFailure()) std::printf("digests now:\n%s", lines.str().c_str());
}

} // namespace
