// vornfilm.exe play under wine on a virtual X display: the window shows the
// frame the keys lead to at the window's scale, the quit keys end it, and
// the soundtrack reaches wine's ALSA output (a "file" device) sample for
// sample, in the order of the frames.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "formats/png_file.hpp"
#include "windows_program_fixture.hpp"

// Runs the player as a child process and judges it from outside: by the lines on its stdout, its
// exit status, screenshots of the X root window and the samples handed to ALSA. Suite setup starts
// Xvfb first, because the wine prefix made next needs its display. Play() passes both to a Player
// through the environment. A test then reads the "ready" line, lets ParseReady() turn it into a
// window position, compares Screen() with a stretched source picture and takes the exit status
// from Wait().
extern char **environ;

namespace vornfilm::test {
namespace {

// vornfilm.exe play through wine, its stdout read line by line.
class Player {
  public:
    // A failed pipe or spawn throws nothing: pid_ stays 0 and Running() returns false, so a test
    // asserts Running() before it reads any line.
    Player(const std::vector<std::string> &args, const std::vector<std::string> &env) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe. Its stderr goes to /dev/null, so that wine's own
        // messages cannot end up among the lines a test reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
        environment.insert(environment.end(), env.begin(), env.end());
        // Inherited variables only fill gaps: the locale above and the caller's entries win. The
        // name keeps its '=', so an inherited "LANG=de" is dropped because "LANG=C.UTF-8" is
        // there, while "LANGUAGE=de" still gets through.
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string &x) { return x.rfind(name, 0) == 0; }))
                environment.push_back(entry);
        }
        const char *wine = std::getenv("VORNFILM_WINE");
        std::vector<std::string> argv = {wine && *wine ? wine : "wine", VORNFILM_WINDOWS_PROGRAM, "play"};
        argv.insert(argv.end(), args.begin(), args.end());
        // These pointers lead into the strings of environment and argv, so neither vector may
        // change between here and the spawn. Both lists need the closing null.
        std::vector<char *> envp, argp;
        for (std::string &e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string &a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        if (posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end. With it open, read() would not report the
        // end of the output when the player exits, and Line() would sit out its whole timeout.
        close(out[1]);
        out_ = out[0];
    }
    // A test that leaves early through a failed ASSERT still has a player running. It is killed
    // outright and then reaped, so that neither a window nor a zombie process stays behind.
    ~Player() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
    }
    bool Running() const { return pid_ > 0; }
    // The next line, or "" when the output ends or stays quiet for `seconds`.
    std::string Line(int seconds = 60) {
        // A chunk may hold several lines or part of one, so the text after the first newline waits
        // in buffer_ for the next call. The timeout starts again with each chunk, and an
        // unfinished last line is not returned.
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
    // Blocks until the player ends. Clearing pid_ afterwards keeps the destructor from signalling
    // a process id the system may have given away again. Death by a signal gives 128 plus its
    // number, as in a shell: SIGKILL becomes 137.
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) < 0) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::string buffer_;
};

// Runs a program to its end with no output kept: wine's services that it
// starts live on and would hold a pipe open.
int RunQuietly(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    std::vector<std::string> environment = env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string &x) { return x.rfind(name, 0) == 0; }))
            environment.push_back(entry);
    }
    std::vector<char *> envp, argp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string &a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn, a failed wait and death by a signal all give -1. Suite setup ignores the
    // result, so a prefix that could not be made shows only when a test uses it.
    if (spawned != 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A frame of -1 means no valid "ready" line was read. The other numbers place the window's client
// area on the screen, in pixels.
struct Ready {
    int frame = -1, x = 0, y = 0, w = 0, h = 0;
    std::string title;
};

Ready ParseReady(const std::string &line) {
    Ready r;
    int paused = 0, loop = 0;
    // sscanf may have stored the frame before it stumbles over a later field, so anything short of
    // all seven puts -1 back. The "" that Line() gives on a timeout ends up here too.
    if (std::sscanf(line.c_str(), "ready frame=%d paused=%d loop=%d x=%d y=%d w=%d h=%d", &r.frame, &paused,
                    &loop, &r.x, &r.y, &r.w, &r.h) != 7)
        r.frame = -1;
    // The title is cut out by hand because it contains spaces, which %s would stop at. " title="
    // is 7 characters long, and everything after it belongs to the title.
    const size_t title = line.find(" title=");
    if (title != std::string::npos) r.title = line.substr(title + 7);
    return r;
}

// One virtual display and one wine prefix for every case: wine's desktop
// takes the display of the first program started in a prefix, and the
// stage's prefix started without one.
class WindowsPlayTest : public WindowsProgramTest {
  protected:
    // gtest calls this for each suite, and a missing tool or failed step simply returns: SetUp()
    // then skips or fails the tests by looking at the programs and display_.
    static void SetUpTestSuite() {
        if (!HaveProgram("Xvfb") || !HaveProgram("import")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24", "-nolisten", "tcp"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the read end is closed in the child. The write end stays open under the same
        // number, the one already written into argv for -displayfd.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char *> args;
        for (std::string &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, args.data(), environ) != 0) xvfb_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        pollfd fd{fds[0], POLLIN, 0};
        // Xvfb picks a free display and writes its number and a newline once it is ready, so
        // "99\n" becomes ":99". As the write end is closed here, an Xvfb that dies ends the loop
        // at once; one that hangs ends it after 30 seconds of silence.
        while (xvfb_ > 0 && poll(&fd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
        if (display_.empty()) return;
        std::string prefix = (std::filesystem::temp_directory_path() / "vornfilm-play-wine-XXXXXX").string();
        if (!mkdtemp(prefix.data())) return;
        prefix_ = prefix;
        // A server that stays, the prefix made, sound through ALSA (as the stage does it).
        const std::vector<std::string> env = {"WINEPREFIX=" + prefix_, "DISPLAY=" + display_};
        RunQuietly({"wineserver", "-p"}, env);
        RunQuietly({"wineboot", "-i"}, env);
        RunQuietly({"wine", "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Audio", "/d", "alsa", "/f"},
                   env);
    }
    // The folder wine made in /tmp for the stopped server's socket, which it
    // leaves behind: server-DEVICE-INODE (of the prefix, in hex) inside a
    // wine-XXXXXX folder of its own.
    static void RemoveServerFolder(const std::string &prefix) {
        // The prefix must still exist, since its device and inode numbers make up the name: device
        // 0x801 and inode 0x1a2b give "server-801-1a2b".
        struct stat info {};
        if (stat(prefix.c_str(), &info) != 0) return;
        char name[64];
        std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
        std::error_code ignored;
        // Matches are gathered first and removed afterwards, so that /tmp is not changed by this
        // loop while it is being iterated.
        std::vector<std::filesystem::path> folders;
        for (const auto &entry : std::filesystem::directory_iterator("/tmp", ignored))
            if (entry.path().filename().string().starts_with("wine-") &&
                std::filesystem::is_directory(entry.path() / name, ignored))
                folders.push_back(entry.path());
        for (const std::filesystem::path &folder : folders) {
            std::filesystem::remove_all(folder / name, ignored);
            std::filesystem::remove(folder, ignored); // only when empty
        }
    }
    static void TearDownTestSuite() {
        // The order matters: -k stops the server, -w waits until it is gone, the server folder is
        // found through the prefix, and only then is the prefix deleted. Xvfb goes last because
        // wine's programs are its clients.
        if (!prefix_.empty()) {
            RunQuietly({"wineserver", "-k"}, {"WINEPREFIX=" + prefix_});
            RunQuietly({"wineserver", "-w"}, {"WINEPREFIX=" + prefix_});
            RemoveServerFolder(prefix_);
            std::error_code ignored;
            std::filesystem::remove_all(prefix_, ignored);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }

    void SetUp() override {
        WindowsProgramTest::SetUp();
        // Missing tools skip the test, but an Xvfb that is installed and gives no display is a
        // failure.
        if (!HaveProgram("Xvfb") || !HaveProgram("import"))
            GTEST_SKIP() << "needs Xvfb and imagemagick's import";
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        for (int f = 0; f < 6; ++f)
            pictures_.push_back(
                PatternPicture(20, 12, f, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x202020}));
        // Five frames a second: a whole period leaves time to look at the screen.
        Make({"-o", Path("film.vf"), WriteFrames(pictures_), "--double", "x", "--fps", "5"});
    }

    // The caller's env comes after the display and prefix. Player adds the inherited variables
    // last, so a DISPLAY or WINEPREFIX of the user's own does not replace the ones set here.
    Player Play(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
        std::vector<std::string> all = {"DISPLAY=" + display_};
        if (!prefix_.empty()) all.push_back("WINEPREFIX=" + prefix_);
        all.insert(all.end(), env.begin(), env.end());
        return Player(args, all);
    }

    // What the screen shows where the window's client area is.
    Image Screen(const Ready &where) {
        const RunResult shot =
            RunCommand({"import", "-display", display_, "-window", "root", "png:" + Path("screen.png")});
        EXPECT_EQ(shot.status, 0) << shot.err;
        const Image screen = cli::ReadPng(Path("screen.png"));
        Image window(where.w, where.h);
        // The whole root window is captured and the client area cut out of it. Pixels that fall
        // outside the screen are passed over, so a window partly off the screen cannot cause a
        // read past the capture.
        for (int y = 0; y < where.h; ++y)
            for (int x = 0; x < where.w; ++x)
                if (where.x + x >= 0 && where.y + y >= 0 && where.x + x < screen.width &&
                    where.y + y < screen.height)
                    std::memcpy(window.At(x, y), screen.At(where.x + x, where.y + y), 4);
        return window;
    }

    static inline pid_t xvfb_ = 0;
    static inline std::string display_, prefix_;
    std::vector<Image> pictures_;
};

struct KeysCase {
    std::string name;
    std::vector<std::string> options;
    std::string script;
    int frame; // shown at "ready"
    int scale; // 0: the largest that fits the screen
    std::string title;
};

class WindowsPlayKeys : public WindowsPlayTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(WindowsPlayKeys, WindowShowsTheFrameTheKeysLeadTo) {
    const KeysCase &c = GetParam();
    std::vector<std::string> args = {Path("film.vf")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Paused after "ready", long enough to look, then Q.
    args.insert(args.end(), {"--script", c.script + ",wait:10,q"});
    // The script holds the player at its frame after "ready", so the screenshots are taken while
    // the window is still up.
    Player play = Play(args);
    ASSERT_TRUE(play.Running());
    const Ready ready = ParseReady(play.Line());
    ASSERT_EQ(ready.frame, c.frame);
    EXPECT_EQ(ready.title, c.title);
    int scale = c.scale;
    if (scale == 0) {
        // 40 x 12 display pixels on a 640 x 480 screen: far more than 2 fit.
        scale = ready.w / (pictures_[0].width * 2);
        // With 40 pixels per unit of scale, 15 gives a width of 600 and passes below, as 16 * 40 =
        // 640 is more than 600. Scale 14 fails, as 15 * 40 is exactly 600.
        EXPECT_GE(scale, 8);
        // One more would leave less than a window frame's width of the screen.
        EXPECT_GT((scale + 1) * pictures_[0].width * 2, 640 - 40) << "a larger scale would fit";
    }
    ASSERT_EQ(ready.w, pictures_[0].width * 2 * scale);
    ASSERT_EQ(ready.h, pictures_[0].height * scale);
    // The film was made with --double x, so each source pixel is twice as wide as it is high: at
    // scale 2 it covers 4 x 2 screen pixels.
    const Image want = Stretch(pictures_[size_t(c.frame)], 2 * scale, scale);
    ::testing::AssertionResult same = ::testing::AssertionFailure();
    // The "ready" line and the pixels on the X screen reach the test by different ways, so a first
    // mismatch proves nothing. Up to 20 captures are tried, 100 ms apart, and the last result is
    // the one reported.
    for (int attempt = 0; attempt < 20 && !same; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        same = SamePicture(want, Screen(ready));
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(play.Wait(), 0);
}

// Frames count from 0 in the "ready" line and from 1 in the title. StepForwardAndBack goes 0, 1,
// 2, 3 and back to 2, which the title calls frame 3; in LoopKeyWrapsBackwards, left from frame 0
// lands on 5.
INSTANTIATE_TEST_SUITE_P(Keys, WindowsPlayKeys,
                         ::testing::Values(KeysCase{"StepForwardAndBack",
                                                    {"--scale", "2"},
                                                    "space,home,right,right,right,left,ready",
                                                    2,
                                                    2,
                                                    "film.vf - frame 3 of 6 (paused)"},
                                           KeysCase{"PlaysThenHome",
                                                    {"--scale", "1"},
                                                    "wait:2,home,space,ready",
                                                    0,
                                                    1,
                                                    "film.vf - frame 1 of 6 (paused)"},
                                           KeysCase{"StopsOnTheLastFrame",
                                                    {"--scale", "3"},
                                                    "wait:9,ready,space,space",
                                                    5,
                                                    3,
                                                    "film.vf - frame 6 of 6 (paused)"},
                                           KeysCase{"LoopKeyWrapsBackwards",
                                                    {"--scale", "1"},
                                                    "space,home,l,left,ready",
                                                    5,
                                                    1,
                                                    "film.vf - frame 6 of 6 (paused) (loop)"},
                                           KeysCase{"LoopOptionWrapsForwards",
                                                    {"--loop", "--scale", "2"},
                                                    "space,home,left,left,right,ready",
                                                    5,
                                                    2,
                                                    "film.vf - frame 6 of 6 (paused) (loop)"},
                                           KeysCase{"DefaultScaleFillsTheScreen",
                                                    {},
                                                    "space,right,ready",
                                                    1,
                                                    0,
                                                    "film.vf - frame 2 of 6 (paused)"}),
                         [](const auto &test) { return test.param.name; });

TEST_F(WindowsPlayTest, QuitKeysEndThePlayer) {
    for (const char *key : {"q", "escape"}) {
        // Without "ready" in the script the player prints nothing, so Line() returns when the
        // player closes its stdout, and Wait() then collects the status.
        Player play = Play({Path("film.vf"), "--script", std::string("right,") + key});
        ASSERT_TRUE(play.Running());
        EXPECT_EQ(play.Line(), "") << "no output expected";
        EXPECT_EQ(play.Wait(), 0) << key;
    }
}

// Two sounds at frames 1 and 3, played through the wave mapper: wine's ALSA
// driver hands what it plays to a "file" device, which must hold exactly
// the two sounds' samples, the first one first.
TEST_F(WindowsPlayTest, SoundtrackReachesTheWaveOutputInFrameOrder) {
    Audio first{22050, 1, {}}, second{22050, 1, {}};
    // One sound is all positive (1 to 20000) and the other all negative (-1 to -15000), so a
    // sample in the wrong capture cannot go unnoticed.
    for (int i = 0; i < 3000; ++i) {
        first.samples.push_back(int16_t(1 + (i * 977) % 20000)); // never 0, which reads as silence
        second.samples.push_back(int16_t(-1 - (i * 331) % 15000));
    }
    // At 10 frames a second the first sound starts at 0.1 s and its 3000 samples last 0.136 s, so
    // it is over before the second starts at 0.3 s.
    Make({"-o", Path("sound.vf"), WriteFrames(pictures_, "s"), "--fps", "10", "--sound",
          "a=" + WriteSound("a.wav", first), "--sound", "b=" + WriteSound("b.wav", second), "--events",
          WriteText("events.json", R"([{"frame": 1, "sound": "a"}, {"frame": 3, "sound": "b"}])")});
    const std::string captured = Path("capture.raw");
    // The null slave takes the place of a sound card, so the test needs no audio hardware, and
    // "raw" keeps the capture free of any header.
    WriteText("alsa.conf", "pcm.!default {\n type file\n slave.pcm { type null }\n file \"" + captured +
                               "\"\n format \"raw\"\n truncate false\n}\n");
    // Disabling winepulse.drv keeps wine from choosing PulseAudio, which would bypass the ALSA
    // configuration given here.
    Player play = Play({Path("sound.vf"), "--script", "wait:12,q"},
                       {"ALSA_CONFIG_PATH=" + Path("alsa.conf"), "WINEDLLOVERRIDES=winepulse.drv=d"});
    ASSERT_TRUE(play.Running());
    EXPECT_EQ(play.Wait(), 0);
    // The file device writes each opening of the device to a file of its own:
    // capture.raw, then capture.raw.0001 and on.
    std::vector<std::vector<int16_t>> plays;
    // The player has ended by now, so the captures are complete. The first name that gives no
    // bytes ends the search.
    for (int n = 0;; ++n) {
        char suffix[16] = "";
        if (n > 0) std::snprintf(suffix, sizeof suffix, ".%04d", n);
        const std::vector<uint8_t> bytes = ReadBytes(std::string("capture.raw") + suffix);
        if (bytes.empty()) break;
        std::vector<int16_t> heard;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Samples are 16-bit little-endian: bytes D2 03 give 0x03D2 = 978, the first sound's
            // second sample, and FF FF gives -1. Zeros are dropped as the silence around the
            // sounds.
            const auto sample = int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8));
            if (sample != 0) heard.push_back(sample);
        }
        plays.push_back(heard);
    }
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_TRUE(plays[0] == first.samples) << plays[0].size() << " samples heard first";
    EXPECT_TRUE(plays[1] == second.samples) << plays[1].size() << " samples heard second";
}

} // namespace
} // namespace vornfilm::test
