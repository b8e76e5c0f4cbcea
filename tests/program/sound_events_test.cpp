// info --events and export --sound: every soundtrack event with its stored
// fields, and any one sound of the table whole, at its own rate.
#include <vornfilm/film_format.hpp>
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/writer.hpp>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using nlohmann::json;

std::vector<int16_t> Wave(size_t count, int step) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(int((i * size_t(step)) % 20000) - 10000);
    return samples;
}

class SoundEventsTest : public ProgramTest {
  protected:
    // A film of `frames` frames of 4 x 2 pixels with the soundtrack.
    std::string WriteFilmFile(const std::string &name, const Soundtrack &track, size_t frames,
                              const std::function<void(std::vector<uint8_t> &)> &damage = {}) {
        FilmDescription film;
        film.width = 4, film.height = 2;
        FilmDescription withSound = film;
        AddSoundtrack(withSound, track, frames);
        if (damage) damage(withSound.extraChunks[1].data);
        const std::vector<FramePixels> pixels(frames, FramePixels(8, 1));
        const std::vector<uint8_t> bytes = WriteFilm(withSound, pixels);
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return Path(name);
    }
};

// Each event in plain units and as stored, skipped ones marked, in text and
// in JSON; the rate rule is the library's (20340 is 8000 Hz, 24436 16000 Hz).
TEST_F(SoundEventsTest, InfoListsEveryEventAsStoredAndInPlainUnits) {
    Soundtrack track;
    track.form = SoundTableForm::Wav1;
    track.sounds.push_back({SoundKind::Vidc, 8000, Wave(400, 37), {}, 1});
    track.sounds.push_back({SoundKind::Vidc, 8000, Wave(100, 91), {}, 1});
    track.frameEvents = {{{0, 0, 127, 0, 255}}, {}, {{1, -40, 64, 16000, 10}, {0, 127, 0, 4000, 3}}};
    // The second event of frame 2 gets bit 1 of eventBits: the player skips it.
    const std::string path = WriteFilmFile("events.film", track, 3, [](std::vector<uint8_t> &dir1) {
        // frame 0: 8 + 16 bytes, frame 1: 8, frame 2: its second event at 4 + 16.
        dir1[24 + 8 + 4 + 16 + 2] = 0x02;
    });
    RunResult r = RunProgram({"info", "--events", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("  frame 0      sound 0   volume 127 (383)  pan 0  rate own (0)  duration whole (255)\n"
                   "  frame 2      sound 1   volume 64 (320)  pan -40  rate 16000 Hz (24436), +12 "
                   "semitones  duration 0.50 s (10)\n"
                   "  frame 2      sound 0   volume 0 (256)  pan 127  rate 4000 Hz (16244), -12 "
                   "semitones  duration 0.15 s (3)  skipped (bits 0x02)\n"),
        std::string::npos)
        << r.out;
    // Without --events the text lists none.
    r = RunProgram({"info", path});
    EXPECT_EQ(r.out.find("  frame 0 "), std::string::npos) << r.out;

    r = RunProgram({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const json info = json::parse(r.out);
    ASSERT_EQ(info["events"].size(), 3u);
    const json &skipped = info["events"][2];
    EXPECT_EQ(skipped["frame"], 2);
    EXPECT_EQ(skipped["sound"], 0);
    EXPECT_EQ(skipped["bits"], 2);
    EXPECT_EQ(skipped["plays"], false);
    EXPECT_EQ(skipped["pan"], 127);
    EXPECT_EQ(skipped["volume_code"], 256);
    EXPECT_EQ(skipped["pitch_code"], 16244);
    EXPECT_EQ(skipped["rate_hz"], 4000);
    EXPECT_EQ(skipped["pitch"], -12);
    EXPECT_EQ(skipped["duration"], 3);
    EXPECT_DOUBLE_EQ(skipped["seconds"].get<double>(), 0.15);
    EXPECT_TRUE(info["events"][0]["rate_hz"].is_null());
    EXPECT_TRUE(info["events"][0]["seconds"].is_null());
    EXPECT_EQ(info["soundtrack"]["events"], 2);
    // The sound table's entries as stored: WAV1 rates are logarithmic codes.
    EXPECT_EQ(info["sounds"][0]["stored_rate"], 20340);
    EXPECT_EQ(info["sounds"][0]["rate"], 8000);
    EXPECT_EQ(info["sounds"][1]["data_length"], 100);
    EXPECT_EQ(info["sounds"][1]["data_offset"], 4 + 2 * 16 + 400);
}

// A sound far longer than the film comes out whole, at its own rate, with the
// samples the library decodes: every kind and layout of the table.
TEST_F(SoundEventsTest, ExportSoundWritesOneSoundWholeWithTheLibrarysSamples) {
    std::vector<uint8_t> stereo8(2 * 301);
    for (size_t i = 0; i < stereo8.size(); ++i)
        stereo8[i] = uint8_t(i * 7);
    Soundtrack track;
    track.form = SoundTableForm::Wav3;
    // 600 s at 1000 Hz in a film of one frame, which lasts 125 ms.
    track.sounds.push_back({SoundKind::Pcm, 1000, Wave(600000, 13), {}, 1});
    track.sounds.push_back({SoundKind::Vidc, 11025, Wave(999, 41), {}, 1});
    track.sounds.push_back({SoundKind::Adpcm, 22050, Wave(777, 29), {}, 1});
    track.sounds.push_back({SoundKind::Pcm, 6000, {}, stereo8, 2});
    const std::string path = WriteFilmFile("sounds.film", track, 1);
    const std::vector<uint8_t> file = ReadBytes("sounds.film");
    SoundLibrary library;
    {
        const uint8_t *soun = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(Chunk_Find(file.data(), uint32_t(file.size()), format::kTagSoun, &soun, &size));
        library = SoundLibrary(soun, size);
    }
    ASSERT_EQ(library->soundCount, 4);
    struct Case {
        int index;
        uint32_t rate, channels;
        size_t frames;
    };
    for (const Case &c :
         {Case{0, 1000, 1, 600000}, Case{1, 11025, 1, 999}, Case{2, 22050, 1, 777}, Case{3, 6000, 2, 301}}) {
        SCOPED_TRACE(c.index);
        const std::string out = Path("sound" + std::to_string(c.index) + ".wav");
        const RunResult r = RunProgram({"export", path, "--sound", std::to_string(c.index), "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio got = cli::ReadWav(out);
        EXPECT_EQ(got.rate, c.rate);
        EXPECT_EQ(got.channels, c.channels);
        ASSERT_EQ(got.Frames(), c.frames);
        const VornSound &sound = *library[c.index];
        const size_t bytes = GlobalSize(sound.sampleData);
        const auto *data = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
        const bool wide = (sound.formatFlags & 1u) != 0;
        ASSERT_EQ(bytes, got.samples.size() * (wide ? 2 : 1));
        size_t differ = 0;
        for (size_t i = 0; i < got.samples.size(); ++i) {
            const int16_t want = wide ? int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8))
                                      : int16_t((int(data[i]) - 128) * 256);
            differ += got.samples[i] != want;
        }
        GlobalUnlock(sound.sampleData);
        EXPECT_EQ(differ, 0u);
    }
}

TEST_F(SoundEventsTest, ExportSoundRefusesWhatIsNotThere) {
    Soundtrack track;
    track.sounds.push_back({SoundKind::Pcm, 8000, Wave(10, 1), {}, 1});
    const std::string path = WriteFilmFile("one.film", track, 1);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const Case &c :
         {Case{{"--sound", "1", "-o", Path("x.wav")}, "no sound 1 (the film has 1 sound, 0 to 0)"},
          Case{{"--sound", "0", "-o", Path("x.png")}, "--sound writes a WAV file"},
          Case{{"--sound", "0", "--frames", "0", "-o", Path("x.wav")}, "leave out --frames"}}) {
        std::vector<std::string> args = {"export", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 1) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
}

} // namespace
} // namespace vornfilm::test
