// The writer's sound encoders, inverse to the player's decoders: VIDC bytes
// by nearest table value, IMA ADPCM from the decoder's own start state, and
// rates on the logarithmic scale.
#include <vornfilm/writer.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "sound/log_rate.hpp"
#include "sound/sound_tables.hpp"

namespace vornfilm {
namespace {

// The table's values in ascending order, each with its byte.
std::array<std::pair<int16_t, uint8_t>, 256> SortedVidc() {
    std::array<std::pair<int16_t, uint8_t>, 256> sorted{};
    for (unsigned b = 0; b < 256; ++b)
        sorted[b] = {sound::kVidcTable[b], static_cast<uint8_t>(b)};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

uint8_t NearestVidcByte(int16_t sample) {
    static const auto sorted = SortedVidc();
    const auto above = std::lower_bound(sorted.begin(), sorted.end(), sample,
                                        [](const auto &entry, int16_t value) { return entry.first < value; });
    if (above == sorted.begin()) return above->second;
    if (above == sorted.end()) return sorted.back().second;
    const auto below = above - 1;
    // Halfway between two values the lower one is taken.
    return (sample - below->first) <= (above->first - sample) ? below->second : above->second;
}

} // namespace

std::vector<uint8_t> EncodeVidc(std::span<const int16_t> samples) {
    std::vector<uint8_t> bytes(samples.size());
    std::transform(samples.begin(), samples.end(), bytes.begin(), NearestVidcByte);
    return bytes;
}

std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples) {
    std::vector<uint8_t> bytes((samples.size() + 1) / 2, 0);
    sound::AdpcmState state;
    for (size_t i = 0; i < samples.size(); ++i) {
        int32_t diff = int32_t{samples[i]} - state.predictor;
        unsigned code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int32_t step = state.step;
        for (unsigned bit = 4; bit != 0; bit >>= 1) {
            if (diff >= step) {
                code |= bit;
                diff -= step;
            }
            step >>= 1;
        }
        state.Apply(code); // the decoder's own reconstruction keeps both sides in step
        bytes[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? code << 4 : code);
    }
    return bytes;
}

int32_t RateToLogCode(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) throw WriterError("a sample rate must be positive");
    const double exact = std::round(4096.0 * std::log2(hz / 256.0));
    const double lowest = std::numeric_limits<int32_t>::min() + 1.0;
    const double highest = std::numeric_limits<int32_t>::max() - 1.0;
    const auto rounded = static_cast<int32_t>(std::clamp(exact, lowest, highest));
    // Of the codes around the logarithm, the one the player turns into the
    // rate nearest to hz.
    int32_t best = rounded;
    for (int32_t code : {rounded - 1, rounded + 1})
        if (std::abs(sound::LogRateToHz(code) - hz) < std::abs(sound::LogRateToHz(best) - hz)) best = code;
    return best;
}

} // namespace vornfilm
