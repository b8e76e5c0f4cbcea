// The wave-output device of systems without Windows, through the winmm calls
// and the capture extension: return codes, header flags, order, loops,
// resets, formats, volume and pan, rate conversion and real-time play.
#if !defined(_WIN32)
#include <vornfilm/platform.h>
#include <vornfilm/wave_capture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr UINT kHeaderSize = sizeof(WAVEHDR);

// Derives the block align and byte rate from the other three: 8000 Hz, 2 channels, 16 bits give 4
// bytes a frame and 32000 bytes a second. Nothing is checked, so the refusal test can build
// formats such as 3 channels or 12 bits with it.
PCMWAVEFORMAT Format(DWORD rate, WORD channels, WORD bits) {
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// PCMWAVEFORMAT ends before the cbSize field of WAVEFORMATEX. The cast works because that field
// carries no meaning for WAVE_FORMAT_PCM; code behind waveOutOpen must not read it for such a
// format.
const WAVEFORMATEX *AsEx(const PCMWAVEFORMAT &f) {
    return reinterpret_cast<const WAVEFORMATEX *>(&f);
}

// Uses EXPECT because googletest's ASSERT macros need a function that returns void. After a failed
// open the caller therefore goes on with the null handle.
HWAVEOUT Open(DWORD rate, WORD channels = 1, WORD bits = 16, UINT id = WAVE_MAPPER) {
    HWAVEOUT handle = nullptr;
    const PCMWAVEFORMAT f = Format(rate, channels, bits);
    EXPECT_EQ(waveOutOpen(&handle, id, AsEx(f), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    return handle;
}

// A buffer of 16-bit samples (or raw bytes) with its header.
struct Buffer {
    std::vector<uint8_t> bytes;
    WAVEHDR header{};

    // Copies the samples as they lie in memory, two bytes each. The copy is skipped for an empty
    // vector, whose data pointer may be null. Returning the Buffer keeps lpData valid, since
    // moving a vector hands over its storage without relocating it.
    static Buffer Samples(std::vector<int16_t> samples, DWORD flags = 0, DWORD loops = 0) {
        Buffer b;
        b.bytes.resize(samples.size() * 2);
        if (!samples.empty()) std::memcpy(b.bytes.data(), samples.data(), b.bytes.size());
        b.Point(flags, loops);
        return b;
    }
    static Buffer Bytes(std::vector<uint8_t> raw) {
        Buffer b;
        b.bytes = std::move(raw);
        b.Point(0, 0);
        return b;
    }
    // Must come after bytes has its final size: a later resize could move the storage and leave
    // lpData pointing at freed memory.
    void Point(DWORD flags, DWORD loops) {
        header.lpData = reinterpret_cast<LPSTR>(bytes.data());
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
        header.dwFlags = flags;
        header.dwLoops = loops;
    }
    // The device writes its flags into this very header later on, so the Buffer has to stay where
    // it is until it is done or the device is reset. A failed ASSERT leaves only this function;
    // the calling test carries on.
    void Queue(HWAVEOUT device) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &header, kHeaderSize), MMSYSERR_NOERROR);
    }
    // The device sets the flags from a thread of its own: read them atomically.
    bool Done() { return (std::atomic_ref<DWORD>(header.dwFlags).load() & WHDR_DONE) != 0; }
};

// Takes the next frames from the running capture, so each call moves all open devices forward. The
// fill value 12345 makes samples that the renderer did not write stand out from silence, which is
// 0.
std::vector<int16_t> Render(DWORD frames, unsigned channels = 1) {
    std::vector<int16_t> out(size_t{frames} * channels, 12345);
    EXPECT_EQ(VornWaveCapture_Render(out.data(), frames), frames);
    return out;
}

// Runs each test inside a capture, where playback advances by rendered frames and not by the
// clock, so the expected samples and the moment a buffer is done are exact. It starts at 8000 Hz
// mono; tests that need another rate or channel count call Begin again.
class Capture : public ::testing::Test {
  protected:
    void Begin(DWORD rate, UINT channels) {
        ASSERT_EQ(VornWaveCapture_Begin(rate, channels), MMSYSERR_NOERROR);
    }
    void SetUp() override { Begin(8000, 1); }
    // The reset has to precede the close, which refuses with WAVERR_STILLPLAYING while buffers are
    // queued. The volume set through a null handle belongs to the device and outlives every
    // handle, so it is put back to full for the tests that follow.
    void TearDown() override {
        for (HWAVEOUT h : opened_) {
            waveOutReset(h);
            waveOutClose(h);
        }
        waveOutSetVolume(nullptr, 0xFFFFFFFFu);
        VornWaveCapture_End();
    }
    // Registers the handle for the teardown, so that it is closed even if an assertion ends the
    // test early. Tests that close their handles themselves do not pass them through here.
    HWAVEOUT Keep(HWAVEOUT h) {
        opened_.push_back(h);
        return h;
    }
    std::vector<HWAVEOUT> opened_;
};

TEST(WaveOutOpen, RefusesWhatItCannotPlay) {
    struct Case {
        const char *name;
        PCMWAVEFORMAT format;
        UINT device;
        DWORD flags;
        MMRESULT want;
    };
    PCMWAVEFORMAT badTag = Format(8000, 1, 16);
    badTag.wf.wFormatTag = 2;
    PCMWAVEFORMAT badAlign = Format(8000, 2, 16);
    // Two channels of 16 bits take 4 bytes a frame, so 2 contradicts the rest of the format.
    badAlign.wf.nBlockAlign = 2;
    const Case cases[] = {
        {"not PCM", badTag, WAVE_MAPPER, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"three channels", Format(8000, 3, 16), WAVE_MAPPER, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"12 bits", Format(8000, 1, 12), WAVE_MAPPER, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"block align off", badAlign, WAVE_MAPPER, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"rate 0", Format(0, 1, 16), WAVE_MAPPER, CALLBACK_NULL, WAVERR_BADFORMAT},
        {"second device", Format(8000, 1, 16), 1, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {"function callback", Format(8000, 1, 16), WAVE_MAPPER, 0x00030000u, MMSYSERR_INVALFLAG},
    };
    for (const Case &c : cases) {
        HWAVEOUT handle = nullptr;
        EXPECT_EQ(waveOutOpen(&handle, c.device, AsEx(c.format), 0, 0, c.flags), c.want) << c.name;
        // A refused open must leave the caller's handle variable as it was.
        EXPECT_EQ(handle, nullptr) << c.name;
    }
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    const PCMWAVEFORMAT good = Format(11025, 2, 8);
    // A query only asks whether the format would be accepted. It opens nothing, which is why no
    // place for a handle is needed.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, AsEx(good), 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
}

TEST(WaveOutHandles, ForeignAndClosedHandlesAreRefused) {
    HWAVEOUT closed = Open(8000);
    // From here on the variable holds a stale value that once was a valid handle, a different case
    // from one that never was.
    ASSERT_EQ(waveOutClose(closed), MMSYSERR_NOERROR);
    const HWAVEOUT foreign = reinterpret_cast<HWAVEOUT>(uintptr_t{0x12345678});
    for (HWAVEOUT h : {closed, foreign, static_cast<HWAVEOUT>(nullptr)}) {
        Buffer b = Buffer::Samples({1, 2});
        UINT id = 7;
        EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutPrepareHeader(h, &b.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &b.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(h, &b.header, kHeaderSize), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutGetID(h, &id), MMSYSERR_INVALHANDLE);
        // Refused calls must write nothing: the identifier keeps its 7 and the header its zero
        // flags.
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(b.header.dwFlags, 0u);
    }
    // Null is left out for the volume calls, because there it addresses the device itself and is
    // accepted, as the volume test relies on.
    DWORD volume = 0;
    EXPECT_EQ(waveOutSetVolume(foreign, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutGetVolume(foreign, &volume), MMSYSERR_INVALHANDLE);
    // A small number is taken for a device identifier and not for a handle, hence the different
    // error: device 0 is the only one.
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t{3}), 0), MMSYSERR_BADDEVICEID);
}

TEST_F(Capture, HeaderFlagsFollowTheBufferThroughTheDevice) {
    HWAVEOUT device = Keep(Open(8000));
    Buffer b = Buffer::Samples({10, 20, 30, 40});
    EXPECT_EQ(waveOutWrite(device, &b.header, kHeaderSize), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutUnprepareHeader(device, &b.header, kHeaderSize),
              MMSYSERR_NOERROR); // not prepared: no effect
    ASSERT_EQ(waveOutPrepareHeader(device, &b.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(waveOutPrepareHeader(device, &b.header, kHeaderSize), MMSYSERR_NOERROR); // again: no effect
    // Stands for a buffer that has been played before. The write has to clear the old mark, or a
    // program waiting for WHDR_DONE would refill the buffer while it is still queued.
    b.header.dwFlags |= WHDR_DONE;
    ASSERT_EQ(waveOutWrite(device, &b.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    // The same header cannot be queued twice, and while it is queued it can be neither unprepared
    // nor left behind by a close.
    EXPECT_EQ(waveOutWrite(device, &b.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &b.header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutPrepareHeader(device, &b.header, kHeaderSize - 1), MMSYSERR_INVALPARAM);

    // Three of four frames leave the buffer unfinished. The next call delivers the last one and
    // fills up with silence, and that is when the flag changes.
    EXPECT_EQ(Render(3), (std::vector<int16_t>{10, 20, 30}));
    EXPECT_FALSE(b.Done());
    EXPECT_EQ(Render(2), (std::vector<int16_t>{40, 0}));
    // The header stays prepared after playing, so a program can write it again without preparing
    // it anew.
    EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &b.header, kHeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(b.header.dwFlags, WHDR_DONE);
}

// The first render stops exactly on the boundary between buffers. That must already finish the
// first one and pass over the empty one, without touching the second.
TEST_F(Capture, BuffersPlayInOrderAndEachIsDoneAtItsEnd) {
    HWAVEOUT device = Keep(Open(8000));
    Buffer first = Buffer::Samples({1, 2, 3});
    Buffer empty = Buffer::Samples({});
    Buffer second = Buffer::Samples({-4, -5});
    first.Queue(device);
    empty.Queue(device);
    second.Queue(device);
    EXPECT_EQ(Render(3), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(first.Done());
    EXPECT_TRUE(empty.Done()); // no frames: done as soon as it is reached
    EXPECT_FALSE(second.Done());
    EXPECT_EQ(Render(4), (std::vector<int16_t>{-4, -5, 0, 0}));
    EXPECT_TRUE(second.Done());
}

// With no frames wanted the output pointer may be null, yet the call still has to look at the
// queue: a buffer without frames needs no time to finish.
TEST_F(Capture, ZeroFrameRenderHandsBackAnEmptyBuffer) {
    HWAVEOUT device = Keep(Open(8000));
    Buffer empty = Buffer::Samples({});
    empty.Queue(device);
    EXPECT_EQ(VornWaveCapture_Render(nullptr, 0), 0u);
    EXPECT_TRUE(empty.Done());
}

// The loop count is the total number of rounds, not the number of repeats, and 0 counts as 1. With
// 3 loops of {7, 8, 9} the loop gives 9 frames before the tail starts.
TEST_F(Capture, LoopsRepeatAsFlaggedAndAreDoneAfterTheLastRound) {
    struct Case {
        const char *name;
        DWORD loops;
        int rounds;
    };
    for (const Case c : {Case{"three", 3, 3}, Case{"one", 1, 1}, Case{"zero plays once", 0, 1}}) {
        HWAVEOUT device = Open(8000);
        Buffer loop = Buffer::Samples({7, 8, 9}, WHDR_BEGINLOOP | WHDR_ENDLOOP, c.loops);
        Buffer tail = Buffer::Samples({5, 6});
        loop.Queue(device);
        tail.Queue(device);
        std::vector<int16_t> want;
        for (int r = 0; r < c.rounds; ++r)
            want.insert(want.end(), {7, 8, 9});
        // Stops one frame before the end of the last round, to show that the finished earlier
        // rounds do not mark the buffer done. The next render takes the missing 9 and runs on into
        // the tail.
        EXPECT_EQ(Render(static_cast<DWORD>(want.size()) - 1),
                  std::vector<int16_t>(want.begin(), want.end() - 1))
            << c.name;
        EXPECT_FALSE(loop.Done()) << c.name;
        EXPECT_EQ(Render(3), (std::vector<int16_t>{9, 5, 6})) << c.name;
        EXPECT_TRUE(loop.Done()) << c.name;
        EXPECT_TRUE(tail.Done()) << c.name;
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR) << c.name;
    }
}

TEST_F(Capture, LoopOverSeveralBuffers) {
    HWAVEOUT device = Keep(Open(8000));
    // The count is given on the buffer that begins the loop, and the pair is repeated as a whole:
    // 1, 2, 3, 1, 2, 3.
    Buffer a = Buffer::Samples({1, 2}, WHDR_BEGINLOOP, 2);
    Buffer b = Buffer::Samples({3}, WHDR_ENDLOOP);
    a.Queue(device);
    b.Queue(device);
    EXPECT_EQ(Render(4), (std::vector<int16_t>{1, 2, 3, 1}));
    EXPECT_FALSE(a.Done()); // held until the loop has played out
    EXPECT_EQ(Render(3), (std::vector<int16_t>{2, 3, 0}));
    EXPECT_TRUE(a.Done());
    EXPECT_TRUE(b.Done());
}

TEST_F(Capture, ResetMarksEveryBufferDoneAtOnceAndSilences) {
    HWAVEOUT device = Keep(Open(8000));
    Buffer loop = Buffer::Samples({1, 1}, WHDR_BEGINLOOP | WHDR_ENDLOOP, 1000);
    Buffer tail = Buffer::Samples({2});
    loop.Queue(device);
    tail.Queue(device);
    // Two full rounds of two frames and one frame of the third, so the reset arrives in the middle
    // of a buffer with rounds still to go.
    Render(5);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // The reset touches only the queue and done flags. The loop flags belong to the caller and
    // stay.
    EXPECT_EQ(loop.header.dwFlags, WHDR_PREPARED | WHDR_DONE | WHDR_BEGINLOOP | WHDR_ENDLOOP);
    EXPECT_EQ(tail.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(Render(3), (std::vector<int16_t>{0, 0, 0}));
    // Played again after the reset, a buffer starts from its first frame.
    Buffer again = Buffer::Samples({4, 5});
    again.Queue(device);
    EXPECT_EQ(Render(2), (std::vector<int16_t>{4, 5}));
}

TEST_F(Capture, SampleFormatsAndChannelCounts) {
    struct Case {
        const char *name;
        WORD channels, bits;
        std::vector<uint8_t> bytes;
        UINT captureChannels;
        std::vector<int16_t> want;
    };
    // Unsigned 8-bit samples are centred on 128 and scaled by 256: 0xFF gives (255 - 128) x 256 =
    // 32512, and 0x7F gives -256. Going from stereo to mono, 10 and 3 average to 6, the half being
    // dropped.
    const Case cases[] = {
        {"8-bit is unsigned", 1, 8, {0x00, 0x80, 0xFF}, 1, {-32768, 0, 32512}},
        {"mono to stereo doubles", 1, 16, {0x10, 0x00, 0xF0, 0xFF}, 2, {16, 16, -16, -16}},
        {"stereo keeps its sides", 2, 16, {0x01, 0x00, 0x02, 0x00}, 2, {1, 2}},
        {"stereo to mono averages", 2, 16, {0x0A, 0x00, 0x03, 0x00}, 1, {6}},
        {"8-bit stereo", 2, 8, {0x81, 0x7F}, 2, {256, -256}},
    };
    for (const Case &c : cases) {
        Begin(8000, c.captureChannels);
        HWAVEOUT device = Open(8000, c.channels, c.bits);
        Buffer b = Buffer::Bytes(c.bytes);
        b.Queue(device);
        // The expected list holds one entry per channel, while the renderer counts frames: four
        // values in stereo are two frames.
        const auto frames = static_cast<DWORD>(c.want.size() / c.captureChannels);
        EXPECT_EQ(Render(frames, c.captureChannels), c.want) << c.name;
        EXPECT_TRUE(b.Done()) << c.name;
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR) << c.name;
    }
}

TEST_F(Capture, VolumeAndPanScaleEachSide) {
    struct Case {
        const char *name;
        DWORD deviceWord;
        DWORD handleWord;
        std::vector<int16_t> want; // left, right of the samples 32767 and -20000
    };
    // The low half of a volume word is the left side, the high half the right, and 0xFFFF is full.
    // Products are cut towards zero: 32767 x 0x7FFF / 0xFFFF is 16383.25 and gives 16383, while
    // -20000 gives -9999 and not -10000. With both words at half, about a quarter is left: 8191.
    const Case cases[] = {
        {"full", 0xFFFFFFFFu, 0xFFFFFFFFu, {32767, 32767, -20000, -20000}},
        {"half on each side", 0x7FFF7FFFu, 0xFFFFFFFFu, {16383, 16383, -9999, -9999}},
        {"left only", 0x0000FFFFu, 0xFFFFFFFFu, {32767, 0, -20000, 0}},
        {"right only", 0xFFFF0000u, 0xFFFFFFFFu, {0, 32767, 0, -20000}},
        {"silent", 0, 0xFFFFFFFFu, {0, 0, 0, 0}},
        {"device and handle multiply", 0x7FFF7FFFu, 0x7FFF7FFFu, {8191, 8191, -4999, -4999}},
    };
    Begin(8000, 2);
    for (const Case &c : cases) {
        HWAVEOUT device = Open(8000);
        ASSERT_EQ(waveOutSetVolume(nullptr, c.deviceWord), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutSetVolume(device, c.handleWord), MMSYSERR_NOERROR);
        DWORD word = 0;
        // Each of the two words must read back as it was set. They are combined only when samples
        // are scaled.
        EXPECT_EQ(waveOutGetVolume(nullptr, &word), MMSYSERR_NOERROR);
        EXPECT_EQ(word, c.deviceWord) << c.name;
        EXPECT_EQ(waveOutGetVolume(device, &word), MMSYSERR_NOERROR);
        EXPECT_EQ(word, c.handleWord) << c.name;
        Buffer b = Buffer::Samples({32767, -20000});
        b.Queue(device);
        EXPECT_EQ(Render(2, 2), c.want) << c.name;
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    }
}

TEST_F(Capture, OtherRatesAreBridgedByLinearInterpolation) {
    struct Case {
        const char *name;
        DWORD sourceRate, captureRate;
        std::vector<int16_t> source;
        std::vector<int16_t> want;
        DWORD doneAfter; // capture frames after which the buffer is done
    };
    // The source advances by sourceRate / captureRate frames for each captured one, and positions
    // between two samples are blended. At 12000 to 8000 the step is 1.5, so the positions 0, 1.5,
    // 3 and 4.5 give 0, 45, 90 and 135, and the sixth source frame is passed after 4. At 4000 to
    // 8000 the last sample blends into the silence after it: -100 becomes -50, then 0.
    const Case cases[] = {
        {"twice the rate", 4000, 8000, {100, 200, -100}, {100, 150, 200, 50, -100, -50, 0}, 6},
        {"half the rate", 16000, 8000, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 0}, 3},
        {"two thirds", 12000, 8000, {0, 30, 60, 90, 120, 150}, {0, 45, 90, 135, 0}, 4},
    };
    for (const Case &c : cases) {
        Begin(c.captureRate, 1);
        HWAVEOUT device = Open(c.sourceRate);
        Buffer b = Buffer::Samples(c.source);
        b.Queue(device);
        // One frame less than the buffer needs, so the first check finds it unfinished. The second
        // render takes that frame and the silence behind it.
        EXPECT_EQ(Render(c.doneAfter - 1),
                  std::vector<int16_t>(c.want.begin(), c.want.begin() + c.doneAfter - 1))
            << c.name;
        EXPECT_FALSE(b.Done()) << c.name;
        EXPECT_EQ(Render(static_cast<DWORD>(c.want.size()) - c.doneAfter + 1),
                  std::vector<int16_t>(c.want.begin() + c.doneAfter - 1, c.want.end()))
            << c.name;
        EXPECT_TRUE(b.Done()) << c.name;
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    }
}

TEST_F(Capture, OpenDevicesAreMixedAndClipped) {
    HWAVEOUT one = Keep(Open(8000));
    HWAVEOUT two = Keep(Open(8000));
    Buffer a = Buffer::Samples({1000, 30000, -30000});
    Buffer b = Buffer::Samples({-10, 30000, -30000});
    a.Queue(one);
    b.Queue(two);
    // 1000 - 10 = 990 fits, but 30000 + 30000 = 60000 does not, so the sum has to be formed in
    // more than 16 bits and then held to 32767 or -32768 instead of wrapping around.
    EXPECT_EQ(Render(3), (std::vector<int16_t>{990, 32767, -32768}));
}

TEST_F(Capture, RefusesBadCaptureSettings) {
    EXPECT_EQ(VornWaveCapture_Begin(0, 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(VornWaveCapture_Begin(8000, 3), MMSYSERR_INVALPARAM);
    // After this no capture is running, so a render reports 0 frames and leaves the output alone.
    // The teardown calls End once more, so it must also be accepted without a capture.
    VornWaveCapture_End();
    int16_t sample = 5;
    EXPECT_EQ(VornWaveCapture_Render(&sample, 1), 0u);
    EXPECT_EQ(sample, 5);
}

TEST(WaveOutDevice, CapsIdentifierAndCount) {
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    for (UINT_PTR id : {UINT_PTR{0}, UINT_PTR{WAVE_MAPPER}}) {
        WAVEOUTCAPSA caps{};
        ASSERT_EQ(waveOutGetDevCapsA(id, &caps, sizeof(caps)), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.dwSupport & (WAVECAPS_VOLUME | WAVECAPS_LRVOLUME),
                  WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
        EXPECT_EQ(caps.wChannels, 2);
    }
    WAVEOUTCAPSA caps;
    EXPECT_EQ(waveOutGetDevCapsA(1, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    // A short structure gets only its first bytes.
    std::vector<uint8_t> room(sizeof(WAVEOUTCAPSA), 0xAB);
    // Only 4 bytes are asked for, so byte 4 is the first that must keep its 0xAB.
    ASSERT_EQ(waveOutGetDevCapsA(0, reinterpret_cast<LPWAVEOUTCAPSA>(room.data()), 4), MMSYSERR_NOERROR);
    EXPECT_EQ(room[4], 0xAB);

    for (UINT opened : {UINT{0}, WAVE_MAPPER}) {
        HWAVEOUT device = Open(8000, 1, 16, opened);
        UINT id = 12345;
        EXPECT_EQ(waveOutGetID(device, &id), MMSYSERR_NOERROR);
        // The device reports the identifier it was opened with: WAVE_MAPPER stays WAVE_MAPPER and
        // is not turned into 0.
        EXPECT_EQ(id, opened);
        // An open handle is accepted in place of an identifier here.
        EXPECT_EQ(waveOutGetDevCapsA(reinterpret_cast<UINT_PTR>(device), &caps, sizeof(caps)),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    }
}

// Outside a capture the device plays on its own, in real time.
TEST(WaveOutRealTime, BufferIsDoneOnlyOnceItsTimeHasPassed) {
    using namespace std::chrono;
    HWAVEOUT device = Open(8000);
    Buffer b = Buffer::Samples(std::vector<int16_t>(2000, 100)); // a quarter of a second
    // Taken before the buffer is queued, so the measured time can only be too long, never too
    // short, and the lower bound below holds even on a busy machine.
    const auto start = steady_clock::now();
    b.Queue(device);
    while (!b.Done() && steady_clock::now() - start < seconds(20))
        std::this_thread::sleep_for(milliseconds(5));
    const auto elapsed = steady_clock::now() - start;
    ASSERT_TRUE(b.Done());
    EXPECT_GE(elapsed, milliseconds(250));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// A capture takes over a device that plays in real time and hands it back.
TEST(WaveOutRealTime, CaptureStopsTheClockAndEndResumesIt) {
    using namespace std::chrono;
    HWAVEOUT device = Open(8000);
    Buffer b = Buffer::Samples(std::vector<int16_t>(800, 100)); // a tenth of a second
    // Begun after the device was opened, so the capture has to take over a handle that already
    // exists.
    ASSERT_EQ(VornWaveCapture_Begin(8000, 1), MMSYSERR_NOERROR);
    b.Queue(device);
    // Three times the length of the buffer: played by the clock, it would be done by now.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(b.Done()); // no time passes on the device but what is rendered
    // Half of the 800 frames. The other half is left for the device to play in real time once the
    // capture has ended.
    Render(400);
    EXPECT_FALSE(b.Done());
    VornWaveCapture_End();
    const auto start = steady_clock::now();
    while (!b.Done() && steady_clock::now() - start < seconds(20))
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(b.Done());
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

} // namespace
#endif
