// Video export through ffmpeg: the frames and the soundtrack end up in the
// file; without ffmpeg, a message that says so and no file.
#include <nlohmann/json.hpp>

#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

class VideoTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::vector<Image> pictures;
        for (int f = 0; f < 5; ++f)
            pictures.push_back(PatternPicture(15, 9, f, {0xFF8000, 0x0080FF, 0x000000}));
        Audio tone{22050, 1, std::vector<int16_t>(2205, 3000)};
        Make({"-o", Path("film.vf"), "--fps", "10", WriteFrames(pictures), "--sound",
              "t=" + WriteSound("t.wav", tone), "--events",
              WriteText("e.json", R"([{"frame": 1, "sound": "t"}])")});
        Make({"-o", Path("silent.vf"), "--fps", "10", WriteFrames(pictures, "silent")});
    }
};

// A film without a soundtrack gives a video without an audio track.
TEST_F(VideoTest, VideoHoldsEveryFrameAndTheSound) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    for (const std::string name : {"film.mp4", "film.webm", "silent.mp4", "silent.webm"}) {
        const bool sounds = name.starts_with("film");
        const std::string film = sounds ? "film.vf" : "silent.vf";
        const RunResult r = RunProgram({"export", Path(film), "-o", Path(name), "--scale", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        const RunResult probe =
            RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                        "stream=codec_type,width,height,nb_read_frames", "-of", "json", Path(name)});
        ASSERT_EQ(probe.status, 0) << probe.err;
        const nlohmann::json streams = nlohmann::json::parse(probe.out).at("streams");
        bool video = false, audio = false;
        for (const nlohmann::json &s : streams) {
            if (s["codec_type"] == "video") {
                video = true;
                EXPECT_EQ(s["width"], 30) << name; // 15 x 2, padded to even
                EXPECT_EQ(s["height"], 18) << name;
                EXPECT_EQ(s["nb_read_frames"], "5") << name;
            }
            audio = audio || s["codec_type"] == "audio";
        }
        EXPECT_TRUE(video) << name << ": " << probe.out;
        EXPECT_EQ(audio, sounds) << name << ": " << probe.out;
    }
    // Nothing on the way: no temporary file, no sound file beside the video.
    for (const std::string &file : Files()) {
        EXPECT_EQ(file.find(".part."), std::string::npos) << file;
        EXPECT_TRUE(file.ends_with(".png") || file.ends_with(".vf") || file == "t.wav" || file == "e.json" ||
                    file.ends_with(".mp4") || file.ends_with(".webm"))
            << file;
    }
}

TEST_F(VideoTest, WithoutFfmpegSaysSoAndWritesNothing) {
    const RunResult r =
        RunProgram({"export", Path("film.vf"), "-o", Path("film.mp4")}, {"PATH=/nonexistent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs the ffmpeg program"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("film.mp4")));
}

} // namespace
} // namespace vornfilm::test
