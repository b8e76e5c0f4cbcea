/*
 * Reads a film file and loads it into the library record that drawing and sound work from. The
 * constructor gets the bytes through FilmFileBytes, which maps the file or falls back on
 * ReadFileBytes, hands them to the library, and throws if the film is refused, has no frames or
 * has a size that cannot be shown. The bytes are released when the constructor ends. AnotherRecord
 * makes an object with a record of its own that borrows the first one's data; in both kinds
 * record_ and film_ refer to the record in use.
 */
#include "render/loaded_film.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <vornfilm/film_check.hpp>

#include "host/film_summary.hpp"
#include "host/host_rules.hpp"
#include "host/media_error.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};

// A film file's bytes while it loads: a regular file is mapped, which spares
// copying it into fresh memory (the library copies the film's body anyway);
// anything else, or where mapping fails, is read.
class FilmFileBytes {
  public:
    explicit FilmFileBytes(const std::string &path) {
#ifndef _WIN32
        const int fd = ::open(FilePath(path).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // mmap refuses a length of zero, and the library is given a 32-bit size. Whatever fails
        // these tests goes to ReadFileBytes, which also reports a file that cannot be opened or is
        // too large.
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            uint64_t(info.st_size) <= std::numeric_limits<uint32_t>::max()) {
            void *at = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                mapped_ = {static_cast<const uint8_t *>(at), size_t(info.st_size)};
                ::madvise(at, mapped_.size(), MADV_SEQUENTIAL);
            }
        }
        // A mapping stays valid after its descriptor is closed.
        if (fd >= 0) ::close(fd);
        if (!mapped_.empty()) return;
#endif
        read_ = ReadFileBytes(path);
    }
    ~FilmFileBytes() {
#ifndef _WIN32
        if (!mapped_.empty()) ::munmap(const_cast<uint8_t *>(mapped_.data()), mapped_.size());
#endif
    }
    FilmFileBytes(const FilmFileBytes &) = delete;
    FilmFileBytes &operator=(const FilmFileBytes &) = delete;

    std::span<const uint8_t> Bytes() const {
        // An empty mapped_ means that the bytes were read instead; the destructor uses the same
        // test to decide whether to unmap.
        return mapped_.empty() ? std::span<const uint8_t>(read_) : mapped_;
    }

  private:
    std::span<const uint8_t> mapped_;
    std::vector<uint8_t> read_;
};

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::unique_ptr<FILE, FileClose> file(OpenFile(path, "rb"));
    if (!file) throw InputError(path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    // The size, when the file says it, spares growing the buffer by copies.
    std::error_code error;
    // The size is only a hint: on an error the loop still reads to the end, and it checks the
    // limit itself because a pipe or a growing file can give more than was announced.
    const auto size = std::filesystem::file_size(FilePath(path), error);
    if (!error && size <= std::numeric_limits<uint32_t>::max()) bytes.reserve(size_t(size));
    uint8_t buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > std::numeric_limits<uint32_t>::max()) throw InputError(path + ": file too large");
    }
    // fread gives 0 both at the end of the file and on an error, and only ferror tells them apart.
    if (std::ferror(file.get())) throw InputError(path + ": " + std::strerror(errno));
    return bytes;
}

// The initialisers rely on the order of the members: owner_ must be declared before record_, and
// record_ before film_. Both refer to the record before it is loaded and see its fields once Load
// has filled them.
LoadedFilm::LoadedFilm(const std::string &path) : path_(path), record_(owner_.get()), film_(*record_) {
    const FilmFileBytes file(path);
    const std::span<const uint8_t> bytes = file.Bytes();
    owner_.Load(bytes.data(), uint32_t(bytes.size()));
    // Only a refused film is checked, to say why.
    if (!owner_.loaded())
        throw InputError(path_ + ": " +
                         RefusalText(CheckFilm(bytes.data(), uint32_t(bytes.size())), bytes, path_));
    if (film_.frameCount <= 0) throw InputError(path_ + ": the film has no frames");
    if (film_.frameDisplayWidth <= 0 || film_.frameDisplayHeight <= 0 ||
        film_.frameDisplayWidth > host::kLargestShownSide ||
        film_.frameDisplayHeight > host::kLargestShownSide)
        throw InputError(path_ + ": frame size " + std::to_string(film_.frameDisplayWidth) + " x " +
                         std::to_string(film_.frameDisplayHeight) + " cannot be shown");
}

LoadedFilm::LoadedFilm(const LoadedFilm &first, SharedTag)
    : path_(first.path_), copy_(std::make_unique<VornFilm>(*first.record_)), record_(copy_.get()),
      film_(*record_) {
    // The copied bitmap field still describes the first record's bitmap, so it is reset rather
    // than discarded. The frame number copied with it goes too, as this record has decoded nothing
    // yet.
    VornDIB_Init(&copy_->bitmap);
    copy_->decodedFrame = -1;
}

std::unique_ptr<LoadedFilm> LoadedFilm::AnotherRecord() const {
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<LoadedFilm>(new LoadedFilm(*this, SharedTag{}));
}

// A shared record frees only its bitmap: the rest is the first record's.
LoadedFilm::~LoadedFilm() {
    if (copy_) VornDIB_Discard(&copy_->bitmap);
}

} // namespace vornfilm::cli
