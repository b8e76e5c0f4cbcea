// Frames of a loaded film: VornFilm_GetDIB with EnsureBitmap, and the frame
// decoder's memory around the hermetic DecodeFrame.
#include <vornfilm/vornfilm.h>

#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"

#include <cstdint>
#include <memory>
#include <new>

namespace {

using namespace vornfilm::detail;

[[nodiscard]] bool EnsureBitmap(VornFilm *film) {
    if (film->bitmap.pixels == nullptr)
        VornDIB_Create(&film->bitmap, film->frameWidth, film->frameHeight, film->frameDisplayWidth,
                       film->frameDisplayHeight, static_cast<uint32_t>(film->bitsPerPixel),
                       &film->filmPalette);
    return film->bitmap.pixels != nullptr && film->bitmap.header != nullptr;
}

// The rows the frame goes to, from the bitmap's own header: rowBytes and the
// stride from its depth and width, as many rows as the frame has and the
// bitmap holds.
RowTarget FrameRows(const VornFilm *film) {
    const VornDIB &bitmap = film->bitmap;
    const uint64_t rowBits = uint64_t{bitmap.header->biBitCount} * static_cast<uint32_t>(bitmap.pixelWidth);
    const int64_t bitmapRows = bitmap.pixelHeight < 0 ? -int64_t{bitmap.pixelHeight} : bitmap.pixelHeight;
    const int64_t rows = film->frameHeight < bitmapRows ? film->frameHeight : bitmapRows;
    RowTarget target;
    target.bottomRow = bitmap.pixels;
    target.rowBytes = static_cast<size_t>((rowBits + 7) / 8);
    target.stride = static_cast<size_t>((rowBits + 31) / 32 * 4);
    target.rows = rows > 0 ? static_cast<size_t>(rows) : 0;
    return target;
}

// Decodes the frame at `frame` (frameLength bytes) into the bitmap. The code
// table is a movable block made for this decode (the fast pass keeps its
// string starts there); the fast pass also wants room for the decoded sequence.
[[nodiscard]] bool DecodeIntoBitmap(VornFilm *film, const uint8_t *frame, int32_t frameLength) {
    const RowTarget target = FrameRows(film);
    const int64_t tableBytes = CodeTableBytes(frameLength);
    // A table this large would not fit a 32-bit address space (or its SIZE_T).
    if (tableBytes > INT32_MAX) return false;
    HGLOBAL tableBlock = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(tableBytes));
    if (tableBlock == nullptr) return false;
    auto *table = static_cast<uint32_t *>(GlobalLock(tableBlock));
    if (table == nullptr) {
        GlobalFree(tableBlock);
        return false;
    }
    const size_t tableEntries = static_cast<size_t>(tableBytes / 4);
    // Without room for the decoded sequence the table walk does the same work.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[ScratchBytes(target)]);
    (void)DecodeFrame({frame, static_cast<size_t>(frameLength)}, target, {table, tableEntries},
                      {scratch.get(), scratch ? ScratchBytes(target) : 0}, film->bitsPerPixel);
    GlobalUnlock(tableBlock);
    GlobalFree(tableBlock);
    return true;
}

} // namespace

extern "C" {

VornDIB *VORNFILM_CALL VornFilm_GetDIB(VornFilm *film, int32_t frame) {
    if (frame == film->decodedFrame) return &film->bitmap;
    if (frame < 0 || frame >= film->frameCount || film->frames == nullptr) return &film->bitmap;
    // A negative frame size loads, but there is no bitmap to draw it in.
    if (film->frameWidth < 0 || film->frameHeight < 0) return &film->bitmap;
    const auto *body = static_cast<const uint8_t *>(GlobalLock(film->body));
    if (body == nullptr) return &film->bitmap;
    // The table and bodySize are the host's to read (and, unwisely, to write):
    // an entry that does not lie inside the body block is not followed.
    const VornFilmFrame entry = film->frames[frame];
    const bool inside = entry.frameOffset >= 0 && entry.frameLength >= 4 &&
                        uint64_t(entry.frameOffset) + uint64_t(entry.frameLength) <= GlobalSize(film->body);
    if (inside && EnsureBitmap(film) && DecodeIntoBitmap(film, body + entry.frameOffset, entry.frameLength))
        film->decodedFrame = frame;
    GlobalUnlock(film->body);
    return &film->bitmap;
}

} // extern "C"
