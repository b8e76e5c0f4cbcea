// Soundtracks: the cursor's walk over frame records, the events each record
// starts (one channel: the last one goes on sounding), and event data that
// does not fit the frames asked for.
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/capture_support.hpp"
#include "sound/log_rate.hpp"
#include "support/table_bytes.hpp"

namespace {

using sound_test::AtLevel;
using sound_test::Bytes;
using sound_test::DeviceVolume;
using sound_test::Listening;
using sound_test::Words;
using sound_test::operator+;

constexpr uint32_t kRate = 8000;
constexpr int kSounds = 4;

// Sound i holds one value throughout, 1000 x (i + 1), so what is heard names it.
int16_t ValueOf(int sound) {
    return static_cast<int16_t>(1000 * (sound + 1));
}

Bytes SoundArea() {
    vornfilm::Soundtrack track;
    for (int i = 0; i < kSounds; ++i)
        track.sounds.push_back(
            {vornfilm::SoundKind::Pcm, kRate, std::vector<int16_t>(4000, ValueOf(i)), {}, 1});
    return vornfilm::BuildSoundChunkData(track);
}

// A 16-byte event: sound number and bits, then volume code, pitch code, duration.
Bytes Event(uint32_t firstWord, int32_t volumeCode = 383, int32_t pitchCode = 0, int32_t duration = 255) {
    return Words({firstWord, static_cast<uint32_t>(volumeCode), static_cast<uint32_t>(pitchCode),
                  static_cast<uint32_t>(duration)});
}

Bytes Record(const std::vector<Bytes> &events) {
    const auto length = static_cast<uint32_t>(16 * events.size() + 8);
    Bytes out = Words({length});
    for (const Bytes &e : events)
        out = out + e;
    return out + Words({length});
}

class Track : public ::testing::Test {
  protected:
    void Make(const Bytes &events, const Bytes &sounds = SoundArea()) {
        VornSoundtrack_Init(&track_);
        const sound_test::ExactCopy soundCopy(sounds), eventCopy(events);
        VornSoundtrack_Create(&track_, soundCopy.data(), soundCopy.size, eventCopy.data(), eventCopy.size);
        made_ = true;
    }
    void TearDown() override {
        if (made_) VornSoundtrack_Discard(&track_);
    }
    // The sound heard now, by its number; nullopt for silence.
    std::optional<int> Heard() {
        const std::vector<int16_t> frame = capture_.Render(1);
        if (frame[0] == 0 && frame[1] == 0) return std::nullopt;
        for (int i = 0; i < kSounds; ++i)
            if (frame[0] == AtLevel(ValueOf(i), 32767) && frame[1] == frame[0]) return i;
        ADD_FAILURE() << "heard " << frame[0] << ", " << frame[1];
        return -1;
    }
    void Show(int32_t frame) { VornSoundtrack_PlayFrame(&track_, frame); }
    void ExpectCursor(int32_t frame, int32_t offset, const char *name) {
        EXPECT_EQ(track_.cursorFrame, frame) << name;
        EXPECT_EQ(track_.cursorOffset, offset) << name;
    }

    Listening capture_{kRate, 2};
    VornSoundtrack track_{};
    bool made_ = false;
};

TEST_F(Track, RecordsOf8_24_40BytesPlayNoneOneAndTwoEvents) {
    Make(Record({}) + Record({Event(1)}) + Record({Event(0), Event(2)}));
    Show(0);
    EXPECT_EQ(Heard(), std::nullopt);
    ExpectCursor(0, 0, "frame 0");
    Show(1);
    EXPECT_EQ(Heard(), 1);
    ExpectCursor(1, 8, "frame 1");
    Show(2);
    EXPECT_EQ(Heard(), 2); // the second event cuts off the first
    ExpectCursor(2, 32, "frame 2");
    Show(1); // back one: 32 - 24, the closing word of frame 1's record
    ExpectCursor(1, 8, "back to frame 1");
    EXPECT_EQ(Heard(), 1);
    Show(0); // a frame without events leaves the sound playing
    EXPECT_EQ(Heard(), 1);
}

TEST_F(Track, CursorWalksFromFrameFive) {
    // Frame f has f % 3 events, so records differ in length.
    std::vector<int32_t> offsets = {0};
    Bytes events;
    for (int f = 0; f < 12; ++f) {
        std::vector<Bytes> list;
        for (int e = 0; e < f % 3; ++e)
            list.push_back(Event(static_cast<uint32_t>((f + e) % kSounds)));
        events = events + Record(list);
        offsets.push_back(static_cast<int32_t>(events.size()));
    }
    const int32_t targets[] = {5, 6, 4, 3, 10, 0, 11};
    for (const int32_t target : targets) {
        Make(events);
        Show(5);
        ASSERT_EQ(track_.cursorOffset, offsets[5]);
        Show(target);
        ExpectCursor(target, offsets[static_cast<size_t>(target)], std::to_string(target).c_str());
        if (target % 3 != 0) {
            EXPECT_EQ(Heard(), (target + target % 3 - 1) % kSounds) << target;
        }
        VornSoundtrack_Discard(&track_);
        made_ = false;
    }
}

TEST_F(Track, EventWordsSoundPanAndVolume) {
    struct Case {
        const char *name;
        uint32_t firstWord;
        int32_t volumeCode;
        std::optional<int> heard; // after sound 0 was started first
        DWORD volumeWord;
    };
    const Case cases[] = {
        {"bit 16 is not read", 0x00010003u, 383, 3, 0x7FFF7FFFu},
        {"bit 17 skips", 0x00020003u, 383, 0, 0x7FFF7FFFu},
        {"bit 23 skips", 0x00800002u, 383, 0, 0x7FFF7FFFu},
        {"sound number past the library skips", 0x00000004u, 383, 0, 0x7FFF7FFFu},
        {"pan -1 from 0xFF", 0xFF000001u, 383, 1, 0x7EFD8101u},
        {"pan 127 from 0x7F", 0x7F000001u, 383, 1, 0xFFFF0000u},
        {"volume code 256 is silent", 0x00000001u, 256, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        Make(Record({Event(0)}) + Record({Event(c.firstWord, c.volumeCode)}));
        Show(0);
        ASSERT_EQ(Heard(), 0);
        Show(1);
        EXPECT_EQ(DeviceVolume(), c.volumeWord) << c.name;
        if (c.heard == 1 && c.volumeWord != 0x7FFF7FFFu) {
            const std::vector<int16_t> frame = capture_.Render(1);
            EXPECT_EQ(frame[0], AtLevel(ValueOf(1), c.volumeWord & 0xFFFFu)) << c.name;
            EXPECT_EQ(frame[1], AtLevel(ValueOf(1), c.volumeWord >> 16)) << c.name;
        } else {
            EXPECT_EQ(Heard(), c.heard) << c.name;
        }
        VornSoundtrack_Discard(&track_);
        made_ = false;
    }
}

TEST(SoundtrackPitch, RateCodesBecomeWholeSemitones) {
    struct Case {
        int32_t pitchCode;
        uint32_t soundRate;
        int32_t pitch;
    };
    const Case cases[] = {
        {0, 8000, 0},      {20340, 8000, 0},  {24436, 8000, 12}, {16244, 8000, -12}, {20682, 8000, 1},
        {20681, 8000, 0},  {19998, 8000, -1}, {19999, 8000, 0},  {26331, 22050, 0},  {30427, 22050, 11},
        {-36865, 8000, 0}, {-50000, 8000, 0}, {4096, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vornfilm::sound::PitchForRateCode(c.pitchCode, c.soundRate), c.pitch)
            << c.pitchCode << " on " << c.soundRate;
}

TEST(SoundtrackPitch, EventRateReachesTheDevice) {
    // A "WAV1" sound at 8000 Hz played by an event asking for 16000 Hz opens
    // the device an octave up: captured at 16000 Hz it passes unchanged.
    Listening capture(16000, 1);
    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav1;
    const std::vector<int16_t> values = {131, -125, 1895, -1889, 16007};
    track.sounds.push_back({vornfilm::SoundKind::Vidc, 8000, values, {}, 1});
    track.frameEvents = {{{0, -127, 127, 16000, 255}}};
    const Bytes sounds = vornfilm::BuildSoundChunkData(track);
    const Bytes events = vornfilm::BuildEventChunkData(track, 1);
    VornSoundtrack soundtrack;
    VornSoundtrack_Init(&soundtrack);
    VornSoundtrack_Create(&soundtrack, sounds.data(), static_cast<uint32_t>(sounds.size()), events.data(),
                          static_cast<uint32_t>(events.size()));
    ASSERT_EQ(soundtrack.library.sounds[0].sampleRate, 8000u);
    VornSoundtrack_PlayFrame(&soundtrack, 0);
    // Left only at full volume, heard in mono: half of each value.
    std::vector<int16_t> want;
    for (int16_t v : values)
        want.push_back(static_cast<int16_t>(v / 2));
    EXPECT_EQ(capture.Render(5), want);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSoundtrack_Discard(&soundtrack);
}

TEST_F(Track, EventDataThatDoesNotFit) {
    struct Case {
        const char *name;
        Bytes events;
        std::vector<int32_t> shown;
        std::optional<int> heard;
        int32_t cursorFrame, cursorOffset;
    };
    const Bytes two = Record({Event(1)}) + Record({Event(2)}); // 24 + 24 bytes
    Bytes badClosing = two;
    badClosing[20] = 4; // frame 0's closing word: 4 instead of 24
    Bytes closingTooFar = two;
    closingTooFar[20] = 200;
    // A closing word of 0 would leave the cursor on frame 1's record, of 7
    // on the middle of an event: neither is a step back.
    Bytes zeroClosing = two, oddClosing = two;
    zeroClosing[20] = 0;
    oddClosing[20] = 7;
    const Case cases[] = {
        {"a frame beyond the last record", two, {0, 5}, 1, 0, 0},
        {"the frame just past the end", two, {1, 2}, 2, 1, 24},
        {"a record length below 8", Words({4, 4}) + two, {0}, std::nullopt, 0, 0},
        {"walking through a short record", Words({4, 4}) + two, {1}, std::nullopt, 0, 0},
        {"a negative record length", Words({0xFFFFFFF0u}) + two, {0}, std::nullopt, 0, 0},
        {"a record running past the copy", Words({56}) + Event(1) + Event(2), {0}, std::nullopt, 0, 0},
        {"an empty copy", {}, {0}, std::nullopt, 0, 0},
        {"an event running past the copy", Words({16}) + Words({3, 383, 0}), {0}, std::nullopt, 0, 0},
        {"a 16-byte record reads its event on", Words({16}) + Event(3), {0}, 3, 0, 0},
        {"a step back on a short closing word", badClosing, {1, 0}, 2, 1, 24},
        {"a step back before the start", closingTooFar, {1, 0}, 2, 1, 24},
        {"a step back on a zero closing word", zeroClosing, {1, 0}, 2, 1, 24},
        {"a step back on a closing word of 7", oddClosing, {1, 0}, 2, 1, 24},
        {"frame -1 from frame 0", two, {0, -1}, 1, 0, 0},
        {"frame -1 from frame 1 restarts", two, {1, -1}, 1, 0, 0},
        {"a frame below -1 restarts", two, {1, -7}, 1, 0, 0},
    };
    for (const Case &c : cases) {
        Make(c.events);
        for (const int32_t frame : c.shown)
            Show(frame);
        EXPECT_EQ(Heard(), c.heard) << c.name;
        ExpectCursor(c.cursorFrame, c.cursorOffset, c.name);
        VornSoundtrack_Discard(&track_);
        made_ = false;
        VornSound_CheckPlaying();
    }
}

TEST_F(Track, EmptyTracksIgnoreFramesAndTheCopyIsTheTracksOwn) {
    VornSoundtrack_Init(&track_);
    Show(0);
    EXPECT_EQ(Heard(), std::nullopt);

    Bytes events = Record({Event(2)});
    Make(events);
    events[4] = 1; // changing the source afterwards changes nothing
    Show(0);
    EXPECT_EQ(Heard(), 2);
    VornSoundtrack_Discard(&track_); // stops the sound it plays
    made_ = false;
    EXPECT_EQ(track_.events, nullptr);
    EXPECT_EQ(track_.library.sounds, nullptr);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    Show(0);
    EXPECT_EQ(Heard(), std::nullopt);

    // Without a sound table the events are kept, and none can play.
    Make(Record({Event(0)}), sound_test::Chunk("JUNK", {}));
    EXPECT_EQ(track_.library.soundCount, 0);
    EXPECT_EQ(track_.eventSize, 24u);
    Show(0);
    EXPECT_EQ(Heard(), std::nullopt);
}

} // namespace
