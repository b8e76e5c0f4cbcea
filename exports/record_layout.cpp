// The records are shared with hosts byte for byte: pin their layout. On
// 32-bit Windows every field is 4 bytes; elsewhere pointer and handle fields
// are pointer-wide and the 32-bit fields keep their order.
#include <vornfilm/vornfilm.h>

#include <cstddef>

namespace {

constexpr std::size_t P = sizeof(void *);

static_assert(sizeof(HGLOBAL) == P && sizeof(HBITMAP) == P && sizeof(HDC) == P && sizeof(HPALETTE) == P);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(VornDIBPalette) == 20);
static_assert(sizeof(VornDIB) == 60);
static_assert(sizeof(VornSound) == 16);
static_assert(sizeof(VornSoundLib) == 8);
static_assert(sizeof(VornSoundtrack) == 24);
static_assert(sizeof(VornFilmFrame) == 12);
static_assert(sizeof(VornFilm) == 172);
#endif

static_assert(sizeof(VornFilmFrame) == 12);
static_assert(offsetof(VornDIBPalette, colourCount) == P);
static_assert(offsetof(VornDIBPalette, paletteHandle) == (P == 4 ? 12 : 16));
static_assert(offsetof(VornDIB, dcRefCount) == 7 * P);
static_assert(offsetof(VornDIB, transparentFlag) == 7 * P + 7 * 4);
static_assert(offsetof(VornSound, formatFlags) == P);
static_assert(offsetof(VornSound, waveFormat) == 2 * P);
static_assert(offsetof(VornSound, sampleRate) == 3 * P);
static_assert(offsetof(VornSoundLib, soundCount) == P);
static_assert(offsetof(VornSoundtrack, events) == 2 * P);
static_assert(offsetof(VornFilm, bitmap) == 0);
static_assert(offsetof(VornFilm, filmPalette) == sizeof(VornDIB));
static_assert(offsetof(VornFilm, decodedFrame) == offsetof(VornFilm, filmPalette) + sizeof(VornDIBPalette));
static_assert(offsetof(VornFilm, yShift) == offsetof(VornFilm, decodedFrame) + 13 * 4);
static_assert(offsetof(VornFilm, soundtrack) + sizeof(VornSoundtrack) == sizeof(VornFilm));

} // namespace
