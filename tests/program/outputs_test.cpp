// Outputs are safe: an input is never written over, an existing output is
// replaced only with -y, and an interrupted run leaves nothing behind.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

extern char **environ;

namespace vornfilm::test {
namespace {

Image Noise(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    Image image(width, height);
    for (size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = i % 4 == 3 ? 255 : uint8_t(random());
    return image;
}

class OutputsTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        pictures_ = {PatternPicture(6, 4, 0, {0x102030, 0xFF8000}),
                     PatternPicture(6, 4, 1, {0x102030, 0xFF8000})};
        frames_ = WriteFrames(pictures_);
        cli::GifWriter gif(Path("self.gif"), 6, 4);
        for (const Image &picture : pictures_)
            gif.AddFrame(picture, 10);
        gif.Finish();
    }
    std::vector<Image> pictures_;
    std::string frames_;
};

TEST_F(OutputsTest, AnInputIsNeverWrittenOverEvenWithYes) {
    std::filesystem::create_symlink(Path("self.gif"), Path("link.gif"));
    std::filesystem::create_hard_link(Path("self.gif"), Path("hard.gif"));
    const std::vector<uint8_t> before = ReadBytes("self.gif");
    for (const char *output : {"self.gif", "link.gif", "hard.gif"})
        for (const char *yes : {"-n", "-y"}) {
            const RunResult r = RunProgram({"make", yes, "-o", Path(output), "--gif", Path("self.gif")});
            EXPECT_EQ(r.status, 1) << output << " " << yes;
            EXPECT_NE(r.err.find("also an input"), std::string::npos) << r.err;
            EXPECT_EQ(ReadBytes("self.gif"), before) << output << " " << yes;
        }
    Make({"-o", Path("film.vf"), frames_});
    const std::vector<uint8_t> film = ReadBytes("film.vf");
    const RunResult r = RunProgram({"export", "-y", Path("film.vf"), "-o", Path("film.vf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes("film.vf"), film);
}

TEST_F(OutputsTest, AnExistingOutputIsReplacedOnlyWithYes) {
    Make({"-o", Path("film.vf"), frames_});
    struct Output {
        std::vector<std::string> command; // the flags go after the verb
        std::string existing;             // the file already there
    };
    const Output outputs[] = {{{"make", "-o", Path("out.vf"), frames_}, "out.vf"},
                              {{"export", Path("film.vf"), "-o", Path("out.gif")}, "out.gif"},
                              {{"export", Path("film.vf"), "-o", Path("out%04d.png")}, "out0002.png"}};
    struct Flags {
        std::vector<std::string> flags;
        bool replaced;
        const char *says; // on refusal
    };
    const Flags flagCases[] = {{{}, false, "the file exists (give -y to replace it)"},
                               {{"-n"}, false, "the file exists, and -n keeps it"},
                               {{"-y"}, true, ""}};
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    for (const Flags &f : flagCases)
        for (const Output &o : outputs) {
            WriteText(o.existing, "kept");
            std::vector<std::string> args = o.command;
            args.insert(args.begin() + 1, f.flags.begin(), f.flags.end());
            const RunResult r = RunProgram(args);
            if (f.replaced) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(ReadBytes(o.existing), kept) << o.existing;
            } else {
                EXPECT_EQ(r.status, 1) << o.existing;
                EXPECT_NE(r.err.find(Path(o.existing) + ": " + f.says), std::string::npos) << r.err;
                EXPECT_EQ(ReadBytes(o.existing), kept) << o.existing;
                // Refused before anything was written: not even the series' first picture.
                EXPECT_FALSE(std::filesystem::exists(Path("out0001.png")));
            }
            for (const std::string &file : Files())
                EXPECT_EQ(file.find(".part."), std::string::npos) << file;
            std::filesystem::remove(Path(o.existing));
            std::filesystem::remove(Path("out0001.png"));
        }
    EXPECT_EQ(RunProgram({"make", "-y", "-n", "-o", Path("x.vf"), frames_}).status, 1);
}

// Runs export and interrupts it once the first picture is in place.
TEST_F(OutputsTest, AnInterruptedSeriesLeavesNothing) {
    std::vector<Image> big;
    for (uint32_t f = 0; f < 40; ++f)
        big.push_back(Noise(320, 240, f));
    Make({"-o", Path("big.vf"), "--depth", "32", WriteFrames(big, "big")});
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string program = VORNFILM_PROGRAM, film = Path("big.vf"), out = Path("out%04d.png");
        const char *argv[] = {program.c_str(), "export",  film.c_str(), "-o",
                              out.c_str(),     "--scale", "4",          nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char **>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(Path("out0002.png")) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the export finished before the signal";
        EXPECT_EQ(WTERMSIG(status), signal);
        for (const std::string &file : Files())
            EXPECT_TRUE(file.starts_with("big") || file.starts_with("in") || file == "self.gif") << file;
    }
}

} // namespace
} // namespace vornfilm::test
