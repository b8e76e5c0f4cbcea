// Running the vornfilm program from a test, in a scratch folder of its own,
// with small pictures and sounds to make films from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/gif_file.hpp"
#include "formats/wav_file.hpp"
#include "host/image.hpp"

namespace vornfilm::test {

using cli::Audio;
using cli::Image;

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the program with the arguments; `env` entries ("NAME=value") are
// added to the environment.
RunResult RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &env = {});

// Any program, found on PATH.
RunResult RunCommand(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
bool HaveProgram(const std::string &name);

// ImageMagick's reading of a GIF (a decoder other than giflib): every frame
// composed as a viewer shows it, and the delays. False, with the reason
// added as a test failure, when it refuses the file.
bool ReadGifWithImageMagick(const std::string &path, cli::GifAnimation &gif);

// A picture whose pixels come from `colours`, picked by a pattern that
// differs per frame, so frames, rows and columns are all told apart.
Image PatternPicture(int width, int height, int frame, const std::vector<uint32_t> &colours);

// Every pixel of `image` repeated sx times across and sy times down.
Image Stretch(const Image &image, int sx, int sy);

// A short description of the first pixel where two pictures differ.
::testing::AssertionResult SamePicture(const Image &want, const Image &got);

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    // Writes the pictures as frame%04d.png from 1 and returns the pattern.
    std::string WriteFrames(const std::vector<Image> &frames, const std::string &stem = "in");
    std::string WriteSound(const std::string &name, const Audio &audio);
    std::string WriteText(const std::string &name, const std::string &text);
    std::vector<uint8_t> ReadBytes(const std::string &name) const;
    // The names in the scratch folder, sorted.
    std::vector<std::string> Files() const;

    // `vornfilm make` that must succeed.
    void Make(const std::vector<std::string> &args);

    std::filesystem::path dir_;
};

} // namespace vornfilm::test
