// play in a real window on a virtual X display, driven by keys; the screen
// then shows the expected frame at the window's scale.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

// Runs the player as a child process on a virtual X server that the fixture starts for each test
// and stops after it. A test passes the keys as a script, then waits for the line the player
// prints at "ready", which gives the frame and the window's place and size. That place is cut out
// of a screenshot and compared with the source picture, stretched to the same scale. The player is
// then asked to end with SIGTERM, or by a quit key in the script, and must exit with status 0.
extern char **environ;

namespace vornfilm::test {
namespace {

// A child process whose stdout is read line by line.
class Child {
  public:
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool keepStdout = true) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (keepStdout) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> environment;
        for (char **e = environ; *e; ++e)
            environment.emplace_back(*e);
        environment.insert(environment.end(), env.begin(), env.end());
        // These hold pointers into the strings, so environment must have stopped growing before
        // they are filled, and the strings must outlive the spawn call.
        std::vector<char *> envp, args;
        for (std::string &e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // After a failed spawn the pid is not to be relied on. Zero makes Running() false and
        // keeps Signal and the destructor from signalling a stranger.
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this end open, reading would never meet the end of the output,
        // even after the child had gone.
        close(out[1]);
        out_ = out[0];
    }
    // Kills a child that a failed assertion left running, and reaps it. After an earlier Wait pid_
    // is 0, so only the pipe is closed.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
    }
    bool Running() const { return pid_ > 0; }
    int Fd() const { return out_; }

    // The next line of output, or "" when the child closes its output or
    // gives nothing for `seconds`.
    std::string Line(int seconds = 60) {
        // One read may bring several lines or part of one. What follows the newline stays in
        // buffer_ for the next call, which looks there before it polls. The time limit starts
        // again with each poll.
        for (;;) {
            const size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, seconds * 1000) <= 0) return "";
            char chunk[256];
            const ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0) return "";
            buffer_.append(chunk, size_t(got));
        }
    }
    void Signal(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }
    // The exit status, or 128 + signal.
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) < 0) return -1;
        // Once reaped, the pid may be given to another process, so it is forgotten here.
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::string buffer_;
};

class PlayTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (!HaveProgram("Xvfb") || !HaveProgram("import"))
            GTEST_SKIP() << "needs Xvfb and imagemagick's import";
        // Xvfb picks a free display itself and says which.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Xvfb inherits the pipe's write end under the same number, so that number can be passed
        // as its argument.
        std::vector<std::string> argv = {
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ASSERT_EQ(posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Leaves Xvfb with the write end, so that the loop below meets the end of the pipe if Xvfb
        // dies without naming a display.
        close(fds[1]);
        std::string number;
        char c;
        pollfd fd{fds[0], POLLIN, 0};
        while (poll(&fd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;

        for (int f = 0; f < 6; ++f)
            pictures_.push_back(
                PatternPicture(20, 12, f, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x202020}));
        // A film made from an animated GIF, as a user brings one.
        {
            cli::GifWriter gif(Path("in.gif"), pictures_[0].width, pictures_[0].height);
            for (const Image &picture : pictures_)
                gif.AddFrame(picture, 4);
            gif.Finish();
        }
        // Doubling in x makes the 20 x 12 pictures 40 x 12 on the screen, hence the factor 2 on
        // widths in the tests.
        Make({"-o", Path("film.vf"), "--gif", Path("in.gif"), "--double", "x"});
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when xvfb_ is still 0, and kill with pid 0
        // would signal the test's own process group.
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
        ProgramTest::TearDown();
    }

    struct Ready {
        int frame = -1, x = 0, y = 0, w = 0, h = 0;
    };
    static Ready ParseReady(const std::string &line) {
        Ready r;
        int paused = 0, loop = 0;
        // paused and loop are read only to get past them. Unless the line yields all seven
        // numbers, frame becomes -1, which matches no expected frame; the "" that Line gives on a
        // timeout ends up here.
        if (std::sscanf(line.c_str(), "ready frame=%d paused=%d loop=%d x=%d y=%d w=%d h=%d", &r.frame,
                        &paused, &loop, &r.x, &r.y, &r.w, &r.h) != 7)
            r.frame = -1;
        return r;
    }

    // What the screen shows where the window is.
    Image Screen(const Ready &where) {
        const RunResult shot =
            RunCommand({"import", "-display", display_, "-window", "root", "png:" + Path("screen.png")});
        EXPECT_EQ(shot.status, 0) << shot.err;
        const Image screen = cli::ReadPng(Path("screen.png"));
        Image window(where.w, where.h);
        // Window pixels past the screen's right or bottom edge are skipped, as the screenshot has
        // none there.
        for (int y = 0; y < where.h; ++y)
            for (int x = 0; x < where.w; ++x)
                if (where.x + x < screen.width && where.y + y < screen.height)
                    std::memcpy(window.At(x, y), screen.At(where.x + x, where.y + y), 4);
        return window;
    }

    // Returns a temporary, which is built directly in the caller's variable. A copied Child would
    // kill the player when the first of the two was destroyed.
    Child Play(const std::vector<std::string> &extra, const std::string &film = "film.vf") {
        std::vector<std::string> argv = {VORNFILM_PROGRAM, "play", Path(film)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // SDL's X11 and D-Bus libraries keep allocations past SDL_Quit, which
        // a leak checker in a sanitizer build would report as ours.
        return Child(argv, {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "VORNFILM_AUDIO=null",
                            "LSAN_OPTIONS=detect_leaks=0"});
    }

    pid_t xvfb_ = 0;
    std::string display_;
    std::vector<Image> pictures_;
};

struct KeysCase {
    std::string name;
    std::vector<std::string> options;
    std::string script;
    int frame; // shown at "ready"
    int scale;
};

// googletest prints a case through this, not as raw bytes (whose padding
// valgrind rightly reports as uninitialised).
void PrintTo(const KeysCase &c, std::ostream *out) {
    *out << c.name << ": script '" << c.script << "', frame " << c.frame << ", scale " << c.scale;
}

class PlayKeys : public PlayTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(PlayKeys, WindowShowsTheFrameTheKeysLeadTo) {
    const KeysCase &c = GetParam();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--script", c.script});
    Child play = Play(options);
    ASSERT_TRUE(play.Running());
    const Ready ready = ParseReady(play.Line());
    ASSERT_EQ(ready.frame, c.frame);
    ASSERT_EQ(ready.w, pictures_[0].width * 2 * c.scale);
    ASSERT_EQ(ready.h, pictures_[0].height * c.scale);
    const Image want = Stretch(pictures_[size_t(c.frame)], 2 * c.scale, c.scale);
    // The X server draws the window a moment after the program presents it.
    ::testing::AssertionResult same = ::testing::AssertionFailure();
    // Tries at once, then every 100 ms, for about five seconds at most.
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        same = SamePicture(want, Screen(ready));
    }
    EXPECT_TRUE(same);
    play.Signal(SIGTERM); // the window closing, as a window manager asks
    // Status 0 shows that the player handled the signal and left by itself; being killed by it
    // would give 128 + 15 = 143.
    EXPECT_EQ(play.Wait(), 0);
}

// Frames count from 0 to 5. In the first case home gives 0, three rights give 3 and the left gives
// 2. With looping on, left from 0 wraps to 5; in the last case a second left gives 4 and right
// returns to 5.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayKeys,
    ::testing::Values(
        KeysCase{"StepForwardAndBack", {"--scale", "2"}, "space,home,right,right,right,left,ready", 2, 2},
        KeysCase{"PlaysThenHome", {"--scale", "1"}, "wait:3,home,space,ready", 0, 1},
        KeysCase{"StopsOnTheLastFrame", {"--scale", "3"}, "wait:30,ready", 5, 3},
        KeysCase{"LoopKeyWrapsBackwards", {"--scale", "1"}, "space,home,l,left,ready", 5, 1},
        KeysCase{
            "LoopOptionWrapsForwards", {"--loop", "--scale", "2"}, "space,home,left,left,right,ready", 5, 2}),
    [](const auto &test) { return test.param.name; });

TEST_F(PlayTest, DefaultScaleFitsTheScreenAndTheTitleCountsFromOne) {
    // 40 x 12 on a 640 x 480 screen, less room for a window's frame: 14 times.
    Child play = Play({"--script", "space,home,right,right,ready"});
    ASSERT_TRUE(play.Running());
    const std::string line = play.Line();
    const Ready ready = ParseReady(line);
    EXPECT_EQ(ready.w, 40 * 14) << line;
    EXPECT_EQ(ready.h, 12 * 14) << line;
    EXPECT_NE(line.find("title=film.vf - frame 3 of 6 (paused)"), std::string::npos) << line;
    play.Signal(SIGTERM);
    EXPECT_EQ(play.Wait(), 0);

    // Larger than the screen: shrunk to fit, its shape kept.
    Make({"-o", Path("big.vf"), WriteFrames({PatternPicture(1200, 300, 0, {0x123456, 0xABCDEF})}, "big")});
    Child big = Play({"--script", "ready"}, "big.vf");
    ASSERT_TRUE(big.Running());
    const Ready fitted = ParseReady(big.Line());
    EXPECT_LE(fitted.w, 640);
    EXPECT_GE(fitted.w, 500);
    // The picture is 4 to 1, so a width of 600 needs a height of 150, give or take one for
    // rounding.
    EXPECT_NEAR(fitted.h, fitted.w / 4, 1);
    big.Signal(SIGTERM);
    EXPECT_EQ(big.Wait(), 0);
}

TEST_F(PlayTest, QuitKeysEndThePlayer) {
    for (const char *key : {"q", "escape"}) {
        Child play = Play({"--script", std::string("right,") + key});
        ASSERT_TRUE(play.Running());
        // The script has no "ready", so the line is empty when the player closes its output on
        // quitting.
        EXPECT_EQ(play.Line(), "") << "no output expected";
        EXPECT_EQ(play.Wait(), 0) << key;
    }
}

} // namespace
} // namespace vornfilm::test
