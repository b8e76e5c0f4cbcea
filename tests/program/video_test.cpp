// Video export through ffmpeg: the frames and the soundtrack end up in the
// file; without ffmpeg, a message that says so and no file.
#include <unistd.h>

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

// A frame of odd size is padded with black, and the note says so.
TEST_F(VideoTest, OddSizesAreNoted) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    const RunResult odd = RunProgram({"export", Path("silent.vf"), "-o", Path("odd.mp4")});
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_NE(odd.err.find("vornfilm: note: " + Path("odd.mp4") + ": the video is 16 x 10, with black added"),
              std::string::npos)
        << odd.err;
    const RunResult even = RunProgram({"export", Path("silent.vf"), "-o", Path("even.mp4"), "--scale", "2"});
    EXPECT_EQ(even.status, 0) << even.err;
    EXPECT_EQ(even.err.find("note:"), std::string::npos) << even.err;
}

// ffmpeg's failures become one line of ours about the user's file, never the
// temporary one, even where ffmpeg ends with status 0 after a failed write.
// The full and the read-only disk are file systems of a private mount
// namespace, which needs root.
TEST_F(VideoTest, FailuresAreOneLineAboutTheOutput) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("unshare")) GTEST_SKIP() << "needs ffmpeg and unshare";
    if (geteuid() != 0 || RunCommand({"unshare", "-m", "true"}).status != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    const struct {
        const char *mount, *output, *says;
    } cases[] = {
        {"size=4k", "out.mp4", "the disk is full"},
        {"size=4k", "out.webm", "the disk is full"},
        {"ro", "out.mp4", "Read-only file system"},
    };
    const std::string disk = Path("disk");
    std::filesystem::create_directory(disk);
    for (const auto &c : cases) {
        const std::string output = disk + "/" + c.output;
        const RunResult r =
            RunCommand({"unshare", "-m", "sh", "-c",
                        "mount -t tmpfs -o " + std::string(c.mount) + " tmpfs \"$0\" && exec \"$@\"", disk,
                        VORNFILM_PROGRAM, "export", Path("film.vf"), "-o", output, "--scale", "16"});
        EXPECT_EQ(r.status, 1) << c.mount << " " << c.output << ": " << r.err;
        EXPECT_EQ(r.err, "vornfilm: cannot write " + output + ": " + c.says + "\n") << c.mount;
    }
}

} // namespace
} // namespace vornfilm::test
