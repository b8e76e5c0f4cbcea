// Video export through ffmpeg: the frames and the soundtrack end up in the
// file; without ffmpeg, a message that says so and no file.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <vornfilm/writer.hpp>

#include "support/program_fixture.hpp"

extern char **environ;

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

// A film that asks for a period of 0 is paced at 125 ms by every host, and
// so is its video: 8 frames a second.
TEST_F(VideoTest, AFilmWithAPeriodOfZeroIsAVideoAtEightFramesASecond) {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    vornfilm::FilmDescription film;
    film.width = 6, film.height = 4;
    film.rate.form = vornfilm::RateForm::PerSecond, film.rate.value = 0; // a zero divisor: period 0
    const std::vector<vornfilm::FramePixels> frames = {
        vornfilm::FramePixels(24, 1), vornfilm::FramePixels(24, 2), vornfilm::FramePixels(24, 3)};
    const std::vector<uint8_t> bytes = vornfilm::WriteFilm(film, frames);
    WriteText("zero.vf", std::string(bytes.begin(), bytes.end()));
    const RunResult r = RunProgram({"export", Path("zero.vf"), "-o", Path("zero.mp4")});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult probe =
        RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                    "stream=r_frame_rate,nb_read_frames", "-of", "json", Path("zero.mp4")});
    ASSERT_EQ(probe.status, 0) << probe.err;
    const nlohmann::json stream = nlohmann::json::parse(probe.out).at("streams").at(0);
    EXPECT_EQ(stream["r_frame_rate"], "8/1");
    EXPECT_EQ(stream["nb_read_frames"], "3");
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

// Ctrl-C in the middle of a video: the program ends by the signal and says
// nothing of what ffmpeg said as its pipes closed, and leaves no file.
TEST_F(VideoTest, AnInterruptedVideoSaysNothingOfFfmpeg) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    std::mt19937 random(5);
    std::vector<Image> noise;
    for (int f = 0; f < 60; ++f) {
        Image image(160, 120);
        for (size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = i % 4 == 3 ? 255 : uint8_t(random());
        noise.push_back(std::move(image));
    }
    Make({"-o", Path("noise.vf"), "--depth", "32", WriteFrames(noise, "noise")});
    const std::string program = VORNFILM_PROGRAM, film = Path("noise.vf"), out = Path("noise.mp4"),
                      err = Path("stderr.txt");
    const char *argv[] = {program.c_str(), "export",  film.c_str(), "-o",
                          out.c_str(),     "--scale", "8",          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // A process group of its own, which Ctrl-C signals whole, ffmpeg too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, &attributes, const_cast<char **>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Once ffmpeg has begun writing the video.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const std::string &file : Files())
            writing = writing || (file.find(".part.") != std::string::npos && file.ends_with(".mp4"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing) << "ffmpeg never began";
    kill(-child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the export finished before the signal";
    std::ifstream in(err);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(), "") << "stderr after Ctrl-C";
    for (const std::string &file : Files())
        EXPECT_TRUE(file.ends_with(".vf") || file.ends_with(".png") || file.ends_with(".wav") ||
                    file.ends_with(".json") || file == "stderr.txt")
            << file;
}

} // namespace
} // namespace vornfilm::test
