/*
 * Turns logarithmic rate codes into hertz, and from that rate works out the pitch step from a
 * sound's own rate.
 */
#include "sound/log_rate.hpp"

#include <cmath>

namespace vornfilm::sound {

uint32_t LogRateToHz(int32_t code) {
    const double hz = std::pow(2.0, code / 4096.0) * 256.0 + 0.5;
    // Code 98304 is 24 x 4096, giving 2^32, which no longer fits the cast below.
    if (!(hz < 4294967296.0)) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(hz);
}

int32_t PitchForRateCode(int32_t pitchCode, uint32_t soundRate) {
    if (pitchCode == 0) return 0;
    const uint32_t wanted = LogRateToHz(pitchCode);
    if (wanted == 0 || soundRate == 0) return 0;
    const double ratio = static_cast<double>(wanted) / static_cast<double>(soundRate);
    return static_cast<int32_t>(12.0 * (std::log(ratio) / std::log(2.0)));
}

} // namespace vornfilm::sound
