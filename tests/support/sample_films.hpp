// Films of every depth with a soundtrack, made with the film writer, and
// what `vornfilm export` makes of them: the reference that the media
// framework plugins must match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "support/program_fixture.hpp"

namespace vornfilm::test {

struct SampleFilm {
    const char *name;
    int bitsPerPixel;
    int32_t width, height;
    int32_t xShift, yShift;
    uint32_t periodMs;
    int frames;
    bool soundtrack;
};

// Frames whose pixels differ by position and frame; at 16 and 32 bits the
// colours use every channel. Sounds of all three kinds started on several
// frames, panned and at different volumes.
std::vector<uint8_t> MakeSampleFilm(const SampleFilm &film);

class FilmFixture : public ProgramTest {
  protected:
    // Writes the film as NAME.film and returns its path.
    std::string WriteFilm(const SampleFilm &film);
    // `vornfilm export` of every frame and of the soundtrack.
    std::vector<Image> ExportFrames(const std::string &film);
    Audio ExportSound(const std::string &film);
};

} // namespace vornfilm::test
