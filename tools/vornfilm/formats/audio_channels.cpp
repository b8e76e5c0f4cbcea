/*
 * Mixes interleaved channels down to one by averaging each frame, at the same rate.
 */
#include "formats/wav_file.hpp"

namespace vornfilm::cli {

Audio Mono(const Audio &audio) {
    if (audio.channels == 1) return audio;
    Audio out;
    out.rate = audio.rate;
    out.channels = 1;
    out.samples.resize(audio.Frames());
    for (size_t i = 0; i < out.samples.size(); ++i) {
        int sum = 0;
        for (uint32_t c = 0; c < audio.channels; ++c)
            sum += audio.samples[i * audio.channels + c];
        // Division rounds toward zero: 100 and -301 sum to -201 and give -100.
        out.samples[i] = int16_t(sum / int(audio.channels));
    }
    return out;
}

} // namespace vornfilm::cli
