// info: the figures of a film made with known figures, as text and as JSON.
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <ostream>

#include <nlohmann/json.hpp>

#include "support/program_fixture.hpp"

#include <vornfilm/version.h>

namespace vornfilm::test {
namespace {

using nlohmann::json;

// A sawtooth of interleaved 16-bit samples: sample i is i * 37 modulo 2000, less 1000, so values
// stay within -1000 and 999 (i = 0 gives -1000, i = 54 gives 998, i = 55 wraps to -965). `frames`
// counts sample frames, so a stereo tone holds twice as many values.
Audio Tone(uint32_t rate, uint32_t channels, size_t frames) {
    Audio a{rate, channels, {}};
    for (size_t i = 0; i < frames * channels; ++i)
        a.samples.push_back(int16_t((i * 37) % 2000 - 1000));
    return a;
}

class InfoTest : public ProgramTest {
  protected:
    // Writes film.vf with the figures that the tests below spell out as literals, so a change here
    // must be carried into them. Four 7 x 5 pictures at 10 frames a second give 100 ms a frame,
    // and doubling x gives a display width of 14. 800 samples at 8000 Hz last 0.1 s, 441 at 22050
    // Hz last 0.02 s.
    void MakeFilm() {
        std::vector<Image> pictures;
        for (int f = 0; f < 4; ++f)
            pictures.push_back(PatternPicture(7, 5, f, {0x112233, 0x445566, 0x778899}));
        // Four events on three different frames, since frame 1 has two and frame 2 none. The sound
        // is given once as a number and otherwise by name.
        const std::string events = WriteText("events.json", R"([{"frame": 0, "sound": "a"},
            {"frame": 1, "sound": "a", "volume": 64}, {"frame": 1, "sound": 1, "pan": 30}, {"frame": 3, "sound": "b"}])");
        Make({"-o", Path("film.vf"), "--fps", "10", "--depth", "4", "--double", "x", WriteFrames(pictures),
              "--sound", "a=vidc:" + WriteSound("a.wav", Tone(8000, 1, 800)), "--sound",
              "b=" + WriteSound("b.wav", Tone(22050, 2, 441)), "--events", events});
    }
};

TEST_F(InfoTest, VersionIsTheLibrarysOwn) {
    const RunResult r = RunProgram({"--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so anything printed besides this one line fails the test.
    EXPECT_EQ(r.out, std::string("vornfilm ") + VORNFILM_VERSION_STRING + "\n");
}

// --verify reads every frame's code stream: a whole film passes, one frame
// with a damaged stream is listed and makes the exit status 1.
TEST_F(InfoTest, VerifyListsDamagedFramesAndFails) {
    MakeFilm();
    RunResult r = RunProgram({"info", "--verify", Path("film.vf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("verified      4 frames, none damaged\n"), std::string::npos) << r.out;

    // Frame 2's code stream all ones: its first code, 511, is not defined yet.
    std::vector<uint8_t> bytes = ReadBytes("film.vf");
    // Reads a 32-bit little-endian word at a byte offset, whatever its alignment.
    const auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // Stays 0 unless the chunk is found. No chunk's data can start at 0, because a header of 8
    // bytes comes first.
    size_t body = 0;
    // Walks the chunks from the start of the file. The length word at offset 4 counts the 8 header
    // bytes as well, so the step is that length rounded up to a multiple of 4: a length of 13
    // moves on by 16.
    for (size_t at = 0; at + 8 <= bytes.size(); at += (word(at + 4) + 3) / 4 * 4)
        if (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) == "ZOLF") body = at + 8;
    ASSERT_NE(body, 0u);
    // The word at offset 16 of the chunk's data says how far from the start of that data frame 0
    // lies. Each frame then opens with its own length, which counts the length word too, so adding
    // it twice leads from frame 0 to frame 2.
    size_t frame = body + word(body + 16);
    for (int f = 0; f < 2; ++f)
        frame += word(frame);
    // Starts past the length word, which must stay whole: the loop's own bound reads it on each
    // turn, and the frames after this one are found through it.
    for (size_t at = frame + 4; at < frame + word(frame); ++at)
        bytes[at] = 0xFF;
    // The string is built from a pair of iterators, so zero bytes in the film do not end it early.
    WriteText("damaged.vf", std::string(bytes.begin(), bytes.end()));

    r = RunProgram({"info", "--verify", Path("damaged.vf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("verified      4 frames, 1 damaged\n  frame 2      a code that is not defined yet"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("1 of 4 frames are damaged"), std::string::npos) << r.err;
    // The status is 1 here too, yet standard output must still be a complete JSON document, or the
    // parse below throws.
    r = RunProgram({"info", "--verify", "--json", Path("damaged.vf")});
    EXPECT_EQ(r.status, 1);
    const json info = json::parse(r.out);
    ASSERT_EQ(info["damaged_frames"].size(), 1u);
    EXPECT_EQ(info["damaged_frames"][0]["frame"], 2);
    // Without --verify the film is described as before, and the status is 0.
    r = RunProgram({"info", "--json", Path("damaged.vf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(json::parse(r.out).contains("damaged_frames"));
}

TEST_F(InfoTest, JsonHoldsTheFiguresTheFilmWasMadeWith) {
    MakeFilm();
    const RunResult r = RunProgram({"info", "--json", Path("film.vf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const json info = json::parse(r.out);
    EXPECT_EQ(info["file_size"], ReadBytes("film.vf").size());
    EXPECT_EQ(info["loadable"], true);
    EXPECT_EQ(info["frame_count"], 4);
    EXPECT_EQ(info["frame_period_ms"], 100);
    EXPECT_DOUBLE_EQ(info["frame_rate"].get<double>(), 10.0);
    EXPECT_EQ(info["pixel_width"], 7);
    EXPECT_EQ(info["pixel_height"], 5);
    EXPECT_EQ(info["display_width"], 14);
    EXPECT_EQ(info["display_height"], 5);
    EXPECT_EQ(info["bits_per_pixel"], 4);
    EXPECT_EQ(info["x_shift"], 2);
    EXPECT_EQ(info["y_shift"], 0);
    EXPECT_EQ(info["palette_colours"], 16);
    // Only the low byte is compared, as the rest of the word is not what this test is about. With
    // 16 colours, 15 is the last index.
    EXPECT_EQ(info["palette_entry1"].get<uint32_t>() & 0xFFu, 15u) << "entry 1 is palette index 15";
    EXPECT_EQ(info["sound_table"], "WAV3");
    ASSERT_EQ(info["sounds"].size(), 2u);
    // The data starts at 36 because the table opens with a 4-byte count and two entries of 16
    // bytes. VIDC data takes one byte a sample, hence 800 bytes, although the sound is described
    // as 16-bit.
    EXPECT_EQ(info["sounds"][0], json::parse(R"({"kind": "vidc", "rate": 8000, "samples": 800, "channels": 1,
                                                "bits_per_sample": 16, "seconds": 0.1, "stored_rate": 8000,
                                                "format": 4, "format_flags": 1, "data_offset": 36,
                                                "data_length": 800})"));
    // This sound's data follows the first one's: 36 + 800 = 836. Its length is 441 samples x 2
    // channels x 2 bytes = 1764. In the flags, 1 stands for 16 bits and 2 for stereo, so 3 is
    // both.
    EXPECT_EQ(info["sounds"][1], json::parse(R"({"kind": "pcm", "rate": 22050, "samples": 441, "channels": 2,
                                                "bits_per_sample": 16, "seconds": 0.02, "stored_rate": 22050,
                                                "format": 3, "format_flags": 3, "data_offset": 836,
                                                "data_length": 1764})"));
    EXPECT_EQ(info["soundtrack"], json::parse(R"({"frames_with_events": 3, "events": 4})"));

    // The chunks lie end to end in the file, each header 8 bytes, data padded to 4.
    std::vector<std::string> tags;
    // Where the next chunk has to start. Unlike the length word in the file, the reported size
    // leaves out the header, so 8 is added: a chunk of size 5 at offset 0 puts the next at 16.
    // Ending exactly on the file size shows that no bytes are left over.
    uint64_t next = 0;
    for (const json &chunk : info["chunks"]) {
        tags.push_back(chunk["tag"]);
        EXPECT_EQ(chunk["offset"], next) << chunk["tag"];
        next = chunk["offset"].get<uint64_t>() + 8 + (chunk["size"].get<uint64_t>() + 3) / 4 * 4;
    }
    EXPECT_EQ(next, info["file_size"].get<uint64_t>());
    for (const char *tag : {"RATE", "PALE", "ZOLF", "SOUN", "DIR1"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
}

TEST_F(InfoTest, TextSaysTheSame) {
    MakeFilm();
    const RunResult r = RunProgram({"info", Path("film.vf")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each line is looked for by itself, so their order and any further lines do not matter. The
    // closing newline keeps a figure from matching the start of a longer one.
    for (const char *line :
         {"status        loads\n", "frames        4\n", "frame period  100 ms (10.000 fps)\n",
          "pixel size    7 x 5\n", "display size  14 x 5\n", "depth         4 bits per pixel\n",
          "sounds        2 (WAV3 table)\n", "soundtrack    3 frames with events, 4 events\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

struct TableCase {
    std::string table, kind;
    uint32_t rate;
    uint32_t wantRate;     // as the table's rate scale holds it
    // 0 leaves the option out, and the sound keeps the rate of its file.
    uint32_t resample = 0; // make --rate
};

// googletest prints a case through this, not as raw bytes (whose padding
// valgrind rightly reports as uninitialised).
void PrintTo(const TableCase &c, std::ostream *out) {
    *out << c.table << " " << c.kind << " at " << c.rate << " Hz (held as " << c.wantRate << ", --rate "
         << c.resample << ")";
}

// Makes a film with a single sound for each case and checks what info says of its table, kind,
// rate and length.
class SoundTableInfo : public ProgramTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SoundTableInfo, SoundsKeepTheirKindAndRate) {
    const TableCase &c = GetParam();
    std::vector<std::string> make = {"-o",
                                     Path("film.vf"),
                                     WriteFrames({PatternPicture(4, 4, 0, {0, 0xFFFFFF})}),
                                     "--sound-table",
                                     c.table,
                                     "--sound",
                                     "s=" + c.kind + ":" + WriteSound("s.wav", Tone(c.rate, 1, 1001))};
    if (c.resample) make.insert(make.end(), {"--rate", std::to_string(c.resample)});
    Make(make);
    const RunResult r = RunProgram({"info", "--json", Path("film.vf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const json info = json::parse(r.out);
    EXPECT_EQ(info["sound_table"], c.table == "wav1" ? "WAV1" : c.table == "wav2" ? "WAV2" : "WAV3");
    ASSERT_EQ(info["sounds"].size(), 1u);
    EXPECT_EQ(info["sounds"][0]["kind"], c.kind);
    EXPECT_EQ(info["sounds"][0]["rate"], c.wantRate);
    // Resampling keeps the length in time, give or take a sample.
    const double samples = c.resample ? 1001.0 * c.resample / c.rate : 1001.0;
    EXPECT_NEAR(info["sounds"][0]["samples"].get<double>(), samples, 1.0);
    EXPECT_EQ(info["soundtrack"], json::parse(R"({"frames_with_events": 0, "events": 0})"));
}

// The WAV1 case at 44100 Hz expects 44099, the nearest its rate scale gives, while WAV3 holds
// 44100 exactly. The two cases with a third number resample, one downwards and one upwards.
INSTANTIATE_TEST_SUITE_P(
    Tables, SoundTableInfo,
    ::testing::Values(TableCase{"wav1", "vidc", 22050, 22050}, TableCase{"wav1", "vidc", 44100, 44099},
                      TableCase{"wav2", "adpcm", 8000, 8000}, TableCase{"wav3", "adpcm", 11025, 11025},
                      TableCase{"wav3", "pcm", 44100, 44100}, TableCase{"wav3", "pcm", 22050, 11025, 11025},
                      TableCase{"wav2", "adpcm", 8000, 16000, 16000}),
    [](const auto &test) {
        // The wanted rate has to be part of the name: the two wav2 adpcm cases at 8000 Hz differ
        // in nothing else here, and googletest requires unique names.
        return test.param.table + "_" + test.param.kind + "_" + std::to_string(test.param.rate) + "_to_" +
               std::to_string(test.param.wantRate);
    });

// info reads the sound table without decoding it, and must say what the
// library makes: here a table whose entries all describe the same data,
// whole up to the bound on what a table's sounds take and empty past it, and
// entries whose data lies outside the chunk.
TEST_F(InfoTest, SoundsAreWhatTheLibraryMakesOfTheTable) {
    std::vector<uint8_t> table;
    auto put = [&table](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            table.push_back(uint8_t(v >> (8 * i)));
    };
    // The count and the entries take 4 + 16 x 2048 = 32772 bytes, and the shared data lies
    // straight after them.
    const uint32_t entries = 2048, dataAt = 4 + 16 * entries, dataBytes = 16384;
    put(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        // PCM, ADPCM, VIDC; sound 7 (ADPCM) reads one byte past the chunk.
        const int32_t format = i % 3 == 0 ? 1 : i % 3 == 1 ? 8 : 4;
        // An entry is four words: data offset, data length, rate and format.
        put(i == 7 ? dataAt + 1 : dataAt), put(i == 7 ? 2 * dataBytes : dataBytes), put(22050),
            put(uint32_t(format));
    }
    table.resize(table.size() + dataBytes, 0x55);
    std::vector<uint8_t> soun = {'W', 'A', 'V', '3'};
    // The length in the WAV3 header counts its own 8 bytes: 32772 + 16384 + 8 = 49164.
    const auto chunkLength = uint32_t(table.size() + 8);
    for (int i = 0; i < 4; ++i)
        soun.push_back(uint8_t(chunkLength >> (8 * i)));
    soun.insert(soun.end(), table.begin(), table.end());

    FilmDescription film;
    film.width = film.height = 2;
    film.palette.assign(256, 0);
    film.extraChunks.push_back({"SOUN", soun});
    film.extraChunks.push_back({"DIR1", {8, 0, 0, 0, 8, 0, 0, 0}});
    const std::vector<uint8_t> bytes = WriteFilm(film, std::vector<FramePixels>(1, FramePixels(4, 0)));
    WriteText("shared.vf", std::string(bytes.begin(), bytes.end()));
    const RunResult r = RunProgram({"info", "--json", Path("shared.vf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const json info = json::parse(r.out);
    ASSERT_EQ(info["sounds"].size(), entries);

    VornSoundLib library;
    VornSoundLib_Init(&library);
    // The library gets the very bytes that went into the film's SOUN chunk. It must return the
    // full count, so sounds left empty keep their place and the indices match those of info.
    ASSERT_EQ(VornSoundLib_Create(&library, soun.data(), uint32_t(soun.size())), int32_t(entries));
    size_t empty = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const VornSound &sound = library.sounds[i];
        const uint64_t bytesHeld = sound.sampleData ? GlobalSize(sound.sampleData) : 0;
        // Bytes in one sample frame, from 1 for 8-bit mono to 4 for 16-bit stereo. Dividing the
        // bytes held by this gives the sample count, which is 0 for an empty sound.
        const uint64_t frameBytes =
            ((sound.formatFlags & 1u) ? 2u : 1u) * ((sound.formatFlags & 2u) ? 2u : 1u);
        EXPECT_EQ(info["sounds"][i]["samples"].get<uint64_t>(), bytesHeld / frameBytes) << "sound " << i;
        // The kind is expected for empty sounds as well, since it comes from the entry's format
        // and not from its data.
        EXPECT_EQ(info["sounds"][i]["kind"], i % 3 == 0   ? "pcm"
                                             : i % 3 == 1 ? "adpcm"
                                                          : "vidc")
            << "sound " << i;
        empty += bytesHeld == 0;
    }
    VornSoundLib_Discard(&library);
    // The comparisons above would also pass if every sound were empty or nearly none were. These
    // two limits show that both sides of the bound were met, without fixing the exact entry where
    // it falls.
    EXPECT_GT(empty, 1000u) << "the bound was not reached";
    EXPECT_LT(empty, entries - 10) << "the bound made nothing";
}

} // namespace
} // namespace vornfilm::test
