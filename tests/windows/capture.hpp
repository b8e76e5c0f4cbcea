// What wine's ALSA driver played, as with_alsa_capture.sh records it: one
// file per sample format, appended to by every play in that format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture {

struct Format {
    uint32_t rate;
    uint32_t channels;
    uint32_t bits; // 8: unsigned samples; 16: signed little-endian
};

// False when the program runs without with_alsa_capture.sh.
bool Available();

// Deletes every capture file.
void Clear();

// The capture files there are now, by name.
std::vector<std::string> Files();

// Reads and deletes the capture of one format; empty when nothing was played
// in it.
std::vector<uint8_t> Take(const Format &format);

// Calls checkPlaying until it returns 0, with short sleeps between; false if
// it still reports a sound after ten seconds.
bool WaitUntilSilent(const std::function<int32_t()> &checkPlaying);

// The samples of `bytes` without the silent ones (0x80 at 8 bits, 0 at 16).
std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t> &bytes, const Format &format);

// The capture holds the samples of `played`, all of them and in order, and
// nothing else but silence: the device pads its last period and may put a
// period of silence between two buffers, so silent samples are left out on
// both sides before they are compared.
::testing::AssertionResult PlayedExactly(const std::vector<uint8_t> &capture,
                                         const std::vector<uint8_t> &played, const Format &format);

} // namespace capture
