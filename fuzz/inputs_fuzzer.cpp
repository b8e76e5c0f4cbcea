// Fuzz target: the files `vornfilm make` reads, through the program's own
// readers. The first byte picks the kind, the rest is the file:
//   0  an animated GIF, every frame composed, then read again from the start
//   1  a PNG picture
//   2  a WAV sound
//   3  an events JSON list, made into a soundtrack with one sound "a"
// Checks: a refusal is an InputError (a message, never a crash or an
// internal error); a GIF gives the same frames on its second reading, each
// of the screen's size; a picture and a sound hold what their sizes say.
// Limits are lowered so that a small file cannot ask for more than a few
// hundred megabytes (the stage runs with -malloc_limit_mb).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "formats/wav_file.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "make/make_sounds.hpp"
#include "support/fuzz_check.hpp"

namespace {

using namespace vornfilm::cli;

std::string folder;

void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file, "cannot write %s", path.c_str());
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size, "cannot write %s", path.c_str());
    std::fclose(file);
}

uint64_t Fingerprint(const Image &image) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : image.rgba)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

void Gif(const std::string &path) {
    GifFrames frames(path);
    std::vector<uint64_t> first;
    while (frames.Next()) {
        const Image &canvas = frames.Canvas();
        FUZZ_CHECK(canvas.width == frames.Width() && canvas.height == frames.Height() &&
                       canvas.rgba.size() == size_t(canvas.width) * size_t(canvas.height) * 4,
                   "a frame of %d x %d on a screen of %d x %d", canvas.width, canvas.height, frames.Width(),
                   frames.Height());
        first.push_back(Fingerprint(canvas));
    }
    FUZZ_CHECK(!first.empty(), "a GIF read with no frames and no refusal");
    frames.Restart();
    size_t n = 0;
    while (frames.Next()) {
        FUZZ_CHECK(n < first.size() && Fingerprint(frames.Canvas()) == first[n],
                   "frame %zu differs on the second reading", n);
        ++n;
    }
    FUZZ_CHECK(n == first.size(), "%zu frames on the second reading, %zu on the first", n, first.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char name[] = "/tmp/vornfilm-fuzz-inputs.XXXXXX";
    FUZZ_CHECK(mkdtemp(name), "no scratch folder");
    folder = name;
    // The events' sound: a tenth of a second.
    WriteWav(folder + "/a.wav", Audio{8000, 1, std::vector<int16_t>(800, 1000)});
    Limits &limits = ActiveLimits();
    limits.maxPixels = 1 << 22;
    limits.maxInputPixels = 1 << 24;
    limits.maxSeconds = 600;
    std::atexit([] {
        std::remove((folder + "/a.wav").c_str());
        for (const char *file : {"/in.gif", "/in.png", "/in.wav", "/in.json"})
            std::remove((folder + file).c_str());
        rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const int kind = data[0] % 4;
    static const char *const names[] = {"/in.gif", "/in.png", "/in.wav", "/in.json"};
    const std::string path = folder + names[kind];
    WriteFile(path, data + 1, size - 1);
    try {
        if (kind == 0) Gif(path);
        if (kind == 1) {
            const Image picture = ReadPng(path);
            FUZZ_CHECK(picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4,
                       "a picture of %d x %d holds %zu bytes", picture.width, picture.height,
                       picture.rgba.size());
        }
        if (kind == 2) {
            const Audio sound = ReadWav(path);
            FUZZ_CHECK(sound.channels > 0 && sound.samples.size() % sound.channels == 0,
                       "%zu samples in %u channels", sound.samples.size(), unsigned(sound.channels));
        }
        if (kind == 3) {
            const vornfilm::Soundtrack track = MakeSoundtrack({"a=" + folder + "/a.wav"}, 0, "wav3", path, 8);
            FUZZ_CHECK(track.frameEvents.size() == 8, "%zu frames of events for 8", track.frameEvents.size());
            for (const auto &events : track.frameEvents)
                for (const vornfilm::SoundEvent &event : events)
                    FUZZ_CHECK(event.sound == 0, "an event of sound %u, of one", unsigned(event.sound));
        }
    } catch (const InputError &) {
    }
    return 0;
}
