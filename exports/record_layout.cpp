// The records are shared with hosts byte for byte: pin their layout. On
// 32-bit Windows every field is 4 bytes; elsewhere pointer and handle fields
// are pointer-wide and the 32-bit fields keep their order.
#include <vornfilm/vornfilm.h>

#include <cstddef>

namespace {

// Pointer width in bytes, 4 or 8: the unit of the checks that hold on every target.
constexpr std::size_t P = sizeof(void *);

// Handles count as pointer-wide fields in the offsets below, so a handle type of another width
// would shift whatever follows it.
static_assert(sizeof(HGLOBAL) == P && sizeof(HBITMAP) == P && sizeof(HDC) == P && sizeof(HPALETTE) == P);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(VornDIBPalette) == 20);
static_assert(sizeof(VornDIB) == 60);
static_assert(sizeof(VornSound) == 16);
static_assert(sizeof(VornSoundLib) == 8);
static_assert(sizeof(VornSoundtrack) == 24);
static_assert(sizeof(VornFilmFrame) == 12);
// The last field, soundtrack, starts at 148 and takes 24 bytes, which gives 172.
static_assert(sizeof(VornFilm) == 172);

// Every field where a 32-bit host finds it: 4 bytes each, in order.
#define VORNFILM_AT(record, field, offset)                                                                   \
    static_assert(offsetof(record, field) == (offset), #record "." #field)
// The size checks alone would still pass if two 4-byte fields changed places; the offsets catch
// that.
VORNFILM_AT(VornDIBPalette, entries, 0);
VORNFILM_AT(VornDIBPalette, colourCount, 4);
VORNFILM_AT(VornDIBPalette, reservedCount, 8);
VORNFILM_AT(VornDIBPalette, paletteHandle, 12);
VORNFILM_AT(VornDIBPalette, entriesBlock, 16);
VORNFILM_AT(VornDIB, fallbackBlock, 0);
VORNFILM_AT(VornDIB, bitmapHandle, 4);
VORNFILM_AT(VornDIB, header, 8);
VORNFILM_AT(VornDIB, pixels, 12);
VORNFILM_AT(VornDIB, palette, 16);
VORNFILM_AT(VornDIB, dc, 20);
VORNFILM_AT(VornDIB, previousObject, 24);
VORNFILM_AT(VornDIB, dcRefCount, 28);
VORNFILM_AT(VornDIB, previousStretchMode, 32);
VORNFILM_AT(VornDIB, pixelWidth, 36);
VORNFILM_AT(VornDIB, pixelHeight, 40);
VORNFILM_AT(VornDIB, displayWidth, 44);
VORNFILM_AT(VornDIB, displayHeight, 48);
VORNFILM_AT(VornDIB, transparentIndex, 52);
VORNFILM_AT(VornDIB, transparentFlag, 56);
VORNFILM_AT(VornSound, sampleData, 0);
VORNFILM_AT(VornSound, formatFlags, 4);
VORNFILM_AT(VornSound, waveFormat, 8);
VORNFILM_AT(VornSound, sampleRate, 12);
VORNFILM_AT(VornSoundLib, sounds, 0);
VORNFILM_AT(VornSoundLib, soundCount, 4);
VORNFILM_AT(VornSoundtrack, library, 0);
// Starts at 8 rather than 4 because library takes 8 bytes, the size of VornSoundLib.
VORNFILM_AT(VornSoundtrack, events, 8);
VORNFILM_AT(VornSoundtrack, eventSize, 12);
VORNFILM_AT(VornSoundtrack, cursorFrame, 16);
VORNFILM_AT(VornSoundtrack, cursorOffset, 20);
VORNFILM_AT(VornFilmFrame, frameFlags, 0);
VORNFILM_AT(VornFilmFrame, frameOffset, 4);
VORNFILM_AT(VornFilmFrame, frameLength, 8);
VORNFILM_AT(VornFilm, bitmap, 0);
VORNFILM_AT(VornFilm, filmPalette, 60);
VORNFILM_AT(VornFilm, decodedFrame, 80);
VORNFILM_AT(VornFilm, frameDisplayWidth, 84);
VORNFILM_AT(VornFilm, frameDisplayHeight, 88);
VORNFILM_AT(VornFilm, frameWidth, 92);
VORNFILM_AT(VornFilm, frameHeight, 96);
VORNFILM_AT(VornFilm, bitsPerPixel, 100);
VORNFILM_AT(VornFilm, paletteEntry0, 104);
VORNFILM_AT(VornFilm, paletteEntry1, 108);
VORNFILM_AT(VornFilm, frameCount, 112);
VORNFILM_AT(VornFilm, framePeriod, 116);
VORNFILM_AT(VornFilm, bodyFlagBit2, 120);
VORNFILM_AT(VornFilm, bodyFlagBit3, 124);
VORNFILM_AT(VornFilm, xShift, 128);
VORNFILM_AT(VornFilm, yShift, 132);
VORNFILM_AT(VornFilm, body, 136);
VORNFILM_AT(VornFilm, bodySize, 140);
VORNFILM_AT(VornFilm, frames, 144);
VORNFILM_AT(VornFilm, soundtrack, 148);
#undef VORNFILM_AT

// The Windows structures that cross the boundary inside the records.
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4 && sizeof(WAVEHDR) == 32);
// 18 is not a multiple of 4: the structure is packed, and natural alignment would round it up to
// 20.
static_assert(sizeof(PCMWAVEFORMAT) == 16 && sizeof(WAVEFORMATEX) == 18);
#endif

// Three 4-byte fields and no pointer, so the size is the same for every pointer width.
static_assert(sizeof(VornFilmFrame) == 12);
static_assert(offsetof(VornDIBPalette, colourCount) == P);
// Two 4-byte counts follow the entries pointer: 4 + 8 = 12, or 8 + 8 = 16, already aligned for the
// handle.
static_assert(offsetof(VornDIBPalette, paletteHandle) == (P == 4 ? 12 : 16));
// Seven pointer-wide fields come first, from fallbackBlock to previousObject: 28 bytes, or 56 with
// 8-byte pointers.
static_assert(offsetof(VornDIB, dcRefCount) == 7 * P);
// Seven 4-byte fields, dcRefCount to transparentIndex, lie in between: 28 + 28 = 56, or 56 + 28 =
// 84.
static_assert(offsetof(VornDIB, transparentFlag) == 7 * P + 7 * 4);
static_assert(offsetof(VornSound, formatFlags) == P);
// With 8-byte pointers this is 16, so a 4-byte formatFlags at 8 is followed by 4 bytes of padding.
static_assert(offsetof(VornSound, waveFormat) == 2 * P);
static_assert(offsetof(VornSound, sampleRate) == 3 * P);
static_assert(offsetof(VornSoundLib, soundCount) == P);
static_assert(offsetof(VornSoundtrack, events) == 2 * P);
static_assert(offsetof(VornFilm, bitmap) == 0);
// The bitmap and the palette are laid end to end with no gap, whatever the pointer width.
static_assert(offsetof(VornFilm, filmPalette) == sizeof(VornDIB));
static_assert(offsetof(VornFilm, decodedFrame) == offsetof(VornFilm, filmPalette) + sizeof(VornDIBPalette));
// Thirteen 4-byte fields run from decodedFrame to xShift, so yShift is 52 bytes on: 80 + 52 = 132
// on 32-bit Windows. A pointer-wide field among them would break this elsewhere.
static_assert(offsetof(VornFilm, yShift) == offsetof(VornFilm, decodedFrame) + 13 * 4);
// Nothing follows soundtrack, not even tail padding; a field added at the end of VornFilm fails
// here.
static_assert(offsetof(VornFilm, soundtrack) + sizeof(VornSoundtrack) == sizeof(VornFilm));

} // namespace
