/*
 * The Win32 subset that vornfilm and its hosts use, for systems without
 * Windows. Names, types, constants and structure layouts are those of the
 * Windows SDK (LONG is 32 bits, handles and pointers are pointer-wide), so
 * host code written for Windows builds unchanged. The calls are implemented
 * by the vornfilm_platform library: global and local memory, a GDI subset
 * that really draws into DIB sections, and a wave-output device that really
 * plays (see <vornfilm/wave_capture.h> for rendering it into memory).
 */
#ifndef VORNFILM_PLATFORM_H
#define VORNFILM_PLATFORM_H

/* On Windows the system's own headers declare all of this. Only code that
 * runs this implementation there in place of the system's, to measure it
 * beside the system's own (the benchmarks), defines
 * VORNFILM_PLATFORM_STANDALONE and never includes <windows.h> with it. */
#if defined(_WIN32) && !defined(VORNFILM_PLATFORM_STANDALONE)
#error "On Windows include <windows.h> and <mmsystem.h> instead"
#endif

#include <stddef.h>
#include <stdint.h>

#if defined(VORNFILM_PLATFORM_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
/* Exports the calls from a library built with symbols hidden by default. Code that only includes
   this header gets the empty definition below. */
#define VORNFILM_PLATFORM_API __attribute__((visibility("default")))
#else
#define VORNFILM_PLATFORM_API
#endif
#define WINAPI

#ifdef __cplusplus
extern "C" {
#endif

/* Basic types */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
/* A plain long is 64 bits on 64-bit Linux and macOS, which would widen RECT and move the fields of
   BITMAPINFOHEADER away from their Windows offsets. */
typedef int32_t LONG;
typedef int32_t BOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef char CHAR;
typedef void VOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT *LPUINT;
/* Red is in the low byte, then green, then blue: red 255, green 128, blue 0 is 0x000080FF. RGBQUAD
   has its bytes in the opposite order, so the two cannot be copied onto each other. */
typedef DWORD COLORREF;
typedef UINT MMRESULT;
typedef UINT MMVERSION;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Handles: distinct types, as with STRICT on Windows */
typedef void *HANDLE;
/* HGLOBAL and HLOCAL are both plain void pointers, so the compiler does not notice a block from
   one family being passed to the other's free call. */
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef void *HGDIOBJ;
/* A pointer to a structure that is only declared, so passing an HBITMAP where an HDC is wanted
   fails to compile. HGDIOBJ stays a void pointer so that SelectObject and DeleteObject take each
   kind of object without a cast. */
typedef struct HDC__ *HDC;
typedef struct HBITMAP__ *HBITMAP;
typedef struct HPALETTE__ *HPALETTE;
typedef struct HWAVEOUT__ *HWAVEOUT;
typedef HWAVEOUT *LPHWAVEOUT;

/* Geometry */
typedef struct tagRECT {
    LONG left;
    LONG top;
    /* Right and bottom lie just outside the rectangle: left 10 and right 30 cover 20 columns, 10
       to 29. */
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

/* Bitmaps */
typedef struct tagBITMAPINFOHEADER {
    /* Size of this header alone, 40 bytes for the fields here. The colour table is found by adding
       it to the header's address. */
    DWORD biSize;
    LONG biWidth;
    /* Positive for rows stored bottom row first, negative for top row first, so take the absolute
       value before computing sizes. */
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    /* Rows are padded to a multiple of 4 bytes: 10 pixels at 8 bits take (80 + 31) / 32 * 4 = 12
       bytes, not 10. Zero is allowed for BI_RGB. */
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    /* Zero stands for the full table of the depth, so 8 bits with zero here means 256 colours. */
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    /* First element of a table as long as the depth needs. sizeof(BITMAPINFO) covers one colour
       only; 256 colours need 40 + 256 * 4 = 1064 bytes. */
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

/* Palettes */
typedef struct tagPALETTEENTRY {
    /* Red comes first here but blue comes first in RGBQUAD, so entries must be converted field by
       field. */
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    /* Grows like bmiColors: a palette of 256 entries needs 4 + 256 * 4 = 1028 bytes. */
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

/* Memory */
#define GMEM_FIXED 0x0000u
/* The handle of such a block is not its address: use GlobalLock to reach the bytes and
   GlobalUnlock afterwards. */
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
/* Mask for the lock count in the low byte of what GlobalFlags returns. */
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_INVALID_HANDLE 0x8000u
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

VORNFILM_PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
VORNFILM_PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
VORNFILM_PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
VORNFILM_PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
VORNFILM_PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
VORNFILM_PLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL hMem);
VORNFILM_PLATFORM_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
VORNFILM_PLATFORM_API HLOCAL WINAPI LocalFree(HLOCAL hMem);

/* GDI */
#define BI_RGB 0u
/* With a 40-byte header, three DWORD channel masks stand where bmiColors begins, so those bytes
   are not colours. */
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u
/* The table then holds 16-bit palette indexes: 256 entries take 512 bytes, not 1024. */
#define DIB_PAL_COLORS 1u
#define SRCCOPY 0x00CC0020u
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR
#define MM_TEXT 1
#define MM_ISOTROPIC 7
/* Window and viewport extents scale the two axes independently in this mode. Set the mode before
   the extents, because MM_TEXT ignores them. */
#define MM_ANISOTROPIC 8
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define GDI_ERROR 0xFFFFFFFFu
/* All bits set rather than null, so a null check alone misses it. Going through intptr_t widens
   the -1 to pointer size first. */
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)

VORNFILM_PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc);
VORNFILM_PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc);
/* The address stored through ppvBits belongs to the bitmap and is invalid once the bitmap is
   deleted. */
VORNFILM_PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage,
                                                      VOID **ppvBits, HANDLE hSection, DWORD offset);
/* Returns the object that was selected before. Keep it and select it back before deleting the
   bitmap. */
VORNFILM_PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
VORNFILM_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
VORNFILM_PLATFORM_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
VORNFILM_PLATFORM_API int WINAPI GetStretchBltMode(HDC hdc);
VORNFILM_PLATFORM_API int WINAPI SetMapMode(HDC hdc, int iMode);
VORNFILM_PLATFORM_API int WINAPI GetMapMode(HDC hdc);
VORNFILM_PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
VORNFILM_PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
VORNFILM_PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VORNFILM_PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
VORNFILM_PLATFORM_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                               int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                               const VOID *lpBits, const BITMAPINFO *lpbmi, UINT iUsage,
                                               DWORD rop);
VORNFILM_PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal);
VORNFILM_PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                                    LPPALETTEENTRY pPalEntries);

/* User services */
VORNFILM_PLATFORM_API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT *lprcSrc1, const RECT *lprcSrc2);
VORNFILM_PLATFORM_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);

/* Wave output */
#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    /* Packing makes the structure 18 bytes; natural alignment would pad it to 20. */
    WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
typedef const WAVEFORMATEX *LPCWAVEFORMATEX;

typedef struct waveformat_tag {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
} WAVEFORMAT, *LPWAVEFORMAT;

typedef struct pcmwaveformat_tag {
    WAVEFORMAT wf;
    /* Sits at offset 14, as in WAVEFORMATEX, so PCM code can read either structure through the
       same pointer type. This one ends at 16 bytes, without cbSize. */
    WORD wBitsPerSample;
} PCMWAVEFORMAT, *LPPCMWAVEFORMAT;
#pragma pack(pop)

typedef struct wavehdr_tag {
    /* The samples and this header must stay in place until the device is done with them. */
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag *lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

#define MAXPNAMELEN 32
typedef struct tagWAVEOUTCAPSA {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
} WAVEOUTCAPSA, *LPWAVEOUTCAPSA;

#define WAVE_FORMAT_PCM 1
/* Converted to the 64-bit UINT_PTR of waveOutGetDevCapsA this becomes 0x00000000FFFFFFFF, not all
   ones, so compare it as a UINT. */
#define WAVE_MAPPER ((UINT)-1)
#define WAVE_FORMAT_QUERY 0x0001u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_TYPEMASK 0x00070000u

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

#define WAVECAPS_PITCH 0x0001u
#define WAVECAPS_PLAYBACKRATE 0x0002u
#define WAVECAPS_VOLUME 0x0004u
#define WAVECAPS_LRVOLUME 0x0008u
#define WAVECAPS_SYNC 0x0010u
#define WAVECAPS_SAMPLEACCURATE 0x0020u

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_NOTENABLED 3u
#define MMSYSERR_ALLOCATED 4u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
/* Wave errors start at 32, clear of the general codes, so one MMRESULT can carry either kind. */
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

VORNFILM_PLATFORM_API UINT WINAPI waveOutGetNumDevs(void);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx,
                                                  DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutClose(HWAVEOUT hwo);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
/* Hands queued buffers back as done, so call it before unpreparing headers or closing the device
   while sound is still queued. */
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutReset(HWAVEOUT hwo);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutGetID(HWAVEOUT hwo, LPUINT puDeviceID);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR uDeviceID, LPWAVEOUTCAPSA pwoc, UINT cbwoc);
/* The low word is the left channel and the high word the right: 0x4000FFFF is full volume left and
   about a quarter right. */
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
VORNFILM_PLATFORM_API MMRESULT WINAPI waveOutGetVolume(HWAVEOUT hwo, DWORD *pdwVolume);

#ifdef __cplusplus
}
#endif

#endif /* VORNFILM_PLATFORM_H */
