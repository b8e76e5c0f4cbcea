// Exports VornDIB_Clear.
// Filling a bitmap's pixel rows with one value.
#include <vornfilm/vornfilm.h>

#include <cstring>

extern "C" {

VORNFILM_API void VORNFILM_CALL VornDIB_Clear(VornDIB *dib, uint32_t value) {
    const BITMAPINFOHEADER *header = dib->header;
    if (header == nullptr || dib->pixels == nullptr) return;
    const unsigned b = header->biBitCount;
    uint32_t fill = value;
    if (b < 32) fill |= fill << 16;
    if (b < 16) fill |= fill << 8;
    if (b < 8) fill |= fill << 4;
    if (b < 4) fill |= fill << 2;
    if (b < 2) fill |= fill << 1;
    // Whole rows, the padding beyond each row's last pixel included.
    const size_t words = header->biSizeImage / 4;
    uint8_t *p = dib->pixels;
    for (size_t i = 0; i < words; ++i)
        std::memcpy(p + 4 * i, &fill, 4);
}

} // extern "C"
