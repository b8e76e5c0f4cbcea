/*
 * vornfilm: playback of chunked, LZW-compressed animation films.
 *
 * The whole public interface: the records a host shares with the library and
 * the 41 exported functions. Records are plain structures passed by address;
 * the caller owns them. Nothing here reports failure: a film that cannot be
 * loaded has no frames, a record that cannot be filled stays empty.
 *
 * On Windows this header includes <windows.h> and <mmsystem.h>; elsewhere it
 * includes <vornfilm/platform.h>, which declares the same Win32 subset.
 */
#ifndef VORNFILM_VORNFILM_H
#define VORNFILM_VORNFILM_H

#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#else
#include <vornfilm/platform.h>
#endif

#if defined(_WIN32)
#define VORNFILM_CALL __cdecl
#if defined(VORNFILM_BUILDING)
#define VORNFILM_API __declspec(dllexport)
#elif defined(VORNFILM_STATIC)
#define VORNFILM_API
#else
#define VORNFILM_API __declspec(dllimport)
#endif
#else
#define VORNFILM_CALL
#if defined(VORNFILM_BUILDING) && defined(__GNUC__)
#define VORNFILM_API __attribute__((visibility("default")))
#else
#define VORNFILM_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Palette words: blue in bits 24-31, green 16-23, red 8-15, bits 0-7 spare. */
typedef struct VornDIBPalette {
    uint32_t *entries;
    uint32_t colourCount;
    uint32_t reservedCount;
    HPALETTE paletteHandle;
    HGLOBAL entriesBlock;
} VornDIBPalette;

typedef struct VornDIB {
    HGLOBAL fallbackBlock;
    HBITMAP bitmapHandle;
    BITMAPINFOHEADER *header;
    uint8_t *pixels;
    VornDIBPalette *palette;
    HDC dc;
    HGDIOBJ previousObject;
    int32_t dcRefCount;
    int32_t previousStretchMode;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t displayWidth;
    int32_t displayHeight;
    uint32_t transparentIndex;
    uint32_t transparentFlag;
} VornDIB;

typedef struct VornSound {
    HGLOBAL sampleData;
    uint32_t formatFlags; /* bit 0: 16-bit samples; bit 1: two channels */
    void *waveFormat;
    uint32_t sampleRate;
} VornSound;

typedef struct VornSoundLib {
    VornSound *sounds;
    int32_t soundCount;
} VornSoundLib;

typedef struct VornSoundtrack {
    VornSoundLib library;
    uint8_t *events;
    uint32_t eventSize;
    int32_t cursorFrame;
    int32_t cursorOffset;
} VornSoundtrack;

typedef struct VornFilmFrame {
    uint32_t frameFlags;
    int32_t frameOffset;
    int32_t frameLength;
} VornFilmFrame;

typedef struct VornFilm {
    VornDIB bitmap; /* first, so a film is also a VornDIB */
    VornDIBPalette filmPalette;
    int32_t decodedFrame;
    int32_t frameDisplayWidth;
    int32_t frameDisplayHeight;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t bitsPerPixel;
    uint32_t paletteEntry0;
    uint32_t paletteEntry1;
    int32_t frameCount;
    int32_t framePeriod; /* milliseconds */
    uint32_t bodyFlagBit2;
    uint32_t bodyFlagBit3;
    int32_t xShift;
    int32_t yShift;
    HGLOBAL body;
    uint32_t bodySize;
    VornFilmFrame *frames;
    VornSoundtrack soundtrack;
} VornFilm;

/*
 * How the functions below behave, all of them:
 * - Every record family has _Init, which must run on a record before anything
 *   else (and again before a discarded record is reused), one or more
 *   _Create operations that fill it, and _Discard, which releases what the
 *   record owns. A _Create on a record that does not come from _Init (or from
 *   _Discard and _Init) is not supported.
 * - Nothing reports failure. Bad input gives an empty result: a refused film
 *   has no frames and a null body, a record that cannot be filled stays
 *   empty, an index or frame number out of range changes nothing. No input
 *   makes a function read or write outside what it was given or owns.
 * - Memory: "global block" means an HGLOBAL from GlobalAlloc, freed with
 *   GlobalFree; the library's heap is its C runtime's malloc and free. The
 *   library keeps no state between calls beyond the one playback channel.
 * - The library starts no threads; use it from one thread at a time.
 * <vornfilm/vornfilm.hpp> gives C++ hosts owners that do all this.
 */

/* ---- Chunk container: a file is a run of chunks (tag, length, data) ---- */

/* Finds the first chunk with `tag` (four characters, the first lowest) in the
 * `size` bytes at `data`, stopping at a damaged chunk. Returns 1 and sets
 * *chunkData and *chunkSize to its data (inside `data`), or returns 0 and
 * leaves them alone. */
VORNFILM_API int VORNFILM_CALL Chunk_Find(const void *data, uint32_t size, uint32_t tag,
                                          const uint8_t **chunkData, uint32_t *chunkSize);
/* Walks the chunks in file order: start with *cursor = data; each call that
 * returns 1 sets *tag, *cursor (the chunk's data) and *chunkSize; 0 at the end,
 * at damage, or for a cursor that does not lie inside the area. */
VORNFILM_API int VORNFILM_CALL Chunk_Enum(const void *data, uint32_t size, uint32_t *tag,
                                          const uint8_t **cursor, uint32_t *chunkSize);
/* A new movable global block holding a copy of the data of the first chunk
 * with `tag`, exactly its size, unlocked; null when there is none. The block
 * is the caller's: free it with GlobalFree. */
VORNFILM_API HGLOBAL VORNFILM_CALL Chunk_Copy(const void *data, uint32_t size, uint32_t tag);

/* ---- Films ---- */

/* Makes a film record empty: frameCount and decodedFrame -1, no frames, an
 * empty bitmap, palette and soundtrack. The other fields are left as they are
 * until a Create. */
VORNFILM_API void VORNFILM_CALL VornFilm_Init(VornFilm *film);
/* VornFilm_Create2 on the locked contents of `fileBlock`, a global block that
 * holds the whole film file (GlobalSize bytes of it are scanned). The block
 * stays the caller's, unlocked as it was. */
VORNFILM_API void VORNFILM_CALL VornFilm_Create(VornFilm *film, HGLOBAL fileBlock);
/* Loads a film from the `size` bytes at `data` into a record from
 * VornFilm_Init: copies the "ZOLF" body into a movable global block of the
 * film's own (`body`), sets the frame period, palette, sizes and shifts,
 * indexes the frames and builds the soundtrack. Afterwards the film holds no
 * pointer into `data`, which the caller may free. A film that breaks the
 * format's rules is refused: frameCount 0, frames and body null. A negative
 * frame size loads as it is, but no frame of it can be drawn. */
VORNFILM_API void VORNFILM_CALL VornFilm_Create2(VornFilm *film, const void *data, uint32_t size);
/* Releases the frame table, soundtrack, bitmap and palette. The `body` block
 * is left to the host, which frees it with GlobalFree (or keeps using it);
 * frameCount, decodedFrame and the other plain fields keep their values, so
 * run VornFilm_Init before loading another film into the record. */
VORNFILM_API void VORNFILM_CALL VornFilm_Discard(VornFilm *film);
/* Decodes frame `frame` (0 to frameCount - 1) into the film's bitmap, which
 * is made on the first request, and returns the film, whose first member is
 * that bitmap. Asking for the frame the bitmap holds (decodedFrame) costs
 * nothing; a frame out of range, an unloaded film or a frame size that is
 * negative leaves the bitmap as it was. A damaged code stream still becomes
 * the decoded frame, as far as its codes go. */
VORNFILM_API VornDIB *VORNFILM_CALL VornFilm_GetDIB(VornFilm *film, int32_t frame);
/* Tells the soundtrack that frame `frame` is being shown: starts that frame's
 * sound events on the playback channel. A film without a soundtrack is silent. */
VORNFILM_API void VORNFILM_CALL VornFilm_DisplayingFrame(VornFilm *film, int32_t frame);

/* ---- Palettes: 2, 16 or 256 palette words ---- */

/* Makes a palette record empty (all fields zero). */
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Init(VornDIBPalette *palette);
/* Fills the palette with 2, 16 or 256 words for `bitsPerPixel` 1, 4 or 8 (any
 * other depth: none) from the caller's words at `data`, which are copied; a
 * null `data` gives the default palette of that depth. `expand` at 8 bits:
 * `data` holds 16 base colours, expanded to 256. The words go in a global
 * block that the palette owns. */
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Create(VornDIBPalette *palette, const uint32_t *data,
                                                      int32_t bitsPerPixel, uint32_t expand);
/* Releases the palette's words. Its Windows palette (paletteHandle) is not
 * released by any operation: the host deletes it with DeleteObject if it wants. */
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Discard(VornDIBPalette *palette);
/* Word `index` with its low 8 bits replaced by the low 8 bits of `index`; an
 * index outside the palette reads as word 0 (black). */
VORNFILM_API uint32_t VORNFILM_CALL VornDIBPalette_GetAsPaletteEntry(const VornDIBPalette *palette,
                                                                     uint32_t index);
/* The palette's Windows palette, made on the first call (a temporary block on
 * the library's heap during it); 0 when the platform cannot make one. */
VORNFILM_API HPALETTE VORNFILM_CALL VornDIBPalette_GetHPalette(VornDIBPalette *palette);
/* Writes the palette's colours into the colour table that follows `dib`'s
 * header, as many as both hold. */
VORNFILM_API void VORNFILM_CALL VornDIBPalette_CopyToBitmap(const VornDIBPalette *palette, VornDIB *dib);
/* The index of the palette word nearest to `colour` (a COLORREF: red lowest);
 * 255 for an empty palette. */
VORNFILM_API uint8_t VORNFILM_CALL VornDIBPalette_FindClosest(const VornDIBPalette *palette,
                                                              COLORREF colour);

/* ---- Bitmaps: device-independent, with a memory device context ---- */

/* Makes a bitmap record empty. */
VORNFILM_API void VORNFILM_CALL VornDIB_Init(VornDIB *dib);
/* Discards what the record holds and makes a bitmap of pixelWidth x
 * pixelHeight pixels at `bitsPerPixel` (1 to 32) bits, drawn over
 * displayWidth x displayHeight logical units. `palette` (needed at 8 bits or
 * fewer) is not owned: it must outlive the bitmap. Rows are stored bottom row
 * first. A negative width, a depth of 0 or above 32, or a bitmap above 2 GiB
 * leaves the record empty (pixels null). */
VORNFILM_API void VORNFILM_CALL VornDIB_Create(VornDIB *dib, int32_t pixelWidth, int32_t pixelHeight,
                                               int32_t displayWidth, int32_t displayHeight,
                                               uint32_t bitsPerPixel, VornDIBPalette *palette);
/* Releases the bitmap, its header and device context (the header and colour
 * table are on the library's heap). Returns 0. */
VORNFILM_API int32_t VORNFILM_CALL VornDIB_Discard(VornDIB *dib);
/* A memory device context with the bitmap selected and its mapping set from
 * the two sizes; calls nest, each ended by VornDIB_ReleaseDC. */
VORNFILM_API HDC VORNFILM_CALL VornDIB_GetDC(VornDIB *dib);
/* Ends one VornDIB_GetDC: the calls still outstanding, or when the last one
 * ends the result of DeleteDC (non-zero on success). */
VORNFILM_API int32_t VORNFILM_CALL VornDIB_ReleaseDC(VornDIB *dib);
/* Fills every pixel with `value`, which must fit the depth. */
VORNFILM_API void VORNFILM_CALL VornDIB_Clear(VornDIB *dib, uint32_t value);
/* Draws the bitmap at display size with its top-left corner at (x, y) in
 * `hdc`'s logical units; returns StretchDIBits' result (0: nothing drawn). */
VORNFILM_API int32_t VORNFILM_CALL VornDIB_Plot(VornDIB *dib, HDC hdc, int32_t x, int32_t y);
/* Makes palette index `index` (its low 8 bits) transparent for FastPlot. */
VORNFILM_API void VORNFILM_CALL VornDIB_SetTransparent(VornDIB *dib, uint32_t index);
/* Draws `source` onto `destination` (bitmaps or films) with its top-left pixel
 * at (x, y), clipped: opaque through the destination's device context, or,
 * once SetTransparent was called on an 8-bit source and destination, as a
 * pixel copy that leaves out the transparent index. Returns 0 when nothing
 * was drawn; another value carries no meaning. */
VORNFILM_API int32_t VORNFILM_CALL VornDIB_FastPlot(VornDIB *source, VornDIB *destination, int32_t x,
                                                    int32_t y);

/* ---- Sounds and the one playback channel ---- */

/* Makes a sound record empty (waveFormat null). */
VORNFILM_API void VORNFILM_CALL VornSound_Init(VornSound *sound);
/* Copies `byteCount` bytes of PCM at `data` (in the layout `formatFlags`
 * says: bit 0 16-bit, bit 1 two channels) into a global block of the sound's
 * own, at `sampleRate` Hz. */
VORNFILM_API void VORNFILM_CALL VornSound_Create(VornSound *sound, uint32_t sampleRate, const void *data,
                                                 uint32_t byteCount, uint32_t formatFlags);
/* Decodes `sampleCount` VIDC logarithmic bytes at `data` into 16-bit mono PCM
 * in a global block of the sound's own. */
VORNFILM_API void VORNFILM_CALL VornSound_CreateVIDC(VornSound *sound, uint32_t sampleRate,
                                                     const uint8_t *data, uint32_t sampleCount);
/* Decodes `sampleCount` IMA ADPCM codes ((sampleCount + 1) / 2 bytes, high
 * nibble first) at `data` into 16-bit mono PCM in a global block of the
 * sound's own. */
VORNFILM_API void VORNFILM_CALL VornSound_CreateADPCM(VornSound *sound, uint32_t sampleRate,
                                                      const uint8_t *data, uint32_t sampleCount);
/* Stops the sound if it is the one playing, then releases its samples and its
 * own wave format (a block on the library's heap, when a host set one). */
VORNFILM_API void VORNFILM_CALL VornSound_Discard(VornSound *sound);
/* VornSound_PlayEx(sound, 0, 127, 0, 255). */
VORNFILM_API int32_t VORNFILM_CALL VornSound_Play(VornSound *sound);
/* Starts `sound` on the playback channel in place of the current sound: pan
 * -127 (left) to 127 (right), volume 0 to 127, pitch in semitones, duration in
 * twentieths of a second (255: the whole sound once; other values cut it
 * short or repeat it). Opens the wave-output device when it is closed. The
 * record must stay in place while it plays. Returns 0 when the device took
 * the sound, otherwise the device's error. */
VORNFILM_API int32_t VORNFILM_CALL VornSound_PlayEx(VornSound *sound, int32_t pan, int32_t volume,
                                                    int32_t pitch, int32_t duration);
/* Stops the current sound, if any; the device stays open. */
VORNFILM_API void VORNFILM_CALL VornSound_StopPlaying(void);
/* Poll this: notices that the current sound has ended and closes the device
 * when nothing plays. Returns 1 while a sound is current, else 0. */
VORNFILM_API int32_t VORNFILM_CALL VornSound_CheckPlaying(void);

/* ---- Sound libraries: the sounds of a "SOUN" chunk ---- */

/* Makes a library record empty. */
VORNFILM_API void VORNFILM_CALL VornSoundLib_Init(VornSoundLib *lib);
/* Makes one sound for each entry of the first sound table ("WAV1", "WAV2",
 * then "WAV3") in the chunk area at `data`; returns how many (0 for none).
 * The array is on the library's heap; entries whose samples lie outside the
 * table, or past what a table of its size may make, are empty sounds. */
VORNFILM_API int32_t VORNFILM_CALL VornSoundLib_Create(VornSoundLib *lib, const void *data, uint32_t size);
/* Releases every sound and the array. */
VORNFILM_API void VORNFILM_CALL VornSoundLib_Discard(VornSoundLib *lib);

/* ---- Soundtracks: sound events frame by frame ---- */

/* Makes a soundtrack record empty. */
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Init(VornSoundtrack *track);
/* Builds the sound library from the chunk area at `soundData` and copies the
 * `eventSize` bytes of event records at `eventData` (to the library's heap). */
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Create(VornSoundtrack *track, const void *soundData,
                                                      uint32_t soundSize, const void *eventData,
                                                      uint32_t eventSize);
/* Starts the sound events of frame `frame`: moves the cursor one record on or
 * back, or walks from the start for a jump. A frame without a whole record
 * plays nothing and leaves the cursor where it was. */
VORNFILM_API void VORNFILM_CALL VornSoundtrack_PlayFrame(VornSoundtrack *track, int32_t frame);
/* Releases the library and the copy of the events. */
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Discard(VornSoundtrack *track);

#ifdef __cplusplus
}
#endif

#endif /* VORNFILM_VORNFILM_H */
