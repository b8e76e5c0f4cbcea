/*
 * Keeps an output under a hidden sibling name until Commit renames it over the final one, or
 * deletes it on destruction.
 */
#include "output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "media_error.hpp"

namespace vornfilm::cli {

OutputFile::OutputFile(std::string finalPath) : final_(std::move(finalPath)) {
    // The directory keeps its slash, so "out/a.gif" in process 42 becomes "out/.42.part.a.gif",
    // beside the final file, where a rename need not cross file systems.
    const size_t slash = final_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    // Keeps the extension last, so tools that go by it (ffmpeg) still can.
    temp_ = dir + "." + std::to_string(getpid()) + ".part." + name;
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temp_.c_str());
}

void OutputFile::Commit() {
    if (std::rename(temp_.c_str(), final_.c_str()) != 0)
        throw InputError("cannot write " + final_ + ": " + std::strerror(errno));
    committed_ = true;
}

} // namespace vornfilm::cli
