/*
 * Turns a film file's bytes into the library's sounds, and one sound's global memory block into
 * signed 16-bit samples. A failed lookup or lock gives an empty result, not an error.
 */
#include "folder/film_sound_library.hpp"

#include <cstring>

#include <vornfilm/film_format.hpp>

namespace vornfilm::cli {

SoundLibrary FilmSoundLibrary(std::span<const uint8_t> file) {
    const uint8_t *soun = nullptr;
    uint32_t size = 0;
    // The size is tested before it is narrowed to 32 bits, since a larger one would wrap and pass
    // as a short file.
    if (file.size() > UINT32_MAX ||
        !Chunk_Find(file.data(), uint32_t(file.size()), format::kTagSoun, &soun, &size))
        return SoundLibrary();
    return SoundLibrary(soun, size);
}

Audio SoundAudio(const VornSound &sound) {
    Audio audio;
    audio.rate = sound.sampleRate;
    audio.channels = (sound.formatFlags & 2u) ? 2 : 1;
    const size_t sampleBytes = (sound.formatFlags & 1u) ? 2 : 1;
    // The rate and channel count are already set, so a sound without data still reports them with
    // no samples.
    if (sound.sampleData == nullptr) return audio;
    const size_t bytes = GlobalSize(sound.sampleData);
    const auto *data = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
    if (data == nullptr) return audio;
    const size_t frames = bytes / (sampleBytes * audio.channels);
    audio.samples.resize(frames * audio.channels);
    if (sampleBytes == 2) {
        for (size_t i = 0; i < audio.samples.size(); ++i)
            audio.samples[i] = int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8));
    } else {
        // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        for (size_t i = 0; i < audio.samples.size(); ++i)
            audio.samples[i] = int16_t((int(data[i]) - 128) * 256);
    }
    GlobalUnlock(sound.sampleData);
    return audio;
}

} // namespace vornfilm::cli
