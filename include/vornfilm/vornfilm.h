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

/* Chunk container */
VORNFILM_API int VORNFILM_CALL Chunk_Find(const void *data, uint32_t size, uint32_t tag,
                                          const uint8_t **chunkData, uint32_t *chunkSize);
VORNFILM_API int VORNFILM_CALL Chunk_Enum(const void *data, uint32_t size, uint32_t *tag,
                                          const uint8_t **cursor, uint32_t *chunkSize);
VORNFILM_API HGLOBAL VORNFILM_CALL Chunk_Copy(const void *data, uint32_t size, uint32_t tag);

/* Films */
VORNFILM_API void VORNFILM_CALL VornFilm_Init(VornFilm *film);
VORNFILM_API void VORNFILM_CALL VornFilm_Create(VornFilm *film, HGLOBAL fileBlock);
VORNFILM_API void VORNFILM_CALL VornFilm_Create2(VornFilm *film, const void *data, uint32_t size);
VORNFILM_API void VORNFILM_CALL VornFilm_Discard(VornFilm *film);
VORNFILM_API VornDIB *VORNFILM_CALL VornFilm_GetDIB(VornFilm *film, int32_t frame);
VORNFILM_API void VORNFILM_CALL VornFilm_DisplayingFrame(VornFilm *film, int32_t frame);

/* Palettes */
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Init(VornDIBPalette *palette);
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Create(VornDIBPalette *palette, const uint32_t *data,
                                                      int32_t bitsPerPixel, uint32_t expand);
VORNFILM_API void VORNFILM_CALL VornDIBPalette_Discard(VornDIBPalette *palette);
VORNFILM_API uint32_t VORNFILM_CALL VornDIBPalette_GetAsPaletteEntry(const VornDIBPalette *palette,
                                                                     uint32_t index);
VORNFILM_API HPALETTE VORNFILM_CALL VornDIBPalette_GetHPalette(VornDIBPalette *palette);
VORNFILM_API void VORNFILM_CALL VornDIBPalette_CopyToBitmap(const VornDIBPalette *palette, VornDIB *dib);
VORNFILM_API uint8_t VORNFILM_CALL VornDIBPalette_FindClosest(const VornDIBPalette *palette,
                                                              COLORREF colour);

/* Bitmaps */
VORNFILM_API void VORNFILM_CALL VornDIB_Init(VornDIB *dib);
VORNFILM_API void VORNFILM_CALL VornDIB_Create(VornDIB *dib, int32_t pixelWidth, int32_t pixelHeight,
                                               int32_t displayWidth, int32_t displayHeight,
                                               uint32_t bitsPerPixel, VornDIBPalette *palette);
VORNFILM_API int32_t VORNFILM_CALL VornDIB_Discard(VornDIB *dib);
VORNFILM_API HDC VORNFILM_CALL VornDIB_GetDC(VornDIB *dib);
VORNFILM_API int32_t VORNFILM_CALL VornDIB_ReleaseDC(VornDIB *dib);
VORNFILM_API void VORNFILM_CALL VornDIB_Clear(VornDIB *dib, uint32_t value);
VORNFILM_API int32_t VORNFILM_CALL VornDIB_Plot(VornDIB *dib, HDC hdc, int32_t x, int32_t y);
VORNFILM_API void VORNFILM_CALL VornDIB_SetTransparent(VornDIB *dib, uint32_t index);
VORNFILM_API int32_t VORNFILM_CALL VornDIB_FastPlot(VornDIB *source, VornDIB *destination, int32_t x,
                                                    int32_t y);

/* Sounds and the playback channel */
VORNFILM_API void VORNFILM_CALL VornSound_Init(VornSound *sound);
VORNFILM_API void VORNFILM_CALL VornSound_Create(VornSound *sound, uint32_t sampleRate, const void *data,
                                                 uint32_t byteCount, uint32_t formatFlags);
VORNFILM_API void VORNFILM_CALL VornSound_CreateVIDC(VornSound *sound, uint32_t sampleRate,
                                                     const uint8_t *data, uint32_t sampleCount);
VORNFILM_API void VORNFILM_CALL VornSound_CreateADPCM(VornSound *sound, uint32_t sampleRate,
                                                      const uint8_t *data, uint32_t sampleCount);
VORNFILM_API void VORNFILM_CALL VornSound_Discard(VornSound *sound);
VORNFILM_API int32_t VORNFILM_CALL VornSound_Play(VornSound *sound);
VORNFILM_API int32_t VORNFILM_CALL VornSound_PlayEx(VornSound *sound, int32_t pan, int32_t volume,
                                                    int32_t pitch, int32_t duration);
VORNFILM_API void VORNFILM_CALL VornSound_StopPlaying(void);
VORNFILM_API int32_t VORNFILM_CALL VornSound_CheckPlaying(void);

/* Sound libraries */
VORNFILM_API void VORNFILM_CALL VornSoundLib_Init(VornSoundLib *lib);
VORNFILM_API int32_t VORNFILM_CALL VornSoundLib_Create(VornSoundLib *lib, const void *data, uint32_t size);
VORNFILM_API void VORNFILM_CALL VornSoundLib_Discard(VornSoundLib *lib);

/* Soundtracks */
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Init(VornSoundtrack *track);
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Create(VornSoundtrack *track, const void *soundData,
                                                      uint32_t soundSize, const void *eventData,
                                                      uint32_t eventSize);
VORNFILM_API void VORNFILM_CALL VornSoundtrack_PlayFrame(VornSoundtrack *track, int32_t frame);
VORNFILM_API void VORNFILM_CALL VornSoundtrack_Discard(VornSoundtrack *track);

#ifdef __cplusplus
}
#endif

#endif /* VORNFILM_VORNFILM_H */
