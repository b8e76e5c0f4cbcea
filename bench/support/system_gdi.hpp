// The system's own GDI, for benchmarks that build our GDI subset on Windows
// and so cannot include <windows.h> beside <vornfilm/platform.h>: a DIB
// section of the system's in a memory DC, drawn into by the system's
// StretchDIBits as the library draws (COLORONCOLOR, DIB_RGB_COLORS, SRCCOPY).
// BITMAPINFO has the same layout on both sides, so it passes as it is.
#pragma once

#include <cstdint>

namespace vornfilm::bench {

class SystemGdiTarget {
  public:
    explicit SystemGdiTarget(const void *bitmapInfo);
    ~SystemGdiTarget();
    SystemGdiTarget(const SystemGdiTarget &) = delete;
    SystemGdiTarget &operator=(const SystemGdiTarget &) = delete;

    bool Ready() const { return previous_ != nullptr; }
    uint8_t *Pixels() const { return pixels_; }
    // StretchDIBits of a whole source bitmap; the scan lines it reports.
    int Draw(int x, int y, int width, int height, int sourceWidth, int sourceHeight, const void *bits,
             const void *bitmapInfo);

  private:
    void *dc_ = nullptr;
    void *bitmap_ = nullptr;
    void *previous_ = nullptr;
    uint8_t *pixels_ = nullptr;
};

} // namespace vornfilm::bench
