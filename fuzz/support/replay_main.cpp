// main() for a fuzz target built as a plain program: runs the target once
// on every file named on the command line, and on every file inside every
// folder named there, in name order. A failed check or a sanitizer report
// ends the program, so a replay that finishes has passed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

std::vector<std::filesystem::path> InputsUnder(const std::filesystem::path &path) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
        files.push_back(path);
    }
    return files;
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "%s: not found, skipped\n", argv[i]);
            continue;
        }
        for (const auto &file : InputsUnder(path)) {
            std::ifstream stream(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
            // An exact-size heap copy, so that reading past the input traps.
            std::vector<uint8_t> input(bytes.begin(), bytes.end());
            input.shrink_to_fit();
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++replayed;
        }
    }
    std::printf("%s: replayed %zu inputs\n", argc > 0 ? argv[0] : "replay", replayed);
    return replayed == 0 ? 1 : 0;
}
