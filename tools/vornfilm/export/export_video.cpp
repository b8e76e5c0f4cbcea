// Frames and soundtrack together as MP4 or WebM, made by the ffmpeg program:
// raw frames go to it through one pipe and, when the film has a soundtrack,
// raw samples through another, rendered alongside by a thread of their own
// from a second copy of the film; nothing is written to disk on the way. A
// film without a soundtrack makes a video without an audio track. What
// ffmpeg says is kept, not shown: a failure becomes one line of ours that
// names the user's file, and an interrupted run says nothing of it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "export/exporters.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "render/loaded_film.hpp"
#include "render/soundtrack_renderer.hpp"
#include "system/interrupt.hpp"
#include "system/output_file.hpp"

#include <vornfilm/timeline.hpp>

extern char **environ;

namespace vornfilm::cli {
namespace {

bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return false;
}

// Thrown by a write once ffmpeg stops reading; its own words say why.
struct FfmpegStopped {};

void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class VideoExporter final : public StreamExporter {
  public:
    ~VideoExporter() override {
        // Stopped part way (an error, Ctrl-C): ffmpeg goes first, so that the
        // soundtrack's writes fail rather than wait for it.
        if (child_ > 0) kill(child_, SIGTERM);
        Stop();
    }

    void Begin(ExportJob &job) override {
        const bool webm = EndsWith(job.output, ".webm");
        if (!OnPath("ffmpeg"))
            throw InputError("exporting to " + job.output +
                             " needs the ffmpeg program, which is not installed (apt-get install ffmpeg)");
        file_.emplace(job.output);
        const bool sound = job.film.HasSoundtrack();
        if (sound) // before anything starts: a soundtrack over the limit is refused
            CheckSoundSeconds(job.film.Path(),
                              double(FrameStartSample(int64_t(job.frames.last) - job.frames.first + 1,
                                                      job.film.PeriodMs(), soundRate)) /
                                  soundRate);

        const int width = job.film.DisplayWidth() * job.scale, height = job.film.DisplayHeight() * job.scale;
        frameBytes_ = size_t(width) * size_t(height) * 4;
        std::vector<std::string> args = {"ffmpeg",
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "rawvideo",
                                         "-pixel_format",
                                         "rgba",
                                         "-video_size",
                                         std::to_string(width) + "x" + std::to_string(height),
                                         "-framerate",
                                         "1000/" + std::to_string(job.film.PeriodMs()),
                                         "-i",
                                         "pipe:0"};
        if (sound)
            args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(soundRate), "-ac", "2", "-i",
                                     "pipe:3", "-map", "0:v", "-map", "1:a"});
        else
            args.insert(args.end(), {"-map", "0:v", "-an"});
        // Encoders want even sizes; the extra row or column is black.
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
        if (width % 2 != 0 || height % 2 != 0)
            std::fprintf(stderr,
                         "vornfilm: note: %s: the video is %d x %d, with black added to the %d x %d frames "
                         "(its encoder needs even sizes)\n",
                         job.output.c_str(), width + width % 2, height + height % 2, width, height);
        const std::vector<std::string> codecs =
            webm ? std::vector<std::string>{"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-f", "webm"}
                 : std::vector<std::string>{"-c:v",    "libx264",   "-crf",       "18", "-pix_fmt",
                                            "yuv420p", "-movflags", "+faststart", "-f", "mp4"};
        args.insert(args.end(), codecs.begin(), codecs.end());
        if (sound) args.insert(args.end(), {"-c:a", webm ? "libopus" : "aac"});
        args.push_back(file_->TempPath());
        Start(args, sound);
        if (sound) {
            // The soundtrack plays through the library's one wave output, so
            // it is rendered from a film record of its own.
            sounder_ =
                std::thread([this, path = job.film.Path(), first = job.frames.first, last = job.frames.last] {
                    try {
                        LoadedFilm film(path);
                        RenderSoundtrack(
                            film, first, last, soundRate, 2, [this](const int16_t *samples, size_t frames) {
                                WriteAll(soundPipe_, reinterpret_cast<const uint8_t *>(samples), frames * 4);
                            });
                    } catch (...) {
                        soundFailure_ = std::current_exception();
                    }
                    CloseSound();
                });
        }
    }

    void Frame(FrameRenderer &renderer, int32_t frame, int scale) override {
        try {
            WriteAll(pipe_, renderer.Render(frame, scale).rgba.data(), frameBytes_);
        } catch (const FfmpegStopped &) {
            throw InputError(Failure(Stop()));
        }
    }

    void Finish() override {
        const int status = Stop();
        // ffmpeg 5 may end with status 0 after it failed to write the end of
        // the file (a full disk): what it said counts as well.
        if (status != 0 || said_.find("Error writing") != std::string::npos ||
            said_.find("Error closing") != std::string::npos)
            throw InputError(Failure(status));
        if (soundFailure_) {
            try {
                std::rethrow_exception(soundFailure_);
            } catch (const FfmpegStopped &) {
                throw InputError(Failure(status));
            }
        }
        file_->Commit();
    }

  private:
    static constexpr uint32_t soundRate = 48000;

    // Writes every byte to a pipe; FfmpegStopped once ffmpeg stops reading.
    static void WriteAll(int fd, const uint8_t *p, size_t left) {
        while (left > 0) {
            StopIfInterrupted();
            const ssize_t written = write(fd, p, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw FfmpegStopped{};
            p += written, left -= size_t(written);
        }
    }

    // One line on what went wrong, from what ffmpeg said, about the user's
    // file rather than the temporary one ffmpeg wrote.
    std::string Failure(int status) {
        std::string said = said_;
        ReplaceAll(said, file_->TempPath(), file_->FinalPath());
        static const std::pair<const char *, int> causes[] = {{"No space left on device", ENOSPC},
                                                              {"Disk quota exceeded", EDQUOT},
                                                              {"File too large", EFBIG},
                                                              {"Read-only file system", EROFS},
                                                              {"Permission denied", EACCES}};
        for (const auto &[words, error] : causes)
            if (said.find(words) != std::string::npos) return WriteFailure(file_->FinalPath(), error);
        std::string last;
        for (size_t begin = 0; begin < said.size();) {
            size_t end = said.find('\n', begin);
            if (end == std::string::npos) end = said.size();
            if (said.find_first_not_of(" \r\t", begin) < end) last = said.substr(begin, end - begin);
            begin = end + 1;
        }
        while (!last.empty() && (last.back() == '\r' || last.back() == ' '))
            last.pop_back();
        if (last.size() > 200) last = last.substr(0, 200) + "...";
        return "ffmpeg could not make " + file_->FinalPath() +
               (last.empty() ? " (it ended with status " + std::to_string(status) + ")" : ": " + last);
    }

    void CloseSound() {
        if (soundPipe_ >= 0) close(soundPipe_);
        soundPipe_ = -1;
    }

    // ffmpeg reads frames on its standard input and, with `sound`, samples
    // on descriptor 3; what it says on standard error is kept in said_.
    void Start(const std::vector<std::string> &args, bool sound) {
        int fds[2], audio[2] = {-1, -1}, errors[2];
        if (pipe(fds) != 0) throw std::runtime_error(std::strerror(errno));
        if (pipe(errors) != 0) {
            close(fds[0]), close(fds[1]);
            throw std::runtime_error(std::strerror(errno));
        }
        if (sound && pipe(audio) != 0) {
            close(fds[0]), close(fds[1]), close(errors[0]), close(errors[1]);
            throw std::runtime_error(std::strerror(errno));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        if (sound) posix_spawn_file_actions_adddup2(&actions, audio[0], 3);
        for (int fd : {fds[0], fds[1], audio[0], audio[1], errors[0], errors[1]})
            if (fd >= 0 && fd != STDIN_FILENO && fd != STDERR_FILENO && !(sound && fd == 3))
                posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        const int status = posix_spawnp(&child_, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        close(errors[1]);
        if (audio[0] >= 0) close(audio[0]);
        pipe_ = fds[1];
        soundPipe_ = audio[1];
        // Read as it comes, so that ffmpeg never waits on a full pipe; the
        // tail is what tells.
        listener_ = std::thread([this, fd = errors[0]] {
            char block[4096];
            for (;;) {
                const ssize_t got = read(fd, block, sizeof block);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                said_.append(block, size_t(got));
                if (said_.size() > (64 << 10)) said_.erase(0, said_.size() - (32 << 10));
            }
            close(fd);
        });
        if (status != 0) {
            child_ = 0;
            throw InputError(std::string("cannot run ffmpeg: ") + std::strerror(status));
        }
    }

    // Closes the frames' pipe, waits for the soundtrack and for ffmpeg: its
    // exit status, or -1.
    int Stop() {
        if (pipe_ >= 0) close(pipe_);
        pipe_ = -1;
        if (sounder_.joinable()) {
            // An ffmpeg that stops early closes its end, which ends the thread's writes.
            sounder_.join();
        }
        CloseSound();
        int status = 0;
        if (child_ > 0)
            while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
        // The pipe ends when ffmpeg has gone (or, when it never started, at once).
        if (listener_.joinable()) listener_.join();
        if (child_ <= 0) return -1;
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::optional<OutputFile> file_;
    size_t frameBytes_ = 0;
    int pipe_ = -1;
    int soundPipe_ = -1;
    std::thread sounder_;
    std::exception_ptr soundFailure_;
    std::thread listener_;
    std::string said_;
    pid_t child_ = 0;
};

} // namespace

std::unique_ptr<Exporter> MakeVideoExporter() {
    return std::make_unique<VideoExporter>();
}

} // namespace vornfilm::cli
