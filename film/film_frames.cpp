// Frames of a loaded film: VornFilm_GetDIB with EnsureBitmap, and the frame
// decoder's bounded memory around the hermetic decoders.
#include <vornfilm/vornfilm.h>

#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"
#include "image/bitmap_workspace.hpp"

#include <cstdint>
#include <optional>
#include <span>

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

// Decodes the frame at `frame` (frameLength bytes) into the bitmap. Only codes
// below 32768 are ever named, so the tables keep only those, whatever the
// frame's length: the fast pass the starts of their strings (beside scratch
// rows for the decoded sequence), and, when the sequence does not fit those
// rows, the prefix-link dictionary their links and lengths (at most 256 KiB).
// Both take the bitmap's workspace, which outlives the call, so that frames
// after the first allocate nothing.
[[nodiscard]] bool DecodeIntoBitmap(VornFilm *film, const uint8_t *frame, int32_t frameLength) {
    const RowTarget target = FrameRows(film);
    const std::span<const uint8_t> bytes(frame, static_cast<size_t>(frameLength));
    const size_t startEntries = StartEntries(frameLength);
    const size_t scratchBytes = ScratchBytes(target);
    const size_t linkEntries = LinkEntries(frameLength);
    const size_t expansionBytes = startEntries * 4 + scratchBytes;
    auto *entries = static_cast<uint32_t *>(vornfilm::image::BitmapWorkspaceOf(
        film->bitmap, expansionBytes > linkEntries * 8 ? expansionBytes : linkEntries * 8));
    if (entries != nullptr) {
        const std::span<uint8_t> scratch(reinterpret_cast<uint8_t *>(entries + startEntries), scratchBytes);
        if (DecodeByExpansion(bytes, target, {entries, startEntries}, scratch, film->bitsPerPixel))
            return true;
    } else {
        // No room for scratch rows: the links alone still decode the frame.
        entries = static_cast<uint32_t *>(vornfilm::image::BitmapWorkspaceOf(film->bitmap, linkEntries * 8));
        if (entries == nullptr) return false;
    }
    (void)DecodeByLinks(bytes, target, {entries, linkEntries}, {entries + linkEntries, linkEntries},
                        film->bitsPerPixel);
    return true;
}

// The body block's size, which bounds every frame entry: the table and
// bodySize are the host's to read (and, unwisely, to write). GlobalSize is
// asked once for each body the bitmap decodes from, not for every frame.
uint64_t BodyBytes(VornFilm *film) {
    if (const size_t known = vornfilm::image::RememberedBlockSize(film->bitmap, film->body); known != 0)
        return known;
    const SIZE_T bytes = GlobalSize(film->body);
    vornfilm::image::RememberBlockSize(film->bitmap, film->body, bytes);
    return bytes;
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
                        uint64_t(entry.frameOffset) + uint64_t(entry.frameLength) <= BodyBytes(film);
    if (inside && EnsureBitmap(film) && DecodeIntoBitmap(film, body + entry.frameOffset, entry.frameLength))
        film->decodedFrame = frame;
    GlobalUnlock(film->body);
    return &film->bitmap;
}

} // extern "C"
