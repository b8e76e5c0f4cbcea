#include "system/file_path.hpp"

namespace vornfilm::cli {

#ifdef _WIN32
std::filesystem::path FilePath(const std::string &name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

FILE *OpenFile(const std::string &name, const char *mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(FilePath(name).c_str(), wideMode.c_str());
}
#else
// Names are bytes here: one that is not UTF-8 still opens.
std::filesystem::path FilePath(const std::string &name) {
    return std::filesystem::path(name);
}

FILE *OpenFile(const std::string &name, const char *mode) {
    return std::fopen(name.c_str(), mode);
}
#endif

} // namespace vornfilm::cli
