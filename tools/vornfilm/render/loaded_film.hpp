// A film read from a file and loaded into a film record, as a host does it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vornfilm/timeline.hpp>
#include <vornfilm/vornfilm.hpp>

namespace vornfilm::cli {

// The whole file, or InputError naming it.
std::vector<uint8_t> ReadFileBytes(const std::string &path);

class LoadedFilm {
  public:
    // Reads and loads the film; a film that the library refuses, or one
    // without frames, is an InputError that says why.
    explicit LoadedFilm(const std::string &path);
    // Another record of the same film for another thread (a record is one
    // thread's at a time): it shares this one's body, frame table, palette
    // and soundtrack, which drawing only reads, and makes a bitmap of its
    // own, so the film is not copied again. It must not outlive this one.
    std::unique_ptr<LoadedFilm> AnotherRecord() const;
    ~LoadedFilm();
    LoadedFilm(const LoadedFilm &) = delete;
    LoadedFilm &operator=(const LoadedFilm &) = delete;

    VornFilm &Record() { return *record_; }
    const std::string &Path() const { return path_; }
    int32_t FrameCount() const { return film_.frameCount; }
    int32_t DisplayWidth() const { return film_.frameDisplayWidth; }
    int32_t DisplayHeight() const { return film_.frameDisplayHeight; }
    // The frame period that pacing uses: the film's own, or 125 ms (as for a
    // film without timing) when the film asks for 0.
    int32_t PeriodMs() const { return PlayedFramePeriodMs(film_.framePeriod); }
    bool HasSoundtrack() const { return film_.soundtrack.events != nullptr; }

  private:
    struct SharedTag {};
    LoadedFilm(const LoadedFilm &first, SharedTag);

    std::string path_;
    Film owner_;                     // empty in a record that shares another's
    std::unique_ptr<VornFilm> copy_; // the shared record's own fields and bitmap
    VornFilm *record_ = nullptr;
    const VornFilm &film_;
};

} // namespace vornfilm::cli
