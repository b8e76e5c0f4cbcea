// vornfilm.exe under wine beside the Linux vornfilm program: the same
// command run by both, with films made by the film writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "support/program_fixture.hpp"

namespace vornfilm::test {

// vornfilm.exe with the arguments, through wine, in a UTF-8 locale so that
// wine hands non-ASCII arguments on as they are.
RunResult RunWindows(const std::vector<std::string> &args, const std::vector<std::string> &env = {});

// A film of `frames` frames whose pixels come from a seeded pattern, at any
// depth: at most `colours` distinct pixel values per frame (never more than
// the depth holds).
struct TestFilm {
    std::string name;
    int bits = 8;
    int width = 16, height = 10;
    int frames = 4;
    int xShift = 0, yShift = 0;
    FrameRate rate;
    int colours = 256;
    bool soundtrack = false;
};
std::vector<uint8_t> WriteTestFilm(const TestFilm &film);

class WindowsProgramTest : public ProgramTest {
  protected:
    std::string WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes);
};

} // namespace vornfilm::test
