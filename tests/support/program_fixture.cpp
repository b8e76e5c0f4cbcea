/*
 * Runs command-line programs as child processes and gives tests the pictures, files and
 * comparisons to judge them by. RunCommand does the starting and collecting; RunProgram and the
 * ImageMagick reader call it, and Make goes through RunProgram. ProgramTest holds a fresh
 * temporary directory in dir_ from SetUp to TearDown, and Files lists what a run left there.
 * PatternPicture and Stretch compute pictures, and SamePicture reports where two of them first
 * differ.
 */
#include "support/program_fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/png_file.hpp"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace vornfilm::test {

RunResult RunCommand(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // A child that reads its input meets the end of file at once instead of waiting for a
    // terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so an override "PATH=/x" replaces PATH but leaves PATHEXT=...
        // alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string &x) { return x.rfind(name, 0) == 0; }))
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // These arrays point into the strings of environment and argv, so neither may change between
    // here and the spawn.
    std::vector<char *> envp, args;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends: while one stays open, read never reports the end of the
    // pipe and the loop below would not finish.
    close(out[1]);
    close(err[1]);
    RunResult result;
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        // posix_spawnp returns the error number itself, so the text comes from spawned, not errno.
        result.err = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    // Both pipes are drained together. Reading one to its end first could hang: the child would
    // block on the other once that pipe filled up, and never exit.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive without POLLIN; the read then returns 0 and closes that side.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished side no longer wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gets 128 plus its number, as in a shell: exit code 3 gives 3,
    // signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    std::vector<std::string> argv = {VORNFILM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, env);
}

// ImageMagick's reading: every frame composed as a viewer shows it, and the
// delays. False (with the reason added as a failure) when it refuses the file.
bool ReadGifWithImageMagick(const std::string &path, cli::GifAnimation &gif) {
    // No shell is involved, and the doubled backslash hands ImageMagick a literal \n, which it
    // turns into a line break: one line of width, height and delay per frame.
    const RunResult info = RunCommand({"convert", path, "-coalesce", "-format", "%w %h %T\\n", "info:"});
    if (info.status != 0) {
        ADD_FAILURE() << "ImageMagick refuses " << path << ": " << info.err;
        return false;
    }
    const RunResult pixels = RunCommand({"convert", path, "-coalesce", "-depth", "8", "rgba:-"});
    if (pixels.status != 0) {
        ADD_FAILURE() << "ImageMagick refuses " << path << ": " << pixels.err;
        return false;
    }
    std::istringstream lines(info.out);
    // The raw pixels of all frames come back to back, so at moves on by one frame's size each
    // time; an 8 x 4 frame takes 128 bytes.
    size_t at = 0;
    for (int w, h, delay; lines >> w >> h >> delay;) {
        Image frame(w, h);
        if (at + frame.rgba.size() > pixels.out.size()) {
            ADD_FAILURE() << "ImageMagick gives fewer pixels than frames";
            return false;
        }
        std::copy_n(pixels.out.begin() + std::ptrdiff_t(at), frame.rgba.size(), frame.rgba.begin());
        at += frame.rgba.size();
        // Frames are appended to whatever gif holds, and those already added stay when a later one
        // fails.
        gif.frames.push_back(frame);
        gif.delays.push_back(delay);
    }
    return true;
}

bool HaveProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        // The last directory has no colon after it, so the end of the string stands in. For
        // "/a:/b" start goes 0, 3, 6, and 6 is past the length 5, which ends the loop.
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, colon - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

// Colours are 0xRRGGBB and the list must not be empty, since its size is the divisor. With 4
// colours, pixel (1,1) takes 9 % 4 = 1 in frame 0 and 16 % 4 = 0 in frame 1. With 7 colours the
// frame term drops out and all frames look alike.
Image PatternPicture(int width, int height, int frame, const std::vector<uint32_t> &colours) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[size_t(x * 3 + y * 5 + frame * 7 + (x * y) % 3) % colours.size()];
            uint8_t *p = image.At(x, y);
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
        }
    return image;
}

// Integer division repeats each pixel as an sx by sy block: with sx = 2, columns 4 and 5 both read
// column 2.
Image Stretch(const Image &image, int sx, int sy) {
    Image out(image.width * sx, image.height * sy);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.At(x, y), image.At(x / sx, y / sy), 4);
    return out;
}

::testing::AssertionResult SamePicture(const Image &want, const Image &got) {
    if (want.width != got.width || want.height != got.height)
        return ::testing::AssertionFailure()
               << "size " << got.width << "x" << got.height << ", want " << want.width << "x" << want.height;
    // Only red, green and blue count; a difference in alpha passes.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (want.At(x, y)[c] != got.At(x, y)[c]) {
                    char text[128];
                    std::snprintf(text, sizeof text, "pixel (%d,%d) is %02x%02x%02x, want %02x%02x%02x", x, y,
                                  got.At(x, y)[0], got.At(x, y)[1], got.At(x, y)[2], want.At(x, y)[0],
                                  want.At(x, y)[1], want.At(x, y)[2]);
                    return ::testing::AssertionFailure() << text;
                }
    return ::testing::AssertionSuccess();
}

void ProgramTest::SetUp() {
    std::string templ = (std::filesystem::temp_directory_path() / "vornfilm-program-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in templ, so dir_ is set only afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
}

void ProgramTest::TearDown() {
    // With an error code, a failed removal neither throws nor fails the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string ProgramTest::WriteFrames(const std::vector<Image> &frames, const std::string &stem) {
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[64];
        // Files count from 1, so stem "a" starts at a0001.png, matching the returned pattern
        // a%04d.png. The buffer has room for a stem of 55 characters.
        std::snprintf(name, sizeof name, "%s%04zu.png", stem.c_str(), i + 1);
        cli::WritePng(Path(name), frames[i]);
    }
    return Path(stem + "%04d.png");
}

std::string ProgramTest::WriteSound(const std::string &name, const Audio &audio) {
    cli::WriteWav(Path(name), audio);
    return Path(name);
}

std::string ProgramTest::WriteText(const std::string &name, const std::string &text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(Path(name)) << text;
    return Path(name);
}

// A file that cannot be opened reads as an empty vector.
std::vector<uint8_t> ProgramTest::ReadBytes(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ProgramTest::Files() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void ProgramTest::Make(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"make"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunProgram(all);
    // A failed assertion returns from Make only; the calling test runs on unless it checks for the
    // failure.
    ASSERT_EQ(r.status, 0) << r.err;
}

} // namespace vornfilm::test
