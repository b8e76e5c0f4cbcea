// Outputs are safe: an input is never written over, an existing output is
// replaced only with -y, and an interrupted run leaves nothing behind.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

// The program is run against files that already exist, and the bytes on disk are compared before
// and after. Each fixture starts with two small pictures, their frame files and a GIF made from
// them. The tests then aim an output at its own input, try each overwrite flag on each kind of
// output, and interrupt a long export halfway. Besides exit status and message, they look at which
// files are left in the directory, since a stray temporary would otherwise go unnoticed.
extern char **environ;

namespace vornfilm::test {
namespace {

// Each colour byte is random and alpha is 255. Such pictures compress badly, which keeps the
// export busy long enough to be interrupted.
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
        // Finish completes the file, so it has to come before a test reads self.gif as an input.
        cli::GifWriter gif(Path("self.gif"), 6, 4);
        for (const Image &picture : pictures_)
            gif.AddFrame(picture, 10);
        gif.Finish();
    }
    std::vector<Image> pictures_;
    std::string frames_;
};

TEST_F(OutputsTest, AnInputIsNeverWrittenOverEvenWithYes) {
    // Two more names for the same file. Comparing paths as text would miss both; the refusal has
    // to rest on the identity of the file.
    std::filesystem::create_symlink(Path("self.gif"), Path("link.gif"));
    std::filesystem::create_hard_link(Path("self.gif"), Path("hard.gif"));
    const std::vector<uint8_t> before = ReadBytes("self.gif");
    for (const char *output : {"self.gif", "link.gif", "hard.gif"})
        for (const char *yes : {"-n", "-y"}) {
            // Even -y gives no leave here, and the message must name the clash with the input
            // rather than the existing file.
            const RunResult r = RunProgram({"make", yes, "-o", Path(output), "--gif", Path("self.gif")});
            EXPECT_EQ(r.status, 1) << output << " " << yes;
            EXPECT_NE(r.err.find("also an input"), std::string::npos) << r.err;
            EXPECT_EQ(ReadBytes("self.gif"), before) << output << " " << yes;
        }
    Make({"-o", Path("film.vf"), frames_});
    const std::vector<uint8_t> film = ReadBytes("film.vf");
    // The same rule for export, where a film would be replaced by something made from it.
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
            // Written afresh on each pass, because a run with -y has replaced it.
            WriteText(o.existing, "kept");
            std::vector<std::string> args = o.command;
            // The first word is the verb, so inserting at 1 gives "make", "-y", "-o" and so on.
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
            // Checked after success and refusal alike: neither may leave a temporary behind.
            for (const std::string &file : Files())
                EXPECT_EQ(file.find(".part."), std::string::npos) << file;
            std::filesystem::remove(Path(o.existing));
            // A series that was allowed to run has also written its first picture, and the next
            // refusal expects that name to be free. Removing a file that is absent is not an
            // error.
            std::filesystem::remove(Path("out0001.png"));
        }
    // The two flags contradict each other, so giving both is refused.
    EXPECT_EQ(RunProgram({"make", "-y", "-n", "-o", Path("x.vf"), frames_}).status, 1);
}

// A device, a FIFO or standard output is written straight to, never
// replaced by a renamed file; a symbolic link is followed, and stays a link.
TEST_F(OutputsTest, DevicesFifosAndLinksAreWrittenThrough) {
    Make({"-o", Path("film.vf"), frames_});
    ASSERT_EQ(RunProgram({"thumbnail", Path("film.vf"), Path("plain.png")}).status, 0);
    const std::vector<uint8_t> picture = ReadBytes("plain.png");
    const bool root = geteuid() == 0; // device nodes need root; made here, never the system's
    if (root) {
        ASSERT_EQ(mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        std::filesystem::create_symlink(Path("full"), Path("full.gif"));
    }
    const auto isDevice = [this](const char *name) {
        struct stat info {};
        return lstat(Path(name).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
    };
    struct Case {
        std::vector<std::string> args;
        std::string says; // empty: succeeds
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {{"thumbnail", Path("film.vf"), Path("null")}, "", true},
        {{"thumbnail", Path("film.vf"), Path("full")}, "cannot write " + Path("full"), true},
        {{"make", "-y", "-o", Path("full"), frames_}, "the disk is full", true},
        {{"export", Path("film.vf"), "-o", Path("full.gif")}, "the disk is full", true},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && !root) continue;
        const RunResult r = RunProgram(c.args);
        if (!c.says.empty()) {
            EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        }
    }
    if (root) {
        EXPECT_TRUE(isDevice("full") && isDevice("null")) << "a device was replaced";
        EXPECT_TRUE(std::filesystem::is_symlink(Path("full.gif")));
    }

    // A FIFO: what a reader gets is the picture, and the FIFO stays. The
    // read end is opened without waiting for a writer, so that a program that
    // renamed a file over the FIFO fails the test instead of hanging it.
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
    const int fifoEnd = open(Path("fifo.png").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifoEnd, 0);
    std::atomic<bool> done{false};
    RunResult fifo;
    std::thread writer([&] {
        fifo = RunProgram({"thumbnail", Path("film.vf"), Path("fifo.png")});
        done = true;
    });
    std::vector<uint8_t> read;
    for (bool wrote = false;;) {
        uint8_t block[4096];
        const ssize_t got = ::read(fifoEnd, block, sizeof block);
        if (got > 0) {
            read.insert(read.end(), block, block + got);
            wrote = true;
        } else if (got == 0 && (wrote || done)) {
            break; // the writer closed, or the program ended without writing here
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    writer.join();
    close(fifoEnd);
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(read, picture);
    struct stat info {};
    EXPECT_TRUE(lstat(Path("fifo.png").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));

    // Standard output.
    const RunResult out = RunProgram({"thumbnail", Path("film.vf"), "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(std::vector<uint8_t>(out.out.begin(), out.out.end()), picture);

    // Links to files: the target is replaced (with -y, as any file), the link
    // kept; a link to nothing yet makes its target.
    WriteText("target.png", "old");
    std::filesystem::create_symlink("target.png", Path("link.png")); // relative, as ln -s makes it
    EXPECT_EQ(RunProgram({"thumbnail", Path("film.vf"), Path("link.png")}).status, 1)
        << "replaced without -y";
    const RunResult linked = RunProgram({"thumbnail", "-y", Path("film.vf"), Path("link.png")});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.png")));
    EXPECT_EQ(ReadBytes("target.png"), picture);
    std::filesystem::create_symlink("later.png", Path("ahead.png"));
    EXPECT_EQ(RunProgram({"thumbnail", Path("film.vf"), Path("ahead.png")}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("ahead.png")));
    EXPECT_EQ(ReadBytes("later.png"), picture);
    for (const std::string &file : Files())
        EXPECT_EQ(file.find(".part."), std::string::npos) << file;
}

// Runs export and interrupts it once the first picture is in place: the
// pictures go, and so do the folders that %n made for them.
TEST_F(OutputsTest, AnInterruptedSeriesLeavesNothing) {
    std::vector<Image> big;
    for (uint32_t f = 0; f < 40; ++f)
        big.push_back(Noise(320, 240, f));
    Make({"-o", Path("big.vf"), "--depth", "32", WriteFrames(big, "big")});
    const struct {
        const char *output, *second; // the pattern, and its second picture
    } outputs[] = {{"out%04d.png", "out0002.png"}, {"films/%n/out%04d.png", "films/big/out0002.png"}};
    for (const auto &o : outputs)
        for (int signal : {SIGINT, SIGTERM}) {
            const std::string program = VORNFILM_PROGRAM, film = Path("big.vf"), out = Path(o.output);
            const char *argv[] = {program.c_str(), "export",  film.c_str(), "-o",
                                  out.c_str(),     "--scale", "4",          nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            pid_t child = 0;
            ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char **>(argv), environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(Path(o.second)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kill(child, signal);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the export finished before the signal";
            EXPECT_EQ(WTERMSIG(status), signal);
            for (const std::string &file : Files())
                EXPECT_TRUE(file.starts_with("big") || file.starts_with("in") || file == "self.gif")
                    << o.output << ": " << file;
            EXPECT_FALSE(std::filesystem::exists(Path("films"))) << o.output;
        }
}

// A series that fails part way (here a full disk) takes back what it wrote,
// and says which pictures went.
TEST_F(OutputsTest, AFailedSeriesSaysWhatItTookBack) {
    if (geteuid() != 0 || !HaveProgram("unshare") || RunCommand({"unshare", "-m", "true"}).status != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    std::vector<Image> big;
    for (uint32_t f = 0; f < 6; ++f)
        big.push_back(Noise(64, 64, f));
    Make({"-o", Path("noise.vf"), "--depth", "32", WriteFrames(big, "noise")});
    const std::string disk = Path("disk");
    std::filesystem::create_directory(disk);
    // Room for a picture or two of these, not for six.
    const RunResult r =
        RunCommand({"unshare", "-m", "sh", "-c",
                    "mount -t tmpfs -o size=28k tmpfs \"$0\" && \"$@\"; s=$?; ls -A \"$0\"; exit $s", disk,
                    VORNFILM_PROGRAM, "export", Path("noise.vf"), "-o", disk + "/f%d.png", "-j", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
    const size_t note = r.err.find("vornfilm: note: the series stopped part way; the ");
    ASSERT_NE(note, std::string::npos) << r.err;
    const std::string said = r.err.substr(note, r.err.find('\n', note) - note);
    EXPECT_NE(said.find("written (" + disk + "/f1.png"), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with(" removed")) << said;
    EXPECT_EQ(r.out, "") << "left on the disk";
}

} // namespace
} // namespace vornfilm::test
