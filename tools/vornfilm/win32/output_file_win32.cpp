// Outputs on Windows: the same rules as elsewhere (a temporary name beside
// the final one, renamed into place when complete; never over an input, over
// another file only with -y; devices written straight to; links followed to
// the file they name), with files told apart by volume and file index and
// names handed to the wide-character calls.
#include "system/output_file.hpp"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "host/media_error.hpp"
#include "system/file_path.hpp"
#include "system/interrupt.hpp"
#include "win32/wic.hpp"

namespace vornfilm::cli {
namespace {

struct FileId {
    DWORD volume;
    DWORD high, low;
    bool operator==(const FileId &) const = default;
};

struct Rules {
    std::mutex lock;
    Replace policy = Replace::Refuse;
    std::vector<FileId> inputs;
};

Rules &TheRules() {
    static Rules rules;
    return rules;
}

// The identity of an existing file or folder; false when there is none.
bool Identify(const std::string &path, FileId &id, bool &folder) {
    HANDLE file =
        CreateFileW(win32::Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return known;
}

int ErrnoFor(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// NUL, CON, COM1 and the like (with any extension, in any folder), and
// \\.\ paths: devices, which are written to and never replaced.
bool IsDevice(const std::string &path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    const size_t slash = path.find_last_of("/\\:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char &c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char *device : {"NUL", "CON", "PRN", "AUX", "CONIN$", "CONOUT$"})
        if (name == device) return true;
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' &&
           name[3] <= '9';
}

// The file a symbolic link or junction leads to; the path itself when it is
// no link or its target cannot be opened (the write then says why).
std::string FollowLinks(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    HANDLE file =
        CreateFileW(win32::Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::vector<wchar_t> name(MAX_PATH);
    DWORD length = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= name.size()) return path;
    std::wstring target(name.data(), length);
    if (target.rfind(L"\\\\?\\UNC\\", 0) == 0)
        target = L"\\\\" + target.substr(8);
    else if (target.rfind(L"\\\\?\\", 0) == 0)
        target = target.substr(4);
    return win32::Utf8(target);
}

} // namespace

void SetReplacePolicy(Replace policy) {
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    rules.policy = policy;
}

void NoteInput(const std::string &path) {
    FileId id{};
    bool folder = false;
    if (!Identify(path, id, folder)) return;
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    rules.inputs.push_back(id);
}

void CheckOutputPath(const std::string &path) {
    if (IsDevice(path)) return;
    FileId id{};
    bool folder = false;
    if (!Identify(path, id, folder)) return;
    Rules &rules = TheRules();
    std::lock_guard guard(rules.lock);
    for (const FileId &input : rules.inputs)
        if (input == id)
            throw InputError("cannot write " + path +
                             ": it is also an input of this run; choose another name");
    if (folder) throw InputError("cannot write " + path + ": it is a folder");
    if (rules.policy == Replace::Refuse)
        throw InputError("cannot write " + path + ": the file exists (give -y to replace it)");
    if (rules.policy == Replace::Never)
        throw InputError("cannot write " + path + ": the file exists, and -n keeps it");
}

std::string WriteFailure(const std::string &path, int error) {
    if (error == ENOSPC) return "cannot write " + path + ": the disk is full";
    if (error == EFBIG) return "cannot write " + path + ": the file would be larger than this system allows";
    return "cannot write " + path + ": " + std::strerror(error ? error : EIO);
}

OutputFile::OutputFile(std::string finalPath) : final_(std::move(finalPath)) {
    CheckOutputPath(final_);
    if (IsDevice(final_)) {
        temp_ = target_ = final_;
        direct_ = true;
        return;
    }
    target_ = FollowLinks(final_);
    // The folder part ends at the last '/' or '\\'.
    const size_t slash = target_.find_last_of("/\\");
    const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    static std::atomic<unsigned> serial{0};
    temp_ =
        dir + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++) + ".part." + name;
    slot_ = RememberTemporary(temp_.c_str());
}

OutputFile::~OutputFile() {
    if (direct_) return;
    if (!committed_) DeleteFileW(win32::Wide(temp_).c_str());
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
    // Without -y a file that appeared meanwhile is kept: the move then fails.
    const DWORD flags = policy == Replace::Always ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(win32::Wide(temp_).c_str(), win32::Wide(target_).c_str(), flags)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw InputError("cannot write " + final_ + ": the file appeared while it was written");
        throw InputError(WriteFailure(final_, ErrnoFor(error)));
    }
    committed_ = true;
}

} // namespace vornfilm::cli
