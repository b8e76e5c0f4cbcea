// Timing for a film made from pictures with a delay each (an animated GIF):
// a film has one frame period, so frames are repeated at a common period
// that shows every picture close to its own time, or shown at the mean. The
// program and Python's writer and Pillow plugin all take it from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

namespace vornfilm::cli {

struct FilmTiming {
    int32_t periodMs = 0;
    std::vector<int32_t> firstFrame; // the film frame where each picture begins
    int32_t filmFrames = 0;
    int32_t largestErrorMs = 0; // the most a picture starts (or the film ends) off its time
};

// Within this of its time a picture counts as on time: one GIF tick.
constexpr int32_t onTimeMs = 10;

// The largest whole-millisecond period at which every picture starts, and the
// film ends, within onTimeMs of its time, each picture shown at least once
// (of the periods that take as many frames, the one with the least error);
// none when that takes more than `maxGrowth` times the pictures' count.
std::optional<FilmTiming> CommonPeriod(const std::vector<int32_t> &delaysMs, double maxGrowth);

// One film frame a picture at the mean delay (at least 1 ms).
FilmTiming MeanPeriod(const std::vector<int32_t> &delaysMs);

// The period at which every picture starts nearest its time, each shown at
// least once, of those that take at most `maxGrowth` times the pictures'
// count of frames.
FilmTiming NearestPeriod(const std::vector<int32_t> &delaysMs, double maxGrowth);

// A GIF's delays in milliseconds: 0 and 1 hundredths are taken as 100 ms,
// as browsers show them.
std::vector<int32_t> GifDelaysMs(const std::vector<int> &hundredths);

struct TimingChoice {
    FilmTiming timing;
    std::string warning; // empty, or why some pictures start off their time (no file named)
};

// The timing every road takes: `exact` (the common period, else the nearest
// one within maxGrowth times the frames) or the mean.
TimingChoice ChooseTiming(const std::vector<int32_t> &delaysMs, bool exact, double maxGrowth);

// A RATE for a whole number of milliseconds that the library reads back as
// exactly that period.
FrameRate RateForPeriod(int32_t periodMs);

// A RATE for a frame rate such as "12" or "12.5" (a decimal number);
// InputError for anything else or a rate outside 0.001-1000.
FrameRate RateForFps(const std::string &text);

} // namespace vornfilm::cli
