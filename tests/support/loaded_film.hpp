// A film loaded from an exact-size heap copy of its file, released at the end
// of the test (the body block included, which Discard keeps).
#pragma once

#include <vornfilm/vornfilm.hpp>

#include "support/film_test_support.hpp"

#include <vector>

namespace filmtest {

class LoadedFilm {
  public:
    explicit LoadedFilm(std::span<const uint8_t> file, bool keepFileData = true)
        : data_(file), owner_(data_.data(), static_cast<uint32_t>(data_.size())) {
        if (!keepFileData) data_ = HeapBytes({});
    }
    LoadedFilm(const LoadedFilm &) = delete;
    LoadedFilm &operator=(const LoadedFilm &) = delete;

    // The picture's rows, top first, rowBytes each, as the bitmap holds them.
    [[nodiscard]] std::vector<uint8_t> TopFirst(size_t rowBytes) const {
        std::vector<uint8_t> rows;
        const size_t stride = Stride();
        for (int32_t row = film.frameHeight; row-- > 0;) {
            const uint8_t *at = film.bitmap.pixels + size_t(row) * stride;
            rows.insert(rows.end(), at, at + rowBytes);
        }
        return rows;
    }
    [[nodiscard]] size_t Stride() const {
        return (size_t(film.bitmap.header->biBitCount) * size_t(film.bitmap.pixelWidth) + 31) / 32 * 4;
    }

  private:
    HeapBytes data_;
    vornfilm::Film owner_;

  public:
    VornFilm &film = *owner_;
};

} // namespace filmtest
