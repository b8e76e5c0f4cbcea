/*
 * Finds, reads and deletes raw sound captures in a folder named by an environment variable, and
 * compares them with what was played. Clear and Take delete files, so what a later Take returns
 * was appended after that. PlayedExactly filters both sides through WithoutSilence before
 * comparing.
 */
#include "capture.hpp"

#include <windows.h>

#include <algorithm>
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
    // An absolute Unix path such as /tmp/cap becomes Z:/tmp/cap.
    return std::filesystem::path(std::string("Z:") + (unixPath ? unixPath : ""));
}

std::string FileName(const Format &format) {
    char name[96];
    // 22050 Hz, 2 channels, 16 bits gives capture-22050-2-16-S16_LE.raw; Take finds a capture only
    // by this exact name.
    std::snprintf(name, sizeof name, "capture-%u-%u-%u-%s.raw", format.rate, format.channels, format.bits,
                  format.bits == 8 ? "U8" : "S16_LE");
    return name;
}

} // namespace

bool Available() {
    return std::getenv("VORNFILM_CAPTURE_DIR") != nullptr;
}

void Clear() {
    // Files() returns a finished list, so nothing is deleted while the folder is still being
    // iterated.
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
    // The inner block closes the stream before the removal below, since Windows normally refuses
    // to delete an open file.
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
    // 2000 rounds of at least 5 ms make the ten seconds.
    for (int i = 0; i < 2000; ++i) {
        if (checkPlaying() == 0) return true;
        Sleep(5);
    }
    return false;
}

std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t> &bytes, const Format &format) {
    std::vector<uint8_t> sound;
    if (format.bits == 8) {
        for (uint8_t b : bytes)
            if (b != 0x80) sound.push_back(b);
    } else {
        // Both bytes are tested together, so 00 01 (256) stays whole although one byte is zero. An
        // odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] != 0 || bytes[i + 1] != 0) sound.insert(sound.end(), {bytes[i], bytes[i + 1]});
    }
    return sound;
}

::testing::AssertionResult PlayedExactly(const std::vector<uint8_t> &capture,
                                         const std::vector<uint8_t> &played, const Format &format) {
    const std::vector<uint8_t> heard = WithoutSilence(capture, format), want = WithoutSilence(played, format);
    // Comparing the shared length first reports the earliest wrong byte even when the lengths
    // differ too.
    const size_t common = std::min(heard.size(), want.size());
    for (size_t i = 0; i < common; ++i)
        if (heard[i] != want[i])
            return ::testing::AssertionFailure()
                   << FileName(format) << ": sound byte " << i << " is " << int(heard[i]) << ", played "
                   << int(want[i]) << " (silence left out)";
    if (heard.size() != want.size())
        return ::testing::AssertionFailure() << FileName(format) << ": " << heard.size()
                                             << " bytes of sound captured, " << want.size() << " played";
    return ::testing::AssertionSuccess();
}

} // namespace capture
