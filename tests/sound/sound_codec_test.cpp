// The two decoders against their tables and known sequences, and the sound
// records that the Create operations make.
#include <vornfilm/vornfilm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/sound_codecs.hpp"

namespace {

using vornfilm::sound::CodecStatus;
using vornfilm::sound::DecodeAdpcm;
using vornfilm::sound::DecodeVidc;

int16_t Vidc(uint8_t byte) {
    int16_t out = 0;
    EXPECT_EQ(DecodeVidc({&out, 1}, {&byte, 1}, 1), CodecStatus::Ok);
    return out;
}

std::vector<int16_t> Adpcm(const std::vector<uint8_t> &in, uint32_t count) {
    std::vector<int16_t> out(count);
    EXPECT_EQ(DecodeAdpcm(out, in, count), CodecStatus::Ok);
    return out;
}

TEST(VidcDecoder, TableRows) {
    struct Row {
        uint8_t byte;
        int16_t value;
    };
    const Row rows[] = {
        {0, 3},
        {1, -1},
        {254, 31683},
        {255, -31681}, // the four that depart from the rule
        {2, 11},
        {3, -5},
        {30, 123},
        {31, -117},
        {32, 131},
        {33, -125},
        {34, 143},
        {64, 383},
        {65, -377},
        {128, 1895},
        {129, -1889},
        {224, 16007},
        {225, -16001},
        {252, 30087},
        {253, -30081},
        // chord starts: magnitudes 380, 884, 1892, 3908, 7940 and 16004
        {96, 887},
        {160, 3911},
        {192, 7943},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Vidc(r.byte), r.value) << int{r.byte};
}

TEST(VidcDecoder, RangeAndSignBit) {
    int16_t lowest = 0, highest = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const int16_t v = Vidc(static_cast<uint8_t>(b));
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        // Bit 0 is the sign: the pair b, b+1 mirrors about 1 (rule) or is the exception pair.
        if ((b & 1u) == 0 && b != 0 && b != 254) {
            EXPECT_GT(v, 3) << b;
            EXPECT_EQ(Vidc(static_cast<uint8_t>(b + 1)), 6 - v) << b;
        }
    }
    EXPECT_EQ(lowest, -31681);
    EXPECT_EQ(highest, 31683);
}

TEST(AdpcmDecoder, KnownSequences) {
    EXPECT_EQ(Adpcm({0x70, 0x08, 0x77, 0xFF}, 8), (std::vector<int16_t>{11, 13, 14, 13, 35, 81, -20, -240}));
    // An odd count stops after the high nibble of the last byte read.
    EXPECT_EQ(Adpcm({0x70, 0x08}, 3), (std::vector<int16_t>{11, 13, 14}));
    EXPECT_TRUE(Adpcm({}, 0).empty());
}

// Twelve codes of 7 climb the step index by 8 each, to 88 (the top step,
// 32767) and no further; code 9 then steps down by 32767 / 8 + 32767 / 4
// from the saturated 32767, and code 1 back up with step 87 (29794).
TEST(AdpcmDecoder, TheStepIndexStopsAtTheTopStep) {
    const std::vector<int16_t> out = Adpcm({0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x91}, 14);
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out[11], 32767);
    EXPECT_EQ(out[12], 32767 - (4095 + 8191));
    EXPECT_EQ(out[13], 32767 - (4095 + 8191) + (3724 + 7448));
}

TEST(AdpcmDecoder, LongRunsClimbAndSaturate) {
    for (const bool negative : {false, true}) {
        const std::vector<uint8_t> run(200, negative ? 0xFF : 0x77);
        const std::vector<int16_t> out = Adpcm(run, 400);
        const std::vector<int16_t> head = {11, 41, 104, 240, 533, 1164};
        for (size_t i = 0; i < head.size(); ++i)
            EXPECT_EQ(out[i], negative ? -head[i] : head[i]) << i << (negative ? " negative" : "");
        for (size_t i = 100; i < out.size(); ++i)
            ASSERT_EQ(out[i], negative ? -32768 : 32767) << i;
    }
}

TEST(Decoders, RefuseBuffersTooShort) {
    const uint8_t in[2] = {0x12, 0x34};
    int16_t out[4] = {};
    EXPECT_EQ(DecodeAdpcm(out, {in, 2}, 5), CodecStatus::SourceTooShort);
    EXPECT_EQ(DecodeAdpcm({out, 3}, {in, 2}, 4), CodecStatus::OutputTooShort);
    EXPECT_EQ(DecodeVidc(out, {in, 2}, 3), CodecStatus::SourceTooShort);
    EXPECT_EQ(DecodeVidc({out, 1}, {in, 2}, 2), CodecStatus::OutputTooShort);
}

// ---- Sound records ----

std::vector<int16_t> SamplesOf(const VornSound &sound) {
    const SIZE_T size = GlobalSize(sound.sampleData);
    std::vector<int16_t> out(size / 2);
    const void *block = GlobalLock(sound.sampleData);
    if (size != 0) std::memcpy(out.data(), block, out.size() * 2);
    GlobalUnlock(sound.sampleData);
    return out;
}

// Source bytes in a heap block of exactly their size, so that a read past
// the end is caught.
std::unique_ptr<uint8_t[]> Exact(std::initializer_list<uint8_t> bytes) {
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

TEST(SoundRecords, DecodersFillA16BitMonoBlock) {
    void *format = std::malloc(8);
    VornSound sound;
    VornSound_Init(&sound);
    sound.waveFormat = format; // the Create operations leave it alone
    const auto vidc = Exact({0, 1, 2});
    VornSound_CreateVIDC(&sound, 8000, vidc.get(), 3);
    EXPECT_EQ(GlobalSize(sound.sampleData), 6u);
    EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{3, -1, 11}));
    EXPECT_EQ(sound.formatFlags, 1u);
    EXPECT_EQ(sound.sampleRate, 8000u);
    EXPECT_EQ(sound.waveFormat, format);
    EXPECT_EQ(GlobalFlags(sound.sampleData) & GMEM_LOCKCOUNT, 0u); // unlocked after filling
    VornSound_Discard(&sound);                                     // releases the format block too

    VornSound_Init(&sound);
    const auto adpcm = Exact({0x70, 0x08}); // three codes read from two bytes only
    VornSound_CreateADPCM(&sound, 22050, adpcm.get(), 3);
    EXPECT_EQ(GlobalSize(sound.sampleData), 6u);
    EXPECT_EQ(SamplesOf(sound), (std::vector<int16_t>{11, 13, 14}));
    EXPECT_EQ(sound.formatFlags, 1u);
    EXPECT_EQ(sound.waveFormat, nullptr);
    VornSound_Discard(&sound);
}

TEST(SoundRecords, CreateCopiesBytesAndKeepsTheFlags) {
    VornSound sound;
    VornSound_Init(&sound);
    const auto bytes = Exact({1, 2, 3, 4, 5});
    VornSound_Create(&sound, 44100, bytes.get(), 5, 3);
    EXPECT_EQ(sound.formatFlags, 3u);
    EXPECT_EQ(sound.sampleRate, 44100u);
    ASSERT_EQ(GlobalSize(sound.sampleData), 5u);
    const auto *block = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
    EXPECT_EQ(std::memcmp(block, bytes.get(), 5), 0);
    GlobalUnlock(sound.sampleData);
    VornSound_Discard(&sound);
}

TEST(SoundRecords, ZeroCountsMakeEmptyBlocks) {
    VornSound sound;
    for (int kind = 0; kind < 3; ++kind) {
        VornSound_Init(&sound);
        if (kind == 0) VornSound_Create(&sound, 1, nullptr, 0, 0);
        if (kind == 1) VornSound_CreateVIDC(&sound, 1, nullptr, 0);
        if (kind == 2) VornSound_CreateADPCM(&sound, 1, nullptr, 0);
        ASSERT_NE(sound.sampleData, nullptr) << kind;
        EXPECT_EQ(GlobalSize(sound.sampleData), 0u) << kind;
        VornSound_Discard(&sound);
    }
}

TEST(SoundRecords, InitTouchesOnlyTheFormatAndDiscardTwiceReleasesOnce) {
    VornSound sound;
    sound.sampleData = reinterpret_cast<HGLOBAL>(uintptr_t{0x1234});
    sound.formatFlags = 77;
    sound.sampleRate = 99;
    sound.waveFormat = &sound;
    VornSound_Init(&sound);
    EXPECT_EQ(sound.sampleData, reinterpret_cast<HGLOBAL>(uintptr_t{0x1234}));
    EXPECT_EQ(sound.formatFlags, 77u);
    EXPECT_EQ(sound.sampleRate, 99u);
    EXPECT_EQ(sound.waveFormat, nullptr);

    const auto bytes = Exact({9});
    VornSound_CreateVIDC(&sound, 1000, bytes.get(), 1);
    HGLOBAL block = sound.sampleData;
    VornSound_Discard(&sound);
    EXPECT_EQ(sound.sampleData, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u); // freed: the handle is no longer known
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);
    EXPECT_EQ(sound.formatFlags, 1u);
    EXPECT_EQ(sound.sampleRate, 1000u);
    VornSound_Discard(&sound); // nothing left to release
    EXPECT_EQ(sound.sampleData, nullptr);
}

} // namespace
