#include "capture.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace capture {
namespace {

// The folder as Windows sees it: wine's drive Z: is the Unix root.
std::filesystem::path Folder() {
    const char *unixPath = std::getenv("VORNFILM_CAPTURE_DIR");
    return std::filesystem::path(std::string("Z:") + (unixPath ? unixPath : ""));
}

std::string FileName(const Format &format) {
    char name[96];
    std::snprintf(name, sizeof name, "capture-%u-%u-%u-%s.raw", format.rate, format.channels, format.bits,
                  format.bits == 8 ? "U8" : "S16_LE");
    return name;
}

} // namespace

bool Available() {
    return std::getenv("VORNFILM_CAPTURE_DIR") != nullptr;
}

void Clear() {
    for (const std::string &name : Files())
        std::filesystem::remove(Folder() / name);
}

std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Folder()))
        if (entry.path().extension() == ".raw") names.push_back(entry.path().filename().string());
    return names;
}

std::vector<uint8_t> Take(const Format &format) {
    std::filesystem::path path = Folder() / FileName(format);
    std::vector<uint8_t> bytes;
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) return bytes;
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(path);
    return bytes;
}

bool WaitUntilSilent(const std::function<int32_t()> &checkPlaying) {
    for (int i = 0; i < 2000; ++i) {
        if (checkPlaying() == 0) return true;
        Sleep(5);
    }
    return false;
}

::testing::AssertionResult PlayedExactly(const std::vector<uint8_t> &capture,
                                         const std::vector<uint8_t> &played, const Format &format) {
    if (capture.size() < played.size())
        return ::testing::AssertionFailure() << "captured " << capture.size() << " bytes of "
                                             << FileName(format) << ", played " << played.size();
    for (size_t i = 0; i < played.size(); ++i)
        if (capture[i] != played[i])
            return ::testing::AssertionFailure() << FileName(format) << ": byte " << i << " is "
                                                 << int(capture[i]) << ", played " << int(played[i]);
    const uint8_t silence = format.bits == 8 ? 0x80 : 0x00;
    for (size_t i = played.size(); i < capture.size(); ++i)
        if (capture[i] != silence)
            return ::testing::AssertionFailure() << FileName(format) << ": byte " << i << " after the "
                                                 << played.size() << " played is " << int(capture[i]);
    return ::testing::AssertionSuccess();
}

} // namespace capture
