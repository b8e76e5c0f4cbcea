// Exports VornSound_Init, _Create, _CreateVIDC, _CreateADPCM, _Discard.
// Sound records: PCM copied as it is, VIDC and IMA ADPCM decoded once into
// 16-bit mono PCM in a global memory block.
#include <vornfilm/vornfilm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "sound/playback.hpp"
#include "sound/sound_codecs.hpp"

namespace {

constexpr UINT kSampleBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;
constexpr uint32_t kDecodedFlags = 1; // 16-bit, one channel

// The block's handle goes into the record at once; a refused block leaves
// sampleData zero, and nothing is written.
uint8_t *ObtainSampleBlock(VornSound *sound, uint64_t bytes) {
    sound->sampleData = nullptr;
    if (bytes > std::numeric_limits<SIZE_T>::max()) return nullptr;
    sound->sampleData = GlobalAlloc(kSampleBlockFlags, static_cast<SIZE_T>(bytes));
    // A block of no bytes has nothing to fill, and Windows gives a movable
    // block of no bytes no address: it is kept, unlocked.
    if (sound->sampleData == nullptr || bytes == 0) return nullptr;
    auto *address = static_cast<uint8_t *>(GlobalLock(sound->sampleData));
    if (address == nullptr) {
        GlobalFree(sound->sampleData);
        sound->sampleData = nullptr;
    }
    return address;
}

using Decoder = vornfilm::sound::CodecStatus (*)(std::span<int16_t>, std::span<const uint8_t>, uint32_t);

void CreateDecoded(VornSound *sound, uint32_t sampleRate, const uint8_t *data, uint64_t sourceBytes,
                   uint32_t sampleCount, Decoder decode) {
    const uint64_t bytes = uint64_t{sampleCount} * 2;
    if (uint8_t *block = ObtainSampleBlock(sound, bytes)) {
        if (sampleCount != 0) {
            // The block comes from the platform's allocator, aligned for any
            // type; the decoder writes 16-bit samples straight into it.
            std::span<int16_t> out(reinterpret_cast<int16_t *>(block), sampleCount);
            std::span<const uint8_t> in(data, static_cast<size_t>(sourceBytes));
            if (decode(out, in, sampleCount) != vornfilm::sound::CodecStatus::Ok)
                std::memset(block, 0, static_cast<size_t>(bytes));
        }
        GlobalUnlock(sound->sampleData);
    }
    sound->sampleRate = sampleRate;
    sound->formatFlags = kDecodedFlags;
}

} // namespace

extern "C" {

void VORNFILM_CALL VornSound_Init(VornSound *sound) {
    sound->waveFormat = nullptr;
}

void VORNFILM_CALL VornSound_Create(VornSound *sound, uint32_t sampleRate, const void *data,
                                    uint32_t byteCount, uint32_t formatFlags) {
    if (uint8_t *block = ObtainSampleBlock(sound, byteCount)) {
        if (byteCount != 0) std::memcpy(block, data, byteCount);
        GlobalUnlock(sound->sampleData);
    }
    sound->sampleRate = sampleRate;
    sound->formatFlags = formatFlags;
}

void VORNFILM_CALL VornSound_CreateVIDC(VornSound *sound, uint32_t sampleRate, const uint8_t *data,
                                        uint32_t sampleCount) {
    CreateDecoded(sound, sampleRate, data, sampleCount, sampleCount, vornfilm::sound::DecodeVidc);
}

void VORNFILM_CALL VornSound_CreateADPCM(VornSound *sound, uint32_t sampleRate, const uint8_t *data,
                                         uint32_t sampleCount) {
    CreateDecoded(sound, sampleRate, data, vornfilm::sound::AdpcmSourceBytes(sampleCount), sampleCount,
                  vornfilm::sound::DecodeAdpcm);
}

void VORNFILM_CALL VornSound_Discard(VornSound *sound) {
    vornfilm::sound::StopIfCurrent(sound);
    if (sound->sampleData != nullptr) GlobalFree(sound->sampleData);
    sound->sampleData = nullptr;
    if (sound->waveFormat != nullptr) std::free(sound->waveFormat);
    sound->waveFormat = nullptr;
}

} // extern "C"
