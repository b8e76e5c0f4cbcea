// The web player's core, natively: the clock that lays frames on audio
// samples, the pictures it makes of frames at every depth, the sound that
// starts with its frame, and what it says of a refused film.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vornfilm/film_check.hpp>
#include <vornfilm/timeline.hpp>

#include "../core/film_clock.hpp"
#include "../core/player.h"
#include "../tools/test_films.hpp"
#include "host/file_kind.hpp"

namespace {

using vornweb::FilmClock;

// Where each frame began, over `frames` frames, rendering in spans of `span`.
std::vector<uint64_t> FrameStarts(FilmClock &clock, uint32_t span, size_t frames,
                                  std::vector<int32_t> *order = nullptr) {
    std::vector<uint64_t> starts;
    uint64_t position = 0;
    // Both conditions are tested between spans, so a long span can bring more starts than asked
    // for. A clock that stops by itself also ends the loop.
    while (starts.size() < frames && clock.playing()) {
        uint32_t done = 0;
        while (done < span) {
            const vornweb::ClockStep step = clock.Next(span - done);
            if (step.entersFrame) {
                starts.push_back(position + done);
                if (order) order->push_back(step.frame);
                continue;
            }
            done += step.samples;
        }
        position += span;
    }
    return starts;
}

// Plays a film of 50 frames once and compares the clock with FrameStartSample. Taking 3660 samples
// a frame instead of 3660.3 would put frame 49 about 15 samples early, so an error that adds up is
// caught.
TEST(FilmClock, FramesBeginAtTheSampleOfTheirTime) {
    // Spans run from one sample a call to 100000, which at 333 ms and 8000 Hz holds 37 whole
    // frames of 2664 samples.
    struct Case {
        int32_t periodMs;
        uint32_t rate;
        uint32_t span;
        int32_t expectPeriod;
    } cases[] = {
        {83, 44100, 2048, 83}, // 3660.3 samples a frame: the remainder carries
        {125, 48000, 4096, 125},  {40, 44100, 1, 40},
        {1, 1000, 7, 1},          {0, 22050, 512, 125}, // a period of 0 plays at the default period
        {333, 8000, 100000, 333},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.periodMs) + " ms at " + std::to_string(c.rate));
        FilmClock clock;
        clock.Configure(50, c.periodMs, c.rate);
        clock.SetPlaying(true);
        const auto starts = FrameStarts(clock, c.span, 50);
        ASSERT_EQ(starts.size(), 50u);
        for (uint64_t f = 0; f < 50; ++f)
            EXPECT_EQ(starts[f], vornfilm::FrameStartSample(int64_t(f), c.expectPeriod, c.rate))
                << "frame " << f;
    }
}

// Spans of 4 samples do not divide a frame of 10, so frame 1 begins 2 samples into the third span.
TEST(FilmClock, EndsOnTheLastFrameOrLoops) {
    FilmClock clock;
    clock.Configure(3, 10, 1000); // 10 samples a frame
    clock.SetPlaying(true);
    std::vector<int32_t> order;
    FrameStarts(clock, 4, 10, &order);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(clock.playing());
    EXPECT_EQ(clock.frame(), 2);

    // Playing on from the end starts again; with looping the film wraps.
    clock.SetLoop(true);
    clock.SetPlaying(true);
    order.clear();
    // The helper counts from 0 again, though the clock has played before. Seven starts make two
    // rounds and the first frame of a third, 10 samples apart across the wrap too.
    const auto starts = FrameStarts(clock, 4, 7, &order);
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(starts, (std::vector<uint64_t>{0, 10, 20, 30, 40, 50, 60}));
}

TEST(FilmClock, SeekStartsTheFrameAgainAndClamps) {
    FilmClock clock;
    clock.Configure(5, 10, 1000);
    clock.SetPlaying(true);
    EXPECT_TRUE(clock.Next(100).entersFrame);
    EXPECT_EQ(clock.Next(5).samples, 5u);
    // The seek is made 5 samples into frame 0, so a position carried over would leave 5 samples of
    // frame 3 and not 10.
    clock.Seek(3);
    const vornweb::ClockStep step = clock.Next(100);
    EXPECT_TRUE(step.entersFrame);
    EXPECT_EQ(step.frame, 3);
    EXPECT_EQ(clock.Next(100).samples, 10u); // the whole of frame 3
    clock.Seek(5);                           // the frame count itself
    EXPECT_EQ(clock.frame(), 4);
    clock.Seek(99);
    EXPECT_EQ(clock.frame(), 4);
    clock.Seek(-4);
    EXPECT_EQ(clock.frame(), 0);

    // Paused, a span is rendered whole and no frame begins.
    clock.SetPlaying(false);
    // The seek to frame 0 has just left a frame start waiting; it must not come out while paused.
    const vornweb::ClockStep paused = clock.Next(64);
    EXPECT_FALSE(paused.entersFrame);
    EXPECT_EQ(paused.samples, 64u);
}

// Does what the page does: asks for room, copies the file in and loads it. An empty vector may
// give a null pointer, which memcpy must not be given even for 0 bytes.
bool Load(const std::vector<uint8_t> &file) {
    uint8_t *buffer = vornweb_file_buffer(static_cast<uint32_t>(file.size()));
    if (!file.empty()) std::memcpy(buffer, file.data(), file.size());
    return vornweb_load() == 1;
}

// The films go one after another into the same player, so a colour table or column map left from
// the film before would show as wrong pixels. Widths such as 7 pixels at 16 bits do not fill whole
// 4-byte words, which tests the row padding.
TEST(PlayerPictures, EveryDepthShowsTheFramesAsMade) {
    const vornweb::MadeFilm films[] = {
        vornweb::MakePatternFilm(1, 13, 5, 0, 3),
        vornweb::MakePatternFilm(4, 9, 6, 0, 3),
        vornweb::MakePatternFilm(8, 12, 7, 0, 3),
        vornweb::MakePatternFilm(8, 5, 3, 2, 2),
        vornweb::MakePatternFilm(4, 7, 4, 3, 2),
        vornweb::MakePatternFilm(8, 6, 4, 0, 2, 2),
        // The same size and depth again in other colours: none of the last film's stay.
        vornweb::MakePatternFilm(8, 6, 4, 0, 2, 2, 17),
        vornweb::MakePatternFilm(16, 7, 5, 0, 3),
        vornweb::MakePatternFilm(32, 6, 6, 0, 3),
    };
    for (const auto &film : films) {
        SCOPED_TRACE(film.name);
        ASSERT_TRUE(Load(film.file));
        ASSERT_EQ(vornweb_frame_count(), film.frameCount);
        ASSERT_EQ(vornweb_display_width(), film.displayWidth);
        ASSERT_EQ(vornweb_display_height(), film.displayHeight);
        EXPECT_EQ(vornweb_period(), film.periodMs);
        // Back to front, so no frame is the one the bitmap held before.
        for (int32_t f = film.frameCount - 1; f >= 0; --f) {
            const uint8_t *rgba = vornweb_frame_rgba(f);
            ASSERT_NE(rgba, nullptr);
            const auto &want = film.pictures[static_cast<size_t>(f)];
            // The expected pictures have three bytes a pixel and the player's have four, so the
            // colours are gathered without alpha, and alpha is checked by itself.
            std::vector<uint8_t> got;
            for (size_t i = 0; i < want.size() / 3; ++i) {
                got.insert(got.end(), rgba + 4 * i, rgba + 4 * i + 3);
                EXPECT_EQ(rgba[4 * i + 3], 255);
            }
            EXPECT_EQ(got, want) << "frame " << f;
        }
        EXPECT_EQ(vornweb_frame_rgba(film.frameCount), nullptr);
        EXPECT_EQ(vornweb_frame_rgba(-1), nullptr);
    }
}

// At 8000 Hz a frame of 125 ms is 1000 samples. Spans of 700 do not divide that, so frames begin
// inside spans; ten spans make 7000 samples, which hold the starts of frames 0 to 6.
TEST(PlayerSound, TheToneStartsAtTheSampleWhereItsFrameBegins) {
    const vornweb::SoundFilm sound = vornweb::MakeSoundFilm(12, 8, 3); // 125 ms a frame
    constexpr uint32_t kRate = 8000, kSpan = 700;
    // The rate is set before the load, which lays out the clock at the rate the player has then.
    ASSERT_EQ(vornweb_start_audio(kRate), 1);
    ASSERT_TRUE(Load(sound.film.file));
    vornweb_set_playing(1);

    std::vector<int16_t> left;
    std::vector<std::pair<uint64_t, int32_t>> starts;
    for (int span = 0; span < 10; ++span) {
        const int16_t *samples = vornweb_render(kSpan);
        // Offsets count from the start of the span, so left.size() is added while it still covers
        // just the earlier spans, before this span's samples are appended.
        for (int32_t i = 0; i < vornweb_frame_starts(); ++i)
            starts.emplace_back(left.size() + vornweb_frame_start_offset(i), vornweb_frame_start_frame(i));
        for (uint32_t i = 0; i < kSpan; ++i)
            left.push_back(samples[2 * i]);
    }
    ASSERT_GE(starts.size(), 7u);
    for (size_t f = 0; f < starts.size(); ++f) {
        EXPECT_EQ(starts[f].first, f * 1000) << "frame " << f;
        EXPECT_EQ(starts[f].second, static_cast<int32_t>(f));
    }
    // Silence, then the square tone (10 samples up, 10 down) for its whole
    // length from the first sample of frame 3, then silence again.
    const size_t toneStart = 3 * 1000, toneEnd = toneStart + sound.toneSamples;
    ASSERT_GT(left.size(), toneEnd + 100);
    for (size_t i = 0; i < left.size(); ++i) {
        // The sign alone is compared: 1 for the ten samples up, -1 for the ten down, 0 for
        // silence. How loud the tone is gets its own check after the loop.
        const int want = i < toneStart || i >= toneEnd ? 0 : ((i - toneStart) % 20 < 10 ? 1 : -1);
        const int got = (left[i] > 0) - (left[i] < 0);
        ASSERT_EQ(got, want) << "sample " << i << " is " << left[i];
    }
    EXPECT_GT(std::abs(left[toneStart]), 1000);
    // The player outlives the test, so it is not left playing for the next one.
    vornweb_set_playing(0);
}

// Looks for pieces of the JSON text, so the order of fields matters only within a piece, as in the
// sound's entry. Its 2000 samples at 8000 Hz give the 0.25 seconds.
TEST(PlayerInfo, DescribesTheSoundtrackFilm) {
    const vornweb::SoundFilm sound = vornweb::MakeSoundFilm(12, 8, 3);
    ASSERT_TRUE(Load(sound.film.file));
    const std::string info = vornweb_info();
    for (const char *want :
         {"\"loadable\":true", "\"frameCount\":12", "\"framePeriodMs\":125", "\"bitsPerPixel\":8",
          "\"pixelWidth\":8", "\"displayHeight\":4", "\"paletteColours\":256", "\"soundTable\":\"WAV3\"",
          "{\"kind\":\"pcm\",\"rate\":8000,\"samples\":2000,\"channels\":1,\"bitsPerSample\":16,"
          "\"seconds\":0.25}",
          "\"soundtrack\":{\"framesWithEvents\":1,\"events\":1}", "{\"tag\":\"SOUN\""})
        EXPECT_NE(info.find(want), std::string::npos) << want << " in " << info;
}

TEST(PlayerInfo, AnyChunkTagGivesValidJson) {
    vornfilm::FilmDescription description;
    description.width = 2;
    description.height = 2;
    description.extraChunks.push_back({std::string("Q\"\xFF\x01", 4), {1, 2, 3, 4}});
    const std::vector<vornfilm::FramePixels> frames = {vornfilm::FramePixels(4, 7)};
    ASSERT_TRUE(Load(vornfilm::WriteFilm(description, frames)));
    const std::string info = vornweb_info();
    EXPECT_NE(info.find("{\"tag\":\"Q\\\"\\u00FF\\u0001\",\"offset\":"), std::string::npos) << info;
}

TEST(PlayerInfo, FramesOverThePixelLimitAreRefusedWithTheLimit) {
    // A film of 2 x 2 pixels whose body claims 16384 x 16384.
    vornfilm::FilmDescription description;
    description.width = description.height = 2;
    description.palette.assign(256, 0);
    const std::vector<vornfilm::FramePixels> frames = {vornfilm::FramePixels(4, 1)};
    std::vector<uint8_t> file = vornfilm::WriteFilm(description, frames);
    bool patched = false;
    // Walks the chunks: a tag of 4 bytes, then a length that counts the header too, so the next
    // chunk lies that length, rounded up to 4, further on. A length of 13 would lead 16 bytes on.
    for (size_t at = 0; at + 8 <= file.size() && !patched;) {
        uint32_t length = 0;
        std::memcpy(&length, &file[at + 4], 4);
        if (std::memcmp(&file[at], "ZOLF", 4) == 0) {
            const uint32_t side = 16384;
            std::memcpy(&file[at + 8 + 20], &side, 4);
            std::memcpy(&file[at + 8 + 24], &side, 4);
            patched = true;
        }
        at += (length + 3) & ~size_t{3};
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(vornweb_frame_rgba(0), nullptr);
    // 16384 x 16384 is 2^28 pixels and the limit is 2^26. The sentence comes from ShowableReason,
    // which is asked once the library has loaded the film, so the refusal is the player's own.
    const std::string info = vornweb_info();
    EXPECT_NE(info.find("frames of 16384 x 16384 = 268435456 pixels are over the web player's limit of "
                        "67108864 pixels"),
              std::string::npos)
        << info;
}

TEST(FileKind, OtherFilesAreToldByTheirFirstBytes) {
    using vornfilm::host::MakeFrom;
    // Samples in which zero bytes matter give their length, because a string made from a plain
    // literal ends at the first zero.
    struct Case {
        std::string bytes;
        std::string kind; // empty: not told
        MakeFrom from;
    } cases[] = {
        {"GIF87a\x01\x00", "a GIF picture", MakeFrom::Gif},
        {"\x89PNG\r\n\x1a\n....", "a PNG picture", MakeFrom::Png},
        {"\x89PNG\r\n", "", MakeFrom::Nothing}, // too short to be sure
        {std::string("\xFF\xD8\xFF\xE0", 4), "a JPEG picture", MakeFrom::Other},
        {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "a WebP picture", MakeFrom::Other},
        {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "a WAV sound", MakeFrom::Wav},
        {std::string("RIFF\x10\x00\x00\x00"
                     "AVI LIST",
                     16),
         "an AVI video", MakeFrom::Other},
        {std::string("RIFF\x10\x00\x00\x00ZZZZ", 12), "", MakeFrom::Nothing},
        {std::string("XXXX\x10\x00\x00\x00WAVE", 12), "", MakeFrom::Nothing}, // WAVE only in RIFF
        {std::string("\x00\x00\x00\x14"
                     "ftypqt  ",
                     12),
         "a QuickTime video", MakeFrom::Other},
        {std::string("\x00\x00\x00\x18"
                     "ftypmp42",
                     12),
         "an MP4 video", MakeFrom::Other},
        {std::string("\x00\x00\x00", 3), "", MakeFrom::Nothing},
        {std::string("\x1A\x45\xDF\xA3", 4), "a WebM or Matroska video", MakeFrom::Other},
        {"OggS\x00\x02", "an Ogg file", MakeFrom::Other},
        {std::string("\x00\x00\x01\xBA\x44", 5), "an MPEG video", MakeFrom::Other},
        {"", "", MakeFrom::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const vornfilm::host::FileKind kind = vornfilm::host::IdentifyFile(
            reinterpret_cast<const uint8_t *>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(kind.kind, c.kind);
        EXPECT_EQ(kind.makeFrom, c.from);
    }
}

TEST(FileKind, AFilmCutShortIsToldFromADamagedOne) {
    const std::vector<uint8_t> film = vornweb::MakePatternFilm(8, 4, 4, 0, 2).file;
    const auto reason = [](const std::vector<uint8_t> &bytes) {
        return vornfilm::host::CutShortReason(bytes.data(), static_cast<uint32_t>(bytes.size()));
    };
    EXPECT_EQ(reason(film), "");
    // One byte less is enough to be cut short, and it is missing from the last chunk.
    std::vector<uint8_t> cut(film.begin(), film.end() - 1);
    EXPECT_EQ(reason(cut).rfind("the film is cut short: its ZOLF chunk at byte ", 0), 0u) << reason(cut);
    cut.resize(12); // inside the RATE chunk, the first
    // 12 bytes hold the whole 8-byte header, so the length of 16 can be read and named in the
    // reason.
    EXPECT_EQ(reason(cut),
              "the film is cut short: its RATE chunk at byte 0 needs 16 bytes, the file ends 12 bytes in");
    // The first chunk's 16 bytes are whole, but just 4 of the next header's 8 bytes are left, so
    // no length can be named.
    cut.assign(film.begin(), film.begin() + 20);
    EXPECT_EQ(reason(cut), "the film is cut short: the file ends inside the header of the chunk at byte 16");
    // A chunk whose length cannot be a chunk's is damage, not a short file;
    // a file that does not begin as a film is not a film cut short.
    std::vector<uint8_t> damaged = film;
    // The length becomes 3, low byte first, which is less than the 8 bytes of the header itself.
    damaged[4] = 3;
    damaged[5] = damaged[6] = damaged[7] = 0;
    EXPECT_EQ(reason(damaged), "");
    std::vector<uint8_t> other = film;
    // The last byte is dropped as well, so the file would count as cut short if its first tag were
    // not looked at.
    std::memcpy(other.data(), "ABCD", 4);
    other.pop_back();
    EXPECT_EQ(reason(other), "");
}

TEST(PlayerInfo, ARefusedFileSaysWhyAndShowsNothing) {
    for (const auto &refused : vornweb::MakeRefusedFiles()) {
        SCOPED_TRACE(refused.name);
        // The checker is also asked directly, to have its reason for comparison and to make sure
        // that the file is one it refuses.
        const vornfilm::FilmCheck check =
            vornfilm::CheckFilm(refused.file.data(), static_cast<uint32_t>(refused.file.size()));
        ASSERT_FALSE(check.loadable);
        EXPECT_FALSE(Load(refused.file));
        EXPECT_EQ(vornweb_frame_count(), 0);
        EXPECT_EQ(vornweb_frame_rgba(0), nullptr);
        const std::string info = vornweb_info();
        EXPECT_NE(info.find("\"loadable\":false"), std::string::npos) << info;
        // A refused file without a reason of its own expects the checker's in full, closing quote
        // included; a given reason need only match the beginning.
        const std::string reason = refused.reason.empty() ? check.reason + "\"" : refused.reason;
        EXPECT_NE(info.find("\"reason\":\"" + reason), std::string::npos) << info;
        // Playing is asked for on purpose: with no frames the clock must stay stopped.
        vornweb_set_playing(1);
        EXPECT_EQ(vornweb_playing(), 0);
        vornweb_render(100); // renders silence, starts no frame
        EXPECT_EQ(vornweb_frame_starts(), 0);
    }
    EXPECT_FALSE(Load({}));
}

} // namespace
