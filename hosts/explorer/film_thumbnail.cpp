/*
 * Turns a film's bytes into a thumbnail bitmap by way of two GDI bitmaps and two RGBA images. The
 * library draws frame 0 onto the first bitmap, whose pixels are copied to an image, scaled down,
 * and written to the second bitmap, which the caller receives. Sizes are checked before any buffer
 * depends on them. The film and both bitmaps belong to scoped objects, so an early return frees
 * them.
 */
#include "film_thumbnail.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/host_rules.hpp"
#include "render/image_fit.hpp"
#include <vornfilm/vornfilm.h>

namespace vornfilm::explorer {
namespace {

using cli::Image;

class LoadedFilm {
  public:
    explicit LoadedFilm(std::span<const uint8_t> data) {
        VornFilm_Init(&film_);
        // The cast loses nothing because MakeFilmThumbnail has already refused data above
        // maxFilmBytes. A failed load is noticed there too, by its frame count.
        VornFilm_Create2(&film_, data.data(), uint32_t(data.size()));
    }
    ~LoadedFilm() { VornFilm_Discard(&film_); }
    // A copy would discard the same film twice.
    LoadedFilm(const LoadedFilm &) = delete;
    LoadedFilm &operator=(const LoadedFilm &) = delete;
    VornFilm *operator->() { return &film_; }
    VornFilm *get() { return &film_; }

  private:
    VornFilm film_;
};

// A 32-bit top-down DIB section and, while it lives, a memory device
// context with it selected.
class DrawingBitmap {
  public:
    DrawingBitmap(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first. At 32 bits rows have no padding, so pixel i
        // starts at byte i * 4.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    }
    ~DrawingBitmap() {
        if (dc_) {
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // old object goes back first.
            SelectObject(dc_, previous_);
            DeleteDC(dc_);
        }
        if (bitmap_) DeleteObject(bitmap_);
    }
    DrawingBitmap(const DrawingBitmap &) = delete;
    DrawingBitmap &operator=(const DrawingBitmap &) = delete;

    bool Valid() const { return bitmap_ && bits_; }
    uint8_t *Bits() const { return static_cast<uint8_t *>(bits_); }
    // Made on first use, so a bitmap that is only written through Bits() never needs a context.
    HDC Dc() {
        if (!dc_ && bitmap_) {
            dc_ = CreateCompatibleDC(nullptr);
            if (dc_) previous_ = SelectObject(dc_, bitmap_);
        }
        return dc_;
    }
    HBITMAP Release() {
        if (dc_) {
            SelectObject(dc_, previous_);
            DeleteDC(dc_);
            dc_ = nullptr;
        }
        HBITMAP bitmap = bitmap_;
        // Ownership passes to the caller; the null keeps the destructor from deleting the handle.
        bitmap_ = nullptr;
        return bitmap;
    }

  private:
    HBITMAP bitmap_ = nullptr;
    void *bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Frame 0 as a host shows it: drawn by the library onto a 32-bit bitmap at
// display size, through Windows' own StretchDIBits.
HRESULT DrawFrame0(VornFilm *film, Image &picture) {
    const int width = film->bitmap.displayWidth, height = film->bitmap.displayHeight;
    DrawingBitmap canvas(width, height);
    if (!canvas.Valid() || !canvas.Dc()) return E_OUTOFMEMORY;
    if (VornDIB_Plot(&film->bitmap, canvas.Dc(), 0, 0) == 0) return E_FAIL;
    // GDI may batch drawing calls, so they must finish before the pixels are read directly.
    GdiFlush();
    picture = Image(width, height);
    const uint8_t *bgrx = canvas.Bits();
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        uint8_t *rgba = picture.rgba.data() + i * 4;
        // Swaps blue and red: bytes 10, 20, 30, 0 become 30, 20, 10, 255. The fourth byte is no
        // alpha here, so it is set opaque.
        rgba[0] = bgrx[i * 4 + 2];
        rgba[1] = bgrx[i * 4 + 1];
        rgba[2] = bgrx[i * 4 + 0];
        rgba[3] = 255;
    }
    return S_OK;
}

} // namespace

HRESULT MakeFilmThumbnail(std::span<const uint8_t> data, UINT side, HBITMAP *bitmap) {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    if (side == 0 || data.size() > maxFilmBytes) return E_FAIL;
    try {
        LoadedFilm film(data);
        if (film->frameCount <= 0) return E_FAIL;
        // Before anything of the frame's size is made.
        const int32_t width = film->frameDisplayWidth, height = film->frameDisplayHeight;
        // The sign tests come first, since a negative side would become huge as uint64_t. The
        // 64-bit product cannot overflow.
        if (width <= 0 || height <= 0 || width > host::kLargestShownSide ||
            height > host::kLargestShownSide ||
            host::OverTwiceThePixelLimit(uint64_t(width) * uint64_t(height), host::kDefaultMaxPixels))
            return E_FAIL;
        if (!VornFilm_GetDIB(film.get(), 0) || !film->bitmap.pixels) return E_OUTOFMEMORY;
        // DrawFrame0 sizes its buffers from the bitmap, so the bitmap must match the sides checked
        // above.
        if (film->bitmap.displayWidth != width || film->bitmap.displayHeight != height) return E_FAIL;
        Image picture;
        if (const HRESULT drawn = DrawFrame0(film.get(), picture); FAILED(drawn)) return drawn;
        // Clamping before the cast keeps a huge side from turning into a negative int.
        const Image small = cli::FitWithin(picture, int(std::min<UINT>(side, host::kLargestShownSide)));
        DrawingBitmap result(small.width, small.height);
        if (!result.Valid()) return E_OUTOFMEMORY;
        uint8_t *bgra = result.Bits();
        for (size_t i = 0, n = size_t(small.width) * size_t(small.height); i < n; ++i) {
            const uint8_t *rgba = small.rgba.data() + i * 4;
            bgra[i * 4 + 0] = rgba[2];
            bgra[i * 4 + 1] = rgba[1];
            bgra[i * 4 + 2] = rgba[0];
            bgra[i * 4 + 3] = 255;
        }
        *bitmap = result.Release();
        return S_OK;
    } catch (const std::bad_alloc &) {
        // The pixel buffers can throw; *bitmap is still null then, as it is set last.
        return E_OUTOFMEMORY;
    }
}

} // namespace vornfilm::explorer
