// Sound libraries from tables of all three forms, made by the writer and by
// hand, and tables that do not fit their chunk.
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/sound_tables.hpp"
#include "support/table_bytes.hpp"

namespace {

using sound_test::Bytes;
using sound_test::Chunk;
using sound_test::ExactCopy;
using sound_test::Words;
using sound_test::operator+;

// Feeds sound tables to VornSoundLib_Create and checks the sounds that come out, then checks the
// writer's encoders against the player's decoders and scales. Table and Entry lay out a chunk by
// hand: a count of 4 bytes, entries of 16 bytes, then the data. Offsets count from the start of
// that layout, so data after n entries begins at 4 + 16 * n. Library creates and discards a
// library around such bytes, and BlockBytes and Samples copy a sound's block out under a lock so
// that it can be compared.
std::vector<uint8_t> BlockBytes(const VornSound &sound) {
    std::vector<uint8_t> out(GlobalSize(sound.sampleData));
    const void *block = GlobalLock(sound.sampleData);
    if (!out.empty()) std::memcpy(out.data(), block, out.size());
    GlobalUnlock(sound.sampleData);
    return out;
}

// Copying the bytes avoids reading them through a pointer of another type. A last odd byte is
// dropped.
std::vector<int16_t> Samples(const VornSound &sound) {
    const std::vector<uint8_t> bytes = BlockBytes(sound);
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Owns the library it creates and discards it at the end of the scope, so it is used in place and
// not copied.
struct Library {
    VornSoundLib lib{};
    // Create returns 0 when it makes nothing, so -1 stays distinct from its results in these
    // tests.
    int32_t made = -1;
    explicit Library(const Bytes &area) {
        const ExactCopy copy(area);
        // Create leaves the record as it was when the area has no table, so it must be a valid
        // empty library before the call for the destructor to work.
        VornSoundLib_Init(&lib);
        made = VornSoundLib_Create(&lib, copy.data(), copy.size);
    } // the area goes here: the library must not need it any more
    ~Library() { VornSoundLib_Discard(&lib); }
    // The index is not checked, so tests first assert the number made where it matters.
    const VornSound &operator[](int i) const { return lib.sounds[i]; }
};

// A table chunk of one form: entryCount, the entries, then the sample data.
Bytes Table(const std::string &tag, const std::vector<Bytes> &entries, const Bytes &tail = {}) {
    // The count is that of the entries passed in; tests that need a false count build the chunk
    // themselves.
    Bytes data = Words({static_cast<uint32_t>(entries.size())});
    for (const Bytes &e : entries)
        data = data + e;
    return Chunk(tag, data + tail);
}

// Rates are signed because logarithmic codes may be negative. The cast keeps the bits, so -4096 is
// stored as 0xFFFFF000.
Bytes Entry(uint32_t offset, uint32_t length, int32_t rate, int32_t format = 0) {
    return Words({offset, length, static_cast<uint32_t>(rate), static_cast<uint32_t>(format)});
}

TEST(SoundLibrary, WriterTablesOfEachFormDecodeTheirSounds) {
    // Values of the VIDC scale, which survive VIDC encoding exactly.
    const std::vector<int16_t> wave = {11, -5, 131, 1895, -1889, 16007, 31683, -31681};
    // WAV1 is given VIDC sounds and WAV2 ADPCM sounds, while WAV3 holds VIDC and PCM side by side.
    for (const vornfilm::SoundTableForm form :
         {vornfilm::SoundTableForm::Wav1, vornfilm::SoundTableForm::Wav2, vornfilm::SoundTableForm::Wav3}) {
        vornfilm::Soundtrack track;
        track.form = form;
        const vornfilm::SoundKind kind =
            form == vornfilm::SoundTableForm::Wav2 ? vornfilm::SoundKind::Adpcm : vornfilm::SoundKind::Vidc;
        track.sounds.push_back({kind, 8000, wave, {}, 1});
        // Three samples make an odd count, which in ADPCM ends in the middle of a byte.
        track.sounds.push_back({kind, 22050, {wave.begin(), wave.begin() + 3}, {}, 1});
        if (form == vornfilm::SoundTableForm::Wav3)
            track.sounds.push_back({vornfilm::SoundKind::Pcm, 11025, wave, {}, 1});
        const Library library(vornfilm::BuildSoundChunkData(track));
        ASSERT_EQ(library.made, static_cast<int32_t>(track.sounds.size()));
        ASSERT_EQ(library.lib.soundCount, library.made);
        for (size_t i = 0; i < track.sounds.size(); ++i) {
            const VornSound &sound = library[static_cast<int>(i)];
            const auto &source = track.sounds[i];
            // The rate must come back exactly even through a logarithmic code: 8000 is stored as
            // 20340, which reads as 8000 again.
            EXPECT_EQ(sound.sampleRate, source.sampleRate) << i;
            EXPECT_EQ(sound.formatFlags, 1u) << i;
            const std::vector<int16_t> decoded = Samples(sound);
            ASSERT_EQ(decoded.size(), source.samples.size()) << i;
            // ADPCM loses detail, so for it the number of samples is all that is compared.
            if (source.kind != vornfilm::SoundKind::Adpcm) {
                EXPECT_EQ(decoded, source.samples) << i;
            }
        }
    }
}

TEST(SoundLibrary, FirstFormInOrderWinsWhereverItLies) {
    const Bytes vidc = {2};    // 11
    const Bytes copy = {9, 9}; // two PCM bytes
    const Bytes wav3 = Table("WAV3", {Entry(20, 2, 1000, 0)}, copy);
    const Bytes wav1 = Table("WAV1", {Entry(20, 1, 0)}, vidc);
    // The WAV3 table comes first in the area, yet WAV1 must be chosen. The results tell them
    // apart: WAV1 gives one sample of 11 at 256 Hz, whereas WAV3 would give the bytes 9, 9 at 1000
    // Hz.
    const Library library(Chunk("JUNK", {1, 2, 3}) + wav3 + wav1);
    ASSERT_EQ(library.made, 1);
    EXPECT_EQ(Samples(library[0]), std::vector<int16_t>{11});
    EXPECT_EQ(library[0].sampleRate, 256u);
}

TEST(SoundLibrary, LogarithmicRatesAndHertz) {
    struct Case {
        int32_t rate;
        uint32_t hz;
    };
    // The rate is 256 * 2^(code / 4096), rounded to the nearest whole number, so 4096 codes make
    // an octave. Code -36864 is nine octaves down, which is 0.5 and rounds to 1; one code lower
    // falls just under and gives 0.
    const Case cases[] = {{0, 256},       {4096, 512},    {-4096, 128}, {20340, 8000},
                          {26331, 22050}, {30427, 44099}, {-36864, 1},  {-36865, 0}};
    // The sounds have length 0, since the rates alone are under test.
    std::vector<Bytes> entries;
    for (const Case &c : cases)
        entries.push_back(Entry(4, 0, c.rate));
    const Library logarithmic(Table("WAV2", entries));
    ASSERT_EQ(logarithmic.made, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(logarithmic[static_cast<int>(i)].sampleRate, cases[i].hz) << cases[i].rate;
    // WAV3 stores plain hertz, so the same field is taken as it stands.
    const Library hertz(Table("WAV3", {Entry(4, 0, 22050, 1)}));
    EXPECT_EQ(hertz[0].sampleRate, 22050u);
}

TEST(SoundLibrary, Wav3FormatsChooseTheCreator) {
    struct Case {
        int32_t format;
        uint32_t flags;
        size_t blockBytes; // from four data bytes
    };
    // Formats 4 and 8 are decoded to 16-bit samples, so their flags become 1 and their blocks
    // grow. The others are copied byte for byte, and of those 64 alone comes out with flags that
    // differ from its format.
    const Case cases[] = {
        {4, 1, 8},  // VIDC: four samples
        {8, 1, 16}, // ADPCM: dataLength counts codes, so 8 of them from four bytes
        {0, 0, 4},   {1, 1, 4},
        {2, 2, 4},   {3, 3, 4},
        {19, 19, 4}, {20, 20, 4}, // an offset into the chunk: plain 8-bit mono
        {64, 20, 4}, {-1, 0xFFFFFFFFu, 4},
    };
    const Bytes data = {0x10, 0x20, 0x30, 0x40};
    std::vector<Bytes> entries;
    for (const Case &c : cases) {
        // Two codes fit in a byte, so ADPCM needs a length of 8 to use all four bytes.
        const uint32_t length = c.format == 8 ? 8 : 4;
        // All ten entries share the data that starts at 4 + 16 * 10 = 164.
        entries.push_back(Entry(static_cast<uint32_t>(4 + 16 * std::size(cases)), length, 1000, c.format));
    }
    const Library library(Table("WAV3", entries, data));
    ASSERT_EQ(library.made, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const VornSound &sound = library[static_cast<int>(i)];
        EXPECT_EQ(sound.formatFlags, cases[i].flags) << cases[i].format;
        EXPECT_EQ(GlobalSize(sound.sampleData), cases[i].blockBytes) << cases[i].format;
        EXPECT_EQ(sound.waveFormat, nullptr) << cases[i].format;
    }
    // Index 2 is the format 0 case and index 0 the VIDC case, so these two checks depend on the
    // order of the cases.
    EXPECT_EQ(BlockBytes(library[2]), data);
    EXPECT_EQ(Samples(library[0])[0], vornfilm::sound::kVidcTable[0x10]);
}

TEST(SoundLibrary, AdpcmLengthCountsCodesAndOffsetsCountFromTheTable) {
    // Five codes read from three bytes that end the chunk exactly.
    const Library five(Table("WAV2", {Entry(20, 5, 0)}, {0x70, 0x08, 0x77}));
    // Codes are taken from the high half of a byte first, so the fifth is the first 7 of 0x77 and
    // the last half byte stays unread.
    EXPECT_EQ(Samples(five[0]), (std::vector<int16_t>{11, 13, 14, 13, 35}));
    // Offset 4 is the first entry itself: its bytes are the sound.
    const Library self(Table("WAV3", {Entry(4, 16, 8000, 0)}));
    EXPECT_EQ(BlockBytes(self[0]), Entry(4, 16, 8000, 0));
}

TEST(SoundLibrary, NoTableLeavesTheRecordAndEmptyTablesMakeNothing) {
    VornSoundLib lib;
    // The marker and the count of 12 show whether Create wrote to the record. The library owns
    // nothing here, so it must not be discarded: marker lives on the stack.
    VornSound marker{};
    lib.sounds = &marker;
    lib.soundCount = 12;
    // The tag shares its first three letters with the real ones, so a match on those alone would
    // fail here.
    const Bytes noTable = Chunk("WAVE", Words({1}));
    EXPECT_EQ(VornSoundLib_Create(&lib, noTable.data(), static_cast<uint32_t>(noTable.size())), 0);
    EXPECT_EQ(lib.sounds, &marker);
    EXPECT_EQ(lib.soundCount, 12);
    EXPECT_EQ(VornSoundLib_Create(&lib, nullptr, 0), 0);

    struct Case {
        const char *name;
        Bytes area;
    };
    // Unlike above, a table is found in each of these, so the record is set to empty instead of
    // being left alone. The last case has 8 of the 16 bytes its entry needs.
    const Case cases[] = {
        {"no entries", Table("WAV1", {})},
        {"negative entryCount", Chunk("WAV3", Words({0xFFFFFFFFu}) + Entry(4, 4, 8000, 0))},
        {"no room for entryCount", Chunk("WAV1", {1, 0})},
        {"first entry cut short", Chunk("WAV1", Words({1, 4, 0}))},
    };
    for (const Case &c : cases) {
        const Library library(c.area);
        EXPECT_EQ(library.made, 0) << c.name;
        EXPECT_EQ(library.lib.sounds, nullptr) << c.name;
        EXPECT_EQ(library.lib.soundCount, 0) << c.name;
    }
}

TEST(SoundLibrary, TablesThatDoNotFitTheirChunk) {
    // Five entries announced, two present: the table ends with the second.
    Bytes cut = Words({5}) + Entry(36, 1, 0) + Entry(36, 1, 4096) + Bytes{2};
    // The chunk holds 4 + 32 + 1 = 37 bytes, so a single byte follows the second entry. That byte,
    // at offset 36, is the data of both sounds.
    const Library shortTable(Chunk("WAV1", cut));
    EXPECT_EQ(shortTable.made, 2);
    EXPECT_EQ(shortTable.lib.soundCount, 2);
    // Code 4096 reads as 512 Hz, which shows that the second entry was read as well as counted.
    EXPECT_EQ(shortTable[1].sampleRate, 512u);

    // Entries whose data is outside the chunk are empty; the others keep
    // their places.
    struct Case {
        const char *name;
        Bytes entry;
        size_t blockBytes;
    };
    // The data starts at 84 and the chunk ends at 87.
    const uint32_t dataAt = 4 + 16 * 5, dataLength = 3; // three data bytes close the table
    // Offset 84 with length 3 ends exactly at 87 and is kept. In 32 bits 85 + 0xFFFFFFFF wraps to
    // 84, which would pass a plain check of the sum against 87. Seven ADPCM codes need four bytes,
    // one more than there are.
    const Case cases[] = {
        {"inside", Entry(dataAt, 3, 1000, 0), 3},
        {"one byte past", Entry(dataAt, 4, 1000, 0), 0},
        {"offset past the end", Entry(dataAt + 4, 0, 1000, 0), 0},
        {"length that wraps", Entry(dataAt + 1, 0xFFFFFFFFu, 1000, 0), 0},
        {"ADPCM one byte past", Entry(dataAt, 2 * dataLength + 1, 1000, 8), 0},
    };
    std::vector<Bytes> entries;
    for (const Case &c : cases)
        entries.push_back(c.entry);
    const Library library(Table("WAV3", entries, {1, 2, 3}));
    // Entries that do not fit still count, so sound numbers used elsewhere keep their meaning.
    ASSERT_EQ(library.made, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(GlobalSize(library[static_cast<int>(i)].sampleData), cases[i].blockBytes) << cases[i].name;
}

// Tables whose entries all describe the same data: what their sounds take
// stays within 16 bytes a chunk byte and 64 KiB, the sounds up to that bound
// are whole, and the ones past it are empty with their rates and flags.
TEST(SoundLibrary, SharedDataTakesNoMoreThanTheBound) {
    struct Case {
        const char *name;
        int32_t format;
        uint32_t dataLength; // of each entry, over the same 128 KiB
        // An ADPCM byte becomes two samples of two bytes, four times its size, and a VIDC byte
        // becomes one sample, twice its size.
        size_t blockBytes;   // of each sound that is made
        uint32_t flags;
    };
    // Without a bound the PCM case alone would take 8192 * 128 KiB, which is 1 GiB, from a chunk
    // of about 256 KiB.
    const uint32_t dataBytes = 128 * 1024, entries = 8192;
    const Case cases[] = {
        {"PCM", 1, dataBytes, dataBytes, 1},
        {"ADPCM", 8, 2 * dataBytes, 4 * dataBytes, 1},
        {"VIDC", 4, dataBytes, 2 * dataBytes, 1},
    };
    Bytes data(dataBytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const Case &c : cases) {
        const uint32_t dataAt = 4 + 16 * entries;
        std::vector<Bytes> table(entries, Entry(dataAt, c.dataLength, 22050, c.format));
        const Bytes area = Table("WAV3", table, data);
        // The chunk's data is 262148 bytes, so the bound is 4194368 + 65536 = 4259904. That allows
        // 32 PCM, 8 ADPCM or 16 VIDC sounds, 4194304 bytes in all three cases.
        const uint64_t bound = uint64_t{dataAt + dataBytes} * 16 + 65536;
        const Library library(area);
        ASSERT_EQ(library.made, static_cast<int32_t>(entries)) << c.name;
        uint64_t taken = 0;
        size_t whole = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const VornSound &sound = library[static_cast<int>(i)];
            EXPECT_EQ(sound.sampleRate, 22050u) << c.name;
            EXPECT_EQ(sound.formatFlags, c.flags) << c.name;
            // A null handle marks a sound that was refused for space; its rate and flags have been
            // checked already.
            if (sound.sampleData == nullptr) continue;
            ASSERT_EQ(GlobalSize(sound.sampleData), c.blockBytes) << c.name << " sound " << i;
            // The two numbers agree as long as no empty sound came before, so the refused ones
            // must form one run at the end.
            ASSERT_EQ(whole, i) << c.name << ": sound " << i << " made after an empty one";
            taken += c.blockBytes;
            ++whole;
        }
        EXPECT_LE(taken, bound) << c.name;
        // One more sound would have gone over the bound, so creation did not stop too early.
        EXPECT_GT(taken + c.blockBytes, bound) << c.name << ": stopped before the bound";
        EXPECT_EQ(BlockBytes(library[0]).size(), c.blockBytes) << c.name;
        // PCM is copied unchanged, so the last sound made can be compared with the source
        // directly.
        if (c.format == 1) {
            EXPECT_EQ(BlockBytes(library[static_cast<int>(whole - 1)]), data) << c.name;
        }
    }

    // A few entries sharing a small sound all keep it (the slack), and an
    // entry smaller than what is left is still made after a large one that
    // was not.
    std::vector<Bytes> few(8, Entry(4 + 16 * 9, 4000, 8000, 8));
    // The chunk's data is 4 + 144 + 2000 = 2148 bytes, and 16 times that is 34368. The eight large
    // sounds take 64000 bytes, so they fit thanks to the extra 65536.
    few.push_back(Entry(4 + 16 * 9, 2, 8000, 8));
    const Library shared(Table("WAV3", few, Bytes(2000, 0x17)));
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(shared[i].sampleData, nullptr) << "shared sound " << i;
    std::vector<Bytes> mixed(5, Entry(4 + 16 * 6, 1 << 17, 8000, 8)); // 256 KiB each, from 64 KiB
    // The bound is 65636 * 16 + 65536 = 1115712. Four large sounds take 1048576 and leave 67136,
    // too little for the fifth but enough for these 16 bytes.
    mixed.push_back(Entry(4 + 16 * 6, 16, 8000, 0));
    const Library afterRefused(Table("WAV3", mixed, Bytes(1 << 16, 1)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GlobalSize(afterRefused[i].sampleData), size_t{1} << 18) << "large sound " << i;
    EXPECT_EQ(afterRefused[4].sampleData, nullptr);
    EXPECT_EQ(GlobalSize(afterRefused[5].sampleData), 16u);
}

TEST(SoundLibrary, DiscardReleasesEverySoundOnce) {
    VornSoundLib lib;
    VornSoundLib_Init(&lib);
    // Both entries use the one byte at 4 + 32 = 36, one copied and one decoded, so blocks from
    // both ways of creating a sound are released.
    const Bytes area = Table("WAV3", {Entry(36, 1, 1, 0), Entry(36, 1, 1, 4)}, {7});
    ASSERT_EQ(VornSoundLib_Create(&lib, area.data(), static_cast<uint32_t>(area.size())), 2);
    // The handles are saved first because Discard clears the pointer through which they are
    // reached.
    const HGLOBAL first = lib.sounds[0].sampleData, second = lib.sounds[1].sampleData;
    VornSoundLib_Discard(&lib);
    EXPECT_EQ(lib.sounds, nullptr);
    EXPECT_EQ(lib.soundCount, 0);
    EXPECT_EQ(GlobalFlags(first), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalFlags(second), GMEM_INVALID_HANDLE);
    VornSoundLib_Discard(&lib); // empty: nothing to do
    EXPECT_EQ(lib.sounds, nullptr);
}

// ---- The writer's encoders against the player's decoders ----

TEST(SoundEncoders, VidcTakesTheNearestTableValue) {
    std::vector<int16_t> sweep;
    // The counter is an int because the step after the last value, 32759, goes to 32796, beyond
    // the range of int16_t. The sweep also passes both ends of the table, -31681 and 31683.
    for (int v = -32768; v <= 32767; v += 37)
        sweep.push_back(static_cast<int16_t>(v));
    const std::vector<uint8_t> bytes = vornfilm::EncodeVidc(sweep);
    ASSERT_EQ(bytes.size(), sweep.size());
    for (size_t i = 0; i < sweep.size(); ++i) {
        // Comparing distances instead of bytes lets the encoder choose freely where two table
        // values are equally near.
        const int chosen = std::abs(vornfilm::sound::kVidcTable[bytes[i]] - sweep[i]);
        for (int16_t value : vornfilm::sound::kVidcTable)
            ASSERT_LE(chosen, std::abs(value - sweep[i])) << sweep[i];
    }
}

TEST(SoundEncoders, AdpcmIsInverseToTheDecoder) {
    // The decoded known sequence encodes back to its codes.
    const std::vector<int16_t> decoded = {11, 13, 14, 13, 35, 81, -20, -240};
    EXPECT_EQ(vornfilm::EncodeAdpcm(decoded), (std::vector<uint8_t>{0x70, 0x08, 0x77, 0xFF}));
    // An odd count fills the last half byte with 0, so the second byte is 0x00 and not 0x08 as in
    // the longer sequence.
    EXPECT_EQ(vornfilm::EncodeAdpcm(std::vector<int16_t>{11, 13, 14}), (std::vector<uint8_t>{0x70, 0x00}));

    // A tone survives the round trip closely once the step has adapted.
    std::vector<int16_t> tone;
    for (int i = 0; i < 4000; ++i)
        tone.push_back(static_cast<int16_t>(12000 * std::sin(i * 0.05)));
    const std::vector<uint8_t> codes = vornfilm::EncodeAdpcm(tone);
    VornSound sound;
    VornSound_Init(&sound);
    // The length is the number of codes, one for each sample, and not the size of the byte vector,
    // which is half as large.
    VornSound_CreateADPCM(&sound, 8000, codes.data(), static_cast<uint32_t>(tone.size()));
    const std::vector<int16_t> back = Samples(sound);
    ASSERT_EQ(back.size(), tone.size());
    // The decoder starts with a small step and lags behind a loud tone at first, so the first 200
    // samples are left out.
    for (size_t i = 200; i < tone.size(); ++i)
        ASSERT_NEAR(back[i], tone[i], 400) << i;
    VornSound_Discard(&sound);
}

TEST(SoundEncoders, RateCodesAreTheNearestOnThePlayersScale) {
    struct Case {
        double hz;
        int32_t code;
    };
    // The code is 4096 * log2(hz / 256), rounded to the nearest: 8000 Hz gives 20339.85, so 20340.
    // Doubling the rate adds 4096, as 16000 Hz shows with 24436.
    for (const Case c : {Case{8000, 20340}, Case{22050, 26331}, Case{256, 0}, Case{512, 4096},
                         Case{16000, 24436}, Case{4000, 16244}, Case{8477, 20682}, Case{7550, 19998}})
        EXPECT_EQ(vornfilm::RateToLogCode(c.hz), c.code) << c.hz;
    // Zero has no logarithm, so it must be refused instead of being given a code.
    EXPECT_THROW(vornfilm::RateToLogCode(0), vornfilm::WriterError);
}

TEST(SoundEncoders, TablesRefuseWhatTheyCannotHold) {
    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav1;
    track.sounds.push_back({vornfilm::SoundKind::Adpcm, 8000, {1, 2}, {}, 1});
    EXPECT_THROW(vornfilm::BuildSoundChunkData(track), vornfilm::WriterError);
    track.form = vornfilm::SoundTableForm::Wav3;
    // In a WAV3 table format 4 means VIDC to the player, so PCM bytes with these flags would be
    // decoded as something else.
    track.sounds[0] = {vornfilm::SoundKind::Pcm, 8000, {}, {1, 2}, 4};
    EXPECT_THROW(vornfilm::BuildSoundChunkData(track), vornfilm::WriterError);
    // With flags of 0 the sound no longer stands in the way, and the failures below come from the
    // events.
    track.sounds[0].formatFlags = 0;
    track.frameEvents = {{{1, 0, 127, 0, 255}}};
    EXPECT_THROW(vornfilm::BuildEventChunkData(track, 1), vornfilm::WriterError); // sound 1 of 1
    track.frameEvents = {{}, {}};
    EXPECT_THROW(vornfilm::BuildEventChunkData(track, 1),
                 vornfilm::WriterError); // two frames of events, one frame
    // Pan is the second value and runs from -127 to 127, so -128 is just outside although it fits
    // in a signed byte.
    track.frameEvents = {{{0, -128, 127, 0, 255}}};
    EXPECT_THROW(vornfilm::BuildEventChunkData(track, 1), vornfilm::WriterError);
}

} // namespace
