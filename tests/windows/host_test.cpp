// A Windows host of vornfilm.dll, as a Windows program would be: it loads
// the DLL with LoadLibrary, finds every exported function by its undecorated
// name, opens a film made by the film writer, draws its frames onto DIB
// sections (through VornDIB_Plot, VornDIB_FastPlot and the film's own device
// context) and plays its soundtrack on the real wave-output device.
#include <windows.h>

#include <vornfilm/version.h>
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include "capture.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The names come from the included list, one string literal per export. The first test walks this
// table, so an export missing from the list goes unchecked except for the count of names tested
// there.
const char *const kExportNames[] = {
#include "export_names.inc"
};

// Returns a null pointer of the requested type when the DLL has no such export, because the null
// address is copied like any other. Function has to be given explicitly, since it appears only as
// the return type.
template <typename Function> Function Find(HMODULE dll, const char *name) {
    FARPROC address = GetProcAddress(dll, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    // The bytes are copied because FARPROC and the wanted function type are unrelated. The
    // static_assert above ensures that the copy fills the whole pointer and reads nothing beyond
    // the address.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// The functions this host calls, found by name.
struct Library {
    // Must stay the first member: members are initialised in the order they are declared, and each
    // function pointer below is looked up in this handle.
    HMODULE dll = LoadLibraryA("vornfilm.dll");
// The type is taken from the declaration in vornfilm.h, so a changed signature carries over to the
// pointer. Since decltype does not evaluate its operand, naming ::name here creates no link-time
// reference to the DLL. The :: is needed because the member has the same name as the function.
#define VORNFILM_FUNCTION(name) decltype(&::name) name = Find<decltype(&::name)>(dll, #name)
    VORNFILM_FUNCTION(VornFilm_Init);
    VORNFILM_FUNCTION(VornFilm_Create);
    VORNFILM_FUNCTION(VornFilm_Create2);
    VORNFILM_FUNCTION(VornFilm_Discard);
    VORNFILM_FUNCTION(VornFilm_GetDIB);
    VORNFILM_FUNCTION(VornFilm_DisplayingFrame);
    VORNFILM_FUNCTION(VornDIB_Init);
    VORNFILM_FUNCTION(VornDIB_Create);
    VORNFILM_FUNCTION(VornDIB_Discard);
    VORNFILM_FUNCTION(VornDIB_GetDC);
    VORNFILM_FUNCTION(VornDIB_ReleaseDC);
    VORNFILM_FUNCTION(VornDIB_Clear);
    VORNFILM_FUNCTION(VornDIB_Plot);
    VORNFILM_FUNCTION(VornDIB_SetTransparent);
    VORNFILM_FUNCTION(VornDIB_FastPlot);
    VORNFILM_FUNCTION(VornDIBPalette_Init);
    VORNFILM_FUNCTION(VornDIBPalette_Create);
    VORNFILM_FUNCTION(VornDIBPalette_Discard);
    VORNFILM_FUNCTION(VornDIBPalette_GetHPalette);
    VORNFILM_FUNCTION(VornSound_StopPlaying);
    VORNFILM_FUNCTION(VornSound_CheckPlaying);
#undef VORNFILM_FUNCTION
};

// The DLL is loaded on the first call and then shared by all tests of the process. A failed load
// therefore shows up inside a test, where it can be reported, and not before main.
Library &Dll() {
    static Library library;
    return library;
}

constexpr int32_t kWidth = 37; // rows of 37 bytes are stored padded to 40
constexpr int32_t kHeight = 24;
constexpr int kFrames = 3;

// Palette words: blue in bits 24-31, green 16-23, red 8-15.
uint32_t PaletteWord(uint32_t i) {
    // For i = 3 this is blue 3, green 252 and red 21, or 0x03FC1500. Blue is i itself, so all 256
    // words differ and a wrong index always shows as a wrong colour. i must not exceed 255, or the
    // fields run into each other.
    return i << 24 | (255 - i) << 16 | ((i * 7) & 255) << 8;
}

// Both the film's contents and the expected values of the tests come from here. The sum wraps
// modulo 256, and the x * y term breaks the regular slope, so that a shifted or flipped picture
// gives mismatches. Pixel (4, 4) of frame 1 is 12 + 20 + 17 + 2 = 51.
uint8_t FramePixel(int frame, int32_t x, int32_t y) {
    return uint8_t(x * 3 + y * 5 + frame * 17 + ((x * y) % 7));
}

// Makes 16-bit little-endian mono samples, two bytes for each frame. Values beyond the 16-bit
// range wrap: with step -29, sample 440 is -32760 and sample 441, at -32789, becomes 32747.
std::vector<uint8_t> PcmRamp(uint32_t frames, int step) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < frames; ++i) {
        auto v = uint16_t(int16_t(int(i) * step - 20000));
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

// A film of three 8-bit frames with two PCM sounds: frame 0 plays the first,
// frame 1 nothing, frame 2 the second.
struct TestFilm {
    std::vector<vornfilm::FramePixels> frames;
    std::vector<uint8_t> sound0 = PcmRamp(2205, 17);
    std::vector<uint8_t> sound1 = PcmRamp(1103, -29);
    std::vector<uint8_t> file;

    // The description has to be complete, palette and soundtrack included, before WriteFilm turns
    // it into bytes. The pixels stay in frames, top row first, while the tests compare against
    // FramePixel directly.
    explicit TestFilm(int32_t yShift = 0) {
        vornfilm::FilmDescription d;
        d.width = kWidth;
        d.height = kHeight;
        d.bitsPerPixel = 8;
        d.yShift = yShift;
        for (uint32_t i = 0; i < 256; ++i)
            d.palette.push_back(PaletteWord(i));
        for (int f = 0; f < kFrames; ++f) {
            vornfilm::FramePixels pixels;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    pixels.push_back(FramePixel(f, x, y));
            frames.push_back(pixels);
        }
        vornfilm::Soundtrack track;
        track.form = vornfilm::SoundTableForm::Wav3;
        // The pairs hold the addresses of the two sound members, so the loop copies the bytes only
        // once, into pcmBytes. Their order here sets the sound numbers 0 and 1 that the events
        // refer to.
        for (auto [rate, bytes] : {std::pair{22050u, &sound0}, std::pair{11025u, &sound1}}) {
            vornfilm::SoundSource pcm; // 16-bit mono
            pcm.kind = vornfilm::SoundKind::Pcm;
            pcm.sampleRate = rate;
            pcm.pcmBytes = *bytes;
            track.sounds.push_back(pcm);
        }
        // The first event keeps its default sound number, which has to mean sound 0 for frame 0 to
        // play sound0.
        vornfilm::SoundEvent first, second;
        second.sound = 1;
        // One list of events for each frame, so the number of lists must match kFrames. The empty
        // list in the middle is what makes frame 1 silent.
        track.frameEvents = {{first}, {}, {second}};
        vornfilm::AddSoundtrack(d, track, kFrames);
        file = vornfilm::WriteFilm(d, frames);
    }
};

// A film record opened from the writer's bytes, discarded at the end.
struct OpenFilm {
    VornFilm film{};
    // Init has to come before Create2. The tests declare the TestFilm ahead of this object, so the
    // bytes passed here outlive the film record.
    explicit OpenFilm(const std::vector<uint8_t> &file) {
        Dll().VornFilm_Init(&film);
        Dll().VornFilm_Create2(&film, file.data(), uint32_t(file.size()));
    }
    ~OpenFilm() { Dll().VornFilm_Discard(&film); }
    // The bitmap is part of the film record, so this address stays the same from frame to frame.
    // VornFilm_GetDIB is expected to return this very pointer.
    VornDIB *dib() { return &film.bitmap; }
};

// A host's own DIB section, selected into a memory device context.
struct HostSection {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint8_t *bits = nullptr;
    uint32_t stride;

    HostSection(int32_t width, int32_t height, WORD bitCount, const std::vector<uint32_t> &colours = {}) {
        // Ten 32-bit words hold the 40-byte BITMAPINFOHEADER, and the colour table follows
        // directly, as BITMAPINFO lays it out. At 8 bits the caller must pass all 256 colours,
        // because biClrUsed stays 0 and GDI then reads a full table.
        std::vector<uint32_t> info(10 + colours.size(), 0);
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = width;
        // A positive height makes the section bottom-up, which Pixel relies on when it turns y
        // round.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        header.biCompression = BI_RGB;
        std::memcpy(info.data(), &header, sizeof header);
        std::copy(colours.begin(), colours.end(), info.begin() + 10);
        void *pixels = nullptr;
        // With no file mapping given, the system allocates the pixel memory and DeleteObject frees
        // it again. bits must not be used after that.
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(info.data()), DIB_RGB_COLORS, &pixels,
                                  nullptr, 0);
        bits = static_cast<uint8_t *>(pixels);
        previous = SelectObject(dc, bitmap);
        // Rows are padded to whole 32-bit words: 50 pixels of 24 bits are 1200 bits, which round
        // up to 38 words or 152 bytes, two more than the pixels need.
        stride = ((uint32_t(width) * bitCount + 31) / 32) * 4;
    }
    ~HostSection() {
        // The old bitmap goes back in first, since a bitmap should not be deleted while it is
        // selected into a device context.
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The pixel at (x, y) from the top, as a little-endian value.
    uint32_t Pixel(int32_t x, int32_t y, int32_t height, WORD bitCount) const {
        // Row 0 in memory is the bottom of the picture, so y = 0 reads row height - 1. The offset
        // counts whole bytes per pixel, so bitCount must be 8, 24 or another multiple of 8.
        const uint8_t *p = bits + size_t(height - 1 - y) * stride + size_t(x) * (bitCount / 8u);
        uint32_t value = 0;
        for (unsigned i = 0; i < bitCount / 8u; ++i)
            value |= uint32_t(p[i]) << (8 * i);
        return value;
    }
};

// The film bitmap's pixel at (x, y) from the top: rows are stored bottom first.
uint8_t DibPixel(const VornDIB &dib, int32_t x, int32_t y) {
    // Valid for 8-bit bitmaps with a positive biHeight only, as x is used directly as a byte
    // offset. For the film, 37 pixels give a stride of 40, and the top row starts at 23 * 40 =
    // 920.
    uint32_t stride = ((uint32_t(dib.header->biWidth) * dib.header->biBitCount + 31) / 32) * 4;
    return dib.pixels[size_t(dib.header->biHeight - 1 - y) * stride + size_t(x)];
}

TEST(Host, FindsEveryFunctionByItsUndecoratedName) {
    ASSERT_NE(Dll().dll, nullptr) << "LoadLibrary(vornfilm.dll) failed: " << GetLastError();
    // Guards against a list that has lost names, which the loop below could not notice.
    EXPECT_EQ(std::size(kExportNames), 41u);
    for (const char *name : kExportNames) {
        EXPECT_NE(GetProcAddress(Dll().dll, name), nullptr) << name;
        // Neither the underscore of a C symbol nor a stdcall suffix.
        EXPECT_EQ(GetProcAddress(Dll().dll, ("_" + std::string(name)).c_str()), nullptr) << name;
        EXPECT_EQ(GetProcAddress(Dll().dll, (std::string(name) + "@4").c_str()), nullptr) << name;
    }
}

// The version resource that Explorer shows in the DLL's properties.
TEST(Host, TheDllCarriesItsVersion) {
    ASSERT_NE(Dll().dll, nullptr);
    char path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(Dll().dll, path, MAX_PATH), 0u);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_NE(size, 0u) << "no version resource in " << path;
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // VerQueryValue returns pointers into info, so the buffer must live as long as fixed and text
    // are read.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &fixedSize));
    // The high word holds the major and the low word the minor number; the next check expects the
    // patch number above a zero low word. A version 1.2.3 would give 0x00010002 and 0x00030000.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(VORNFILM_VERSION_MAJOR) << 16 | VORNFILM_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD(VORNFILM_VERSION_PATCH) << 16);
    char *text = nullptr;
    UINT textSize = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void **>(&text), &textSize));
    EXPECT_STREQ(text, VORNFILM_VERSION_STRING);
}

TEST(Host, DecodesEveryFrameFromAMemoryBlockOrAnAddress) {
    TestFilm source;
    for (bool fromBlock : {true, false}) {
        SCOPED_TRACE(fromBlock ? "VornFilm_Create" : "VornFilm_Create2");
        VornFilm film{};
        Dll().VornFilm_Init(&film);
        if (fromBlock) {
            // A moveable block's handle is not its address, hence the lock for copying. It is
            // unlocked again before the DLL gets the handle.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, source.file.size());
            std::memcpy(GlobalLock(block), source.file.data(), source.file.size());
            GlobalUnlock(block);
            Dll().VornFilm_Create(&film, block);
            GlobalFree(block); // the film keeps nothing of the host's block
        } else {
            Dll().VornFilm_Create2(&film, source.file.data(), uint32_t(source.file.size()));
        }
        ASSERT_EQ(film.frameCount, kFrames);
        // The order skips forward, steps back and repeats a frame, so decoding must not depend on
        // frames being asked for in sequence.
        for (int f : {0, 2, 1, 1}) {
            ASSERT_EQ(Dll().VornFilm_GetDIB(&film, f), &film.bitmap);
            ASSERT_NE(film.bitmap.header, nullptr);
            ASSERT_EQ(film.bitmap.header->biWidth, kWidth);
            ASSERT_EQ(film.bitmap.header->biHeight, kHeight);
            ASSERT_EQ(film.bitmap.header->biBitCount, 8);
            EXPECT_NE(film.bitmap.bitmapHandle, nullptr) << "a real DIB section";
            // Mismatches are counted so that a bad frame gives one failure and not up to 37 * 24 =
            // 888 of them.
            int wrong = 0;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    wrong += DibPixel(film.bitmap, x, y) != FramePixel(f, x, y);
            EXPECT_EQ(wrong, 0) << "frame " << f;
        }
        Dll().VornFilm_Discard(&film);
    }
}

TEST(Host, PlotsFramesOntoItsOwnDibSections) {
    TestFilm source;
    OpenFilm open(source.file);
    std::vector<uint32_t> filmColours; // the film's palette as an RGBQUAD table
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t w = PaletteWord(i);
        // Moves the colours from the film's order to blue in the low byte, then green, then red:
        // 0x03FC1500 becomes 0x0015FC03. The top byte stays 0, so the same value also serves as
        // the expected 24-bit and 32-bit pixel.
        filmColours.push_back((w >> 24) | ((w >> 16) & 0xFF) << 8 | ((w >> 8) & 0xFF) << 16);
    }
    const struct {
        WORD bitCount;
        bool indexed; // the film's own palette: the pixels keep their indices
    } depths[] = {{32, false}, {24, false}, {8, true}};
    // The film covers columns 6 to 42 and rows 9 to 32, which leaves a margin on all four sides
    // where a stray write would show.
    constexpr int32_t W = 50, H = 40, X = 6, Y = 9;
    for (const auto &depth : depths) {
        SCOPED_TRACE(depth.bitCount);
        HostSection host(W, H, depth.bitCount, depth.indexed ? filmColours : std::vector<uint32_t>{});
        ASSERT_NE(host.bits, nullptr);
        std::memset(host.bits, 0x5C, size_t(host.stride) * H);
        // The fill byte repeated to the width of one pixel, as HostSection::Pixel would read it
        // from an untouched place.
        const uint32_t canary = depth.bitCount == 8 ? 0x5C : depth.bitCount == 24 ? 0x5C5C5C : 0x5C5C5C5C;
        ASSERT_EQ(Dll().VornFilm_GetDIB(&open.film, 2), open.dib());
        EXPECT_EQ(Dll().VornDIB_Plot(open.dib(), host.dc, X, Y), kHeight);
        // GDI may batch drawing calls, so they must be flushed before the section's memory is read
        // directly.
        GdiFlush();
        int wrong = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                bool inside = x >= X && x < X + kWidth && y >= Y && y < Y + kHeight;
                uint32_t want = canary;
                if (inside) {
                    uint8_t index = FramePixel(2, x - X, y - Y);
                    want = depth.indexed ? index : filmColours[index];
                }
                wrong += host.Pixel(x, y, H, depth.bitCount) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Host, FastPlotsOpaqueAndTransparentOntoABitmapOfItsOwn) {
    TestFilm source;
    OpenFilm open(source.file);
    ASSERT_EQ(Dll().VornFilm_GetDIB(&open.film, 1), open.dib());
    VornDIB target{};
    Dll().VornDIB_Init(&target);
    constexpr int32_t W = 60, H = 40;
    Dll().VornDIB_Create(&target, W, H, W, H, 8, &open.film.filmPalette);
    ASSERT_NE(target.bitmapHandle, nullptr);
    // Taken from the frame itself (51), so at least one pixel is transparent. It differs from the
    // fill value 0xEE, so a key pixel that was copied by mistake shows up.
    const uint8_t key = FramePixel(1, 4, 4);
    const struct {
        const char *name;
        bool transparent;
        // At (-3, 30) the left 3 columns and all but the top 10 rows fall outside the 60 x 40
        // target. At (40, -10) 20 columns and the lower 14 rows remain, so the two clipped cases
        // together cover all four edges.
        int32_t x, y;
    } plots[] = {{"opaque", false, 5, 4},
                 {"opaque clipped", false, -3, 30},
                 {"transparent", true, 5, 4},
                 {"transparent clipped", true, 40, -10}};
    for (const auto &plot : plots) {
        SCOPED_TRACE(plot.name);
        // The setting is made on the source and is not undone between plots, so the opaque entries
        // have to come first in the table.
        if (plot.transparent) Dll().VornDIB_SetTransparent(open.dib(), key);
        Dll().VornDIB_Clear(&target, 0xEE);
        Dll().VornDIB_FastPlot(open.dib(), &target, plot.x, plot.y);
        GdiFlush();
        int wrong = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                int32_t sx = x - plot.x, sy = y - plot.y;
                uint8_t want = 0xEE;
                if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) {
                    uint8_t v = FramePixel(1, sx, sy);
                    if (!plot.transparent || v != key) want = v;
                }
                wrong += DibPixel(target, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    Dll().VornDIB_Discard(&target);
}

TEST(Host, DrawsIntoTheFilmThroughItsDeviceContext) {
    // With a y shift of 2 the display height doubles: the film's context maps
    // two logical rows onto one pixel row.
    for (int32_t yShift : {0, 2}) {
        SCOPED_TRACE(yShift);
        TestFilm source(yShift);
        OpenFilm open(source.file);
        ASSERT_EQ(Dll().VornFilm_GetDIB(&open.film, 0), open.dib());
        const int32_t scale = yShift >= 2 ? 2 : 1;
        ASSERT_EQ(open.film.bitmap.displayHeight, kHeight * scale);
        VornDIB patch{};
        Dll().VornDIB_Init(&patch);
        // Sharing the film's palette lets index 7 arrive in the film as index 7, which the
        // comparison below depends on.
        Dll().VornDIB_Create(&patch, 5, 4, 5, 4, 8, &open.film.filmPalette);
        Dll().VornDIB_Clear(&patch, 7);
        HDC dc = Dll().VornDIB_GetDC(open.dib());
        ASSERT_NE(dc, nullptr);
        // A second request must hand out the same context. The release on the next line balances
        // it, and the first request keeps dc usable for the plot.
        EXPECT_EQ(Dll().VornDIB_GetDC(open.dib()), dc);
        EXPECT_EQ(Dll().VornDIB_ReleaseDC(open.dib()), 1);
        // Logical (10, 8), 5 x 4 logical units: pixels from (10, 8 / scale).
        Dll().VornDIB_Plot(&patch, dc, 10, 8);
        GdiFlush();
        EXPECT_NE(Dll().VornDIB_ReleaseDC(open.dib()), 0);
        int wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // At scale 1 the patch fills rows 8 to 11. At scale 2 its four logical rows become
                // pixel rows 4 and 5. The columns are not scaled.
                bool inside = x >= 10 && x < 15 && y >= 8 / scale && y < (8 + 4) / scale;
                wrong += DibPixel(open.film.bitmap, x, y) != (inside ? 7 : FramePixel(0, x, y));
            }
        EXPECT_EQ(wrong, 0);
        Dll().VornDIB_Discard(&patch);
    }
}

TEST(Host, GetsAWindowsPaletteInEitherLayout) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 256; ++i)
        words.push_back(PaletteWord(i));
    for (uint32_t reserved : {0u, 20u}) {
        SCOPED_TRACE(reserved);
        VornDIBPalette palette{};
        Dll().VornDIBPalette_Init(&palette);
        // Has to be set between Init and Create, so that Create builds the palette with this
        // layout.
        palette.reservedCount = reserved;
        Dll().VornDIBPalette_Create(&palette, words.data(), 8, 0);
        HPALETTE handle = Dll().VornDIBPalette_GetHPalette(&palette);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Dll().VornDIBPalette_GetHPalette(&palette), handle);
        PALETTEENTRY entries[256];
        ASSERT_EQ(GetPaletteEntries(handle, 0, 256, entries), 256u);
        int wrong = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            // Without reserved entries the words go in reverse order; with
            // them in order, all but the first reserved / 2 kept apart.
            const PALETTEENTRY &e = entries[reserved == 0 ? 255 - i : i];
            const BYTE flags = reserved == 0 || i < reserved / 2 ? 0 : PC_NOCOLLAPSE;
            const uint32_t w = words[i];
            wrong += e.peRed != ((w >> 8) & 0xFF) || e.peGreen != ((w >> 16) & 0xFF) ||
                     e.peBlue != (w >> 24) || e.peFlags != flags;
        }
        EXPECT_EQ(wrong, 0);
        Dll().VornDIBPalette_Discard(&palette);
        DeleteObject(handle); // the library leaves the Windows palette to its host
    }
}

// Each sound plays to its end; under wine (with_alsa_capture.sh) the samples
// the device got are compared with the film's.
TEST(Host, PlaysTheSoundtrackAsFramesAreShown) {
    TestFilm source;
    OpenFilm open(source.file);
    // Removes what earlier playing left behind, or the checks for an empty capture below would
    // fail.
    if (capture::Available()) capture::Clear();
    const struct {
        const std::vector<uint8_t> *sound;
        capture::Format format;
    } frames[kFrames] = {{&source.sound0, {22050, 1, 16}}, {nullptr, {}}, {&source.sound1, {11025, 1, 16}}};
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        Dll().VornFilm_DisplayingFrame(&open.film, f);
        // The wait also keeps the next frame from starting before this sound has ended and its
        // capture can be read.
        ASSERT_TRUE(capture::WaitUntilSilent(Dll().VornSound_CheckPlaying));
        // Without a capture device the test still checks that each sound comes to an end.
        if (!capture::Available()) continue;
        if (!frames[f].sound) {
            EXPECT_TRUE(capture::Files().empty()) << "a frame without sound events played something";
            continue;
        }
        EXPECT_TRUE(
            capture::PlayedExactly(capture::Take(frames[f].format), *frames[f].sound, frames[f].format));
        // Take has removed the expected capture, so whatever is left would have been played in
        // another format.
        EXPECT_TRUE(capture::Files().empty());
    }
}

} // namespace
