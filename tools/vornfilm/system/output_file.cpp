#include "system/output_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/media_error.hpp"
#include "system/interrupt.hpp"

namespace vornfilm::cli {
namespace {

struct Rules {
    std::mutex lock;
    Replace policy = Replace::Refuse;
    std::vector<std::pair<dev_t, ino_t>> inputs;
};

Rules &TheRules() {
    static Rules rules;
    return rules;
}

// The path a write through `path` reaches: each symbolic link on the way
// replaced by its target, relative targets taken from the link's folder.
// The target need not exist. Throws InputError on a loop.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            return path; // changed meanwhile: left to the write
        const std::string to(target.data(), size_t(length));
        const size_t slash = path.rfind('/');
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    throw InputError("cannot write " + path + ": its symbolic links go round in a loop");
}

// Devices, FIFOs, sockets and terminals: written to, never replaced.
bool IsStream(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

} // namespace

void SetReplacePolicy(Replace policy) {
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    rules.policy = policy;
}

void NoteInput(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    rules.inputs.emplace_back(info.st_dev, info.st_ino);
}

void CheckOutputPath(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    for (const auto &[device, inode] : rules.inputs)
        if (info.st_dev == device && info.st_ino == inode)
            throw InputError("cannot write " + path +
                             ": it is also an input of this run; choose another name");
    if (S_ISDIR(info.st_mode)) throw InputError("cannot write " + path + ": it is a folder");
    if (!S_ISREG(info.st_mode)) return; // a device or a FIFO: writing replaces nothing
    if (rules.policy == Replace::Refuse)
        throw InputError("cannot write " + path + ": the file exists (give -y to replace it)");
    if (rules.policy == Replace::Never)
        throw InputError("cannot write " + path + ": the file exists, and -n keeps it");
}

std::string WriteFailure(const std::string &path, int error) {
    if (error == ENOSPC || error == EDQUOT) return "cannot write " + path + ": the disk is full";
    if (error == EFBIG) return "cannot write " + path + ": the file would be larger than this system allows";
    return "cannot write " + path + ": " + std::strerror(error ? error : EIO);
}

OutputFile::OutputFile(std::string finalPath) : final_(std::move(finalPath)) {
    if (final_ == "-") {
        temp_ = target_ = "/dev/stdout";
        direct_ = true;
        return;
    }
    CheckOutputPath(final_);
    target_ = FollowLinks(final_);
    if (IsStream(target_)) {
        temp_ = target_;
        direct_ = true;
        return;
    }
    const size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    // Keeps the extension last, so tools that go by it (ffmpeg) still can.
    static std::atomic<unsigned> serial{0};
    temp_ = dir + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".part." + name;
    slot_ = RememberTemporary(temp_.c_str());
}

OutputFile::~OutputFile() {
    if (direct_) return;
    if (!committed_) std::remove(temp_.c_str());
    ForgetTemporary(slot_);
}

void OutputFile::Commit() {
    StopIfInterrupted();
    if (direct_) {
        committed_ = true;
        return;
    }
    Replace policy;
    {
        Rules &rules = TheRules();
        std::lock_guard guard(rules.lock);
        policy = rules.policy;
    }
    CheckOutputPath(final_); // an input may have been named since, or the file made meanwhile
    int status = 0;
    if (policy == Replace::Always) {
        status = std::rename(temp_.c_str(), target_.c_str());
    } else {
        // Never replaces a file that appeared while the output was written.
        status = renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (status != 0 && (errno == EINVAL || errno == ENOSYS)) {
            status = link(temp_.c_str(), target_.c_str());
            if (status == 0) std::remove(temp_.c_str());
            // No hard links either (FAT): checked just above, renamed now.
            if (status != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS))
                status = std::rename(temp_.c_str(), target_.c_str());
        }
        if (status != 0 && errno == EEXIST)
            throw InputError("cannot write " + final_ + ": the file appeared while it was written");
    }
    if (status != 0) throw InputError(WriteFailure(final_, errno));
    committed_ = true;
}

} // namespace vornfilm::cli
