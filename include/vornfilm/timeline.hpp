// Where a film's frames fall on the timeline of its sound: the one rule that
// every host (the program, the Python module, the web player, media
// framework elements) uses to start each frame's sounds, so that they all
// render the same samples for the same film.
//
// The library only reports a frame period (VornFilm::framePeriod, in
// milliseconds); a film asks for 0 or less when its "RATE" chunk has a zero
// divisor or a negative value, and hosts then pace it at 125 ms, the period
// of a film without timing.
#pragma once

#include <cstdint>
#include <limits>

#include <vornfilm/film_format.hpp>

namespace vornfilm {

// The period of a film without timing, as the film format defines it.
inline constexpr int32_t kDefaultFramePeriodMs = format::kDefaultFramePeriod;

// The period that a film of `framePeriod` milliseconds plays at.
constexpr int32_t PlayedFramePeriodMs(int32_t framePeriod) {
    return framePeriod > 0 ? framePeriod : kDefaultFramePeriodMs;
}

// The sample at which frame `frame` (counted from the first frame played,
// 0 or more) begins, at `rate` samples a second: frame × period × rate /
// 1000 rounded to the nearest sample, halves up, with `framePeriod` taken
// through PlayedFramePeriodMs. Exact for every frame, period and rate; a
// start past 2^64 - 1 samples gives that value. Frame f lasts
// FrameStartSample(f + 1) - FrameStartSample(f) samples.
constexpr uint64_t FrameStartSample(int64_t frame, int32_t framePeriod, uint32_t rate) {
    if (frame <= 0) return 0;
    const uint64_t f = static_cast<uint64_t>(frame);
    const uint64_t perFrame = uint64_t(PlayedFramePeriodMs(framePeriod)) * rate; // below 2^63
    const uint64_t whole = perFrame / 1000, part = perFrame % 1000;
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    if (whole != 0 && f > most / whole) return most;
    // f × part stays below 2^73 only in theory: frames count in 32 bits in
    // every film, so split it the same way.
    const uint64_t partWhole = (f / 1000) * part, partRest = ((f % 1000) * part + 500) / 1000;
    const uint64_t sum = f * whole;
    if (partWhole > most - sum || partRest > most - sum - partWhole) return most;
    return sum + partWhole + partRest;
}

} // namespace vornfilm
