// Frames and soundtrack together as MP4 or WebM, made by the ffmpeg program:
// raw frames go to it through a pipe, the soundtrack through a WAV file.
#include <cerrno>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exporters.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "soundtrack_renderer.hpp"

extern char **environ;

namespace vornfilm::cli {
namespace {

// Tries each directory of PATH in turn, skipping empty entries; the default list serves only when
// PATH is not set at all.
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

// Runs ffmpeg as a child process for the length of the export. Begin writes the sound and starts
// it, Frame feeds its standard input, and Finish ends that input, waits for the result and commits
// the file.
class VideoExporter final : public Exporter {
  public:
    // An export given up part way still ends ffmpeg's input and waits for it, while file_ and
    // sound_ still exist. After Finish there is no child left and this does nothing.
    ~VideoExporter() override { Stop(); }

    void Begin(ExportJob &job) override {
        const bool webm = EndsWith(job.output, ".webm");
        if (!OnPath("ffmpeg"))
            throw InputError("exporting to " + job.output +
                             " needs the ffmpeg program, which is not installed (apt-get install ffmpeg)");
        file_.emplace(job.output);
        sound_.emplace(job.output + ".wav");
        // The sound must be complete before Start, because ffmpeg opens it as its second input. It
        // is never committed, only read from its temporary path.
        RenderSoundtrackToWav(job.film, job.frames.first, job.frames.last, 48000, 2, sound_->TempPath());

        const int width = job.film.DisplayWidth() * job.scale, height = job.film.DisplayHeight() * job.scale;
        // Raw video has no headers, so this size must agree with -pixel_format and -video_size
        // below: four bytes a pixel, or 1024000 for a 640x400 picture.
        frameBytes_ = size_t(width) * size_t(height) * 4;
        // Options before an -i describe that input, so their order matters. The rate is passed as
        // a fraction and needs no rounding: a period of 40 ms gives 1000/40, or 25 frames a
        // second.
        std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                         "rawvideo", "-pixel_format", "rgba", "-video_size",
                                         std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                         "1000/" + std::to_string(job.film.PeriodMs()), "-i", "pipe:0", "-i",
                                         sound_->TempPath(), "-map", "0:v", "-map", "1:a",
                                         // Encoders want even sizes; the extra row or column is black.
                                         "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"};
        // -f names the container outright, so the choice does not depend on how the temporary path
        // ends.
        const std::vector<std::string> codecs =
            webm ? std::vector<std::string>{"-c:v", "libvpx-vp9", "-crf",    "30", "-b:v",
                                            "0",    "-c:a",       "libopus", "-f", "webm"}
                 : std::vector<std::string>{"-c:v",      "libx264",    "-crf", "18",
                                            "-pix_fmt",  "yuv420p",    "-c:a", "aac",
                                            "-movflags", "+faststart", "-f",   "mp4"};
        args.insert(args.end(), codecs.begin(), codecs.end());
        args.push_back(file_->TempPath());
        Start(args);
    }

    void Frame(const Image &frame) override {
        const uint8_t *p = frame.rgba.data();
        size_t left = frameBytes_;
        while (left > 0) {
            // A pipe may take only part of a frame at a time, so the loop goes on from where the
            // last write stopped.
            const ssize_t written = write(pipe_, p, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw InputError("ffmpeg stopped reading the frames (see its message above)");
            p += written, left -= size_t(written);
        }
    }

    void Finish() override {
        // Any result but a clean exit with 0 throws before the Commit.
        if (Stop() != 0)
            throw InputError("ffmpeg could not make " + file_->FinalPath() + " (see its message above)");
        file_->Commit();
    }

  private:
    void Start(const std::vector<std::string> &args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error(std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        // The child must not keep the writing end, or it would never see the end of its own input.
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<char *> argv;
        // The pointers lead into `args`, which has to stay unchanged until the spawn returns.
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        const int status = posix_spawnp(&child_, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the reading end closed, a write fails once ffmpeg is gone
        // instead of blocking on a full pipe.
        close(fds[0]);
        // posix_spawnp returns the error number itself, so errno is not used here.
        if (status != 0) {
            close(fds[1]);
            throw InputError(std::string("cannot run ffmpeg: ") + std::strerror(status));
        }
        pipe_ = fds[1];
    }

    // Closes the pipe and waits for ffmpeg: its exit status, or -1.
    int Stop() {
        // Closing comes before waiting: ffmpeg reads until its input ends, so the other order
        // would leave both processes waiting for each other.
        if (pipe_ >= 0) close(pipe_);
        pipe_ = -1;
        if (child_ <= 0) return -1;
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        // Forgetting the child makes a second Stop return -1 at once instead of waiting for a
        // process already collected.
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::optional<OutputFile> file_;
    std::optional<OutputFile> sound_;
    size_t frameBytes_ = 0;
    int pipe_ = -1;
    pid_t child_ = 0;
};

} // namespace

std::unique_ptr<Exporter> MakeVideoExporter() {
    return std::make_unique<VideoExporter>();
}

} // namespace vornfilm::cli
