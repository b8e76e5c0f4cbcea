// vornfilm_thumbnail.dll as Explorer uses it: registered by regsvr32, found
// through the film extension's thumbnail handler key, created by COM, handed
// the file as a stream, and asked for a bitmap, which must be frame 0 at
// display size scaled as the program's thumbnails are.
#include <windows.h>

#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/image_fit.hpp"
#include <vornfilm/writer.hpp>

namespace {

using vornfilm::cli::Image;

// Both keys lie under HKEY_LOCAL_MACHINE, so the tests change the state of the whole machine and
// need the right to write there. The subkey in braces is where the shell looks up an extension's
// thumbnail handler; its default value is the handler's class id as text.
constexpr wchar_t handlerKey[] = L"Software\\Classes\\.film\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
constexpr wchar_t extensionKey[] = L"Software\\Classes\\.film";

// Builds a path in the folder of the running test program, so the DLL must stand next to it. The +
// 1 keeps the last separator; with no separator at all, npos + 1 wraps to 0 and the bare name is
// returned.
std::wstring Beside(const wchar_t *name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// regsvr32's exit status.
DWORD Regsvr32(bool unregister) {
    // /s keeps regsvr32 from showing a message box, which would leave the wait below hanging. The
    // quotes hold the path together when a folder name has a space in it.
    std::wstring command = std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" +
                           Beside(L"vornfilm_thumbnail.dll") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return DWORD(-1);
    WaitForSingleObject(process.hProcess, INFINITE);
    // Stays nonzero if the exit code can't be read, so callers that compare with 0 see a failure.
    DWORD status = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &status);
    // The caller owns both handles from CreateProcessW, the thread's as well as the process's.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// The default value of an HKLM key, or nothing when the key is missing.
bool ReadDefault(const wchar_t *key, std::wstring &value) {
    wchar_t text[512] = {};
    // The size is in bytes: 1024 less one wchar_t gives 1022, so the last element keeps its zero
    // and the text ends there.
    DWORD size = sizeof text - sizeof text[0];
    // A null value name means the default value. A key that exists without one, a value that is no
    // REG_SZ and a text too long for the buffer all give false too, so false doesn't prove that
    // the key is missing; KeyExists answers that.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return false;
    value = text;
    return true;
}

// Asks only whether the key can be opened, whatever values it has. Any failure to open counts as
// missing.
bool KeyExists(const wchar_t *key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// As Explorer finds the handler: the class named under the extension.
HRESULT CreateHandlerForFilms(IInitializeWithStream **object) {
    std::wstring clsidText;
    // A missing key and a malformed class id give the same code as a class that COM doesn't know,
    // so callers see one kind of failure for a broken registration.
    if (!ReadDefault(handlerKey, clsidText)) return REGDB_E_CLASSNOTREG;
    CLSID clsid{};
    if (FAILED(CLSIDFromString(clsidText.c_str(), &clsid))) return REGDB_E_CLASSNOTREG;
    // The in-process context loads the DLL into the test program itself. On success the caller
    // owns one reference.
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IInitializeWithStream),
                            reinterpret_cast<void **>(object));
}

// Owns one COM reference and gives it back at the end of the scope; &p serves as the out parameter
// of the creating call. Code that releases earlier must set p to null, and a copy must not be
// made, since both would release the same reference.
template <typename T> struct Released {
    T *p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

// Gives each test an apartment on its own thread. Objects held by locals of the test body are
// released before TearDown runs, so they are gone when COM is shut down.
class ComApartment : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

using Registration = ComApartment;

// Each round registers, checks the keys and creates the object, then unregisters and checks what
// is left. The extension's key is deleted at the start of a round and after the last, so an
// existing .film registration on the machine is lost.
TEST_F(Registration, Regsvr32AddsTheHandlerAndTakesAwayOnlyWhatItAdded) {
    // Two machines: one where nothing named .film before, one where another
    // program's type owns the extension, which must keep it.
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "extension owned by another type" : "extension new");
        // The result is ignored because the key may well not exist yet.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, extensionKey);
        if (owned) {
            // The size counts bytes with the closing zero: 11 characters of 2 bytes, 22 in all.
            ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, extensionKey, nullptr, REG_SZ, L"Other.Film",
                                      sizeof L"Other.Film"),
                      ERROR_SUCCESS);
        }
        ASSERT_EQ(Regsvr32(false), 0u);
        std::wstring clsid, server, threading;
        ASSERT_TRUE(ReadDefault(handlerKey, clsid));
        const std::wstring classKey = L"Software\\Classes\\CLSID\\" + clsid + L"\\InprocServer32";
        ASSERT_TRUE(ReadDefault(classKey.c_str(), server));
        // Compared without regard to case, as Windows file names are.
        EXPECT_EQ(
            CompareStringOrdinal(server.c_str(), -1, Beside(L"vornfilm_thumbnail.dll").c_str(), -1, TRUE),
            CSTR_EQUAL)
            << std::string(server.begin(), server.end());
        wchar_t text[64] = {};
        DWORD size = sizeof text - sizeof text[0];
        ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, classKey.c_str(), L"ThreadingModel", RRF_RT_REG_SZ,
                               nullptr, text, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(text, L"Apartment");
        Released<IInitializeWithStream> created;
        EXPECT_EQ(CreateHandlerForFilms(&created.p), S_OK);
        if (created.p) {
            // Released here and not at the end of the round, so that the object no longer keeps
            // the DLL in use when COM is asked to drop unused libraries. The null stops the
            // destructor from releasing it again.
            created.p->Release();
            created.p = nullptr;
        }
        CoFreeUnusedLibraries();

        ASSERT_EQ(Regsvr32(true), 0u);
        EXPECT_FALSE(KeyExists(handlerKey));
        CLSID parsed{};
        ASSERT_EQ(CLSIDFromString(clsid.c_str(), &parsed), S_OK);
        Released<IUnknown> gone;
        // Uses the class id saved before unregistering, since the handler key that led to it is
        // gone. This shows that the class's own registration went as well.
        EXPECT_EQ(CoCreateInstance(parsed, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void **>(&gone.p)),
                  REGDB_E_CLASSNOTREG);
        std::wstring type;
        // Unregistering must leave the other program's default value in place; in the round with a
        // new extension there is nothing to read.
        EXPECT_EQ(ReadDefault(extensionKey, type), owned);
        if (owned) {
            EXPECT_EQ(type, L"Other.Film");
        }
        // A key that registration itself created must go entirely, not just lose its values.
        EXPECT_EQ(KeyExists(extensionKey), owned);
    }
    // The second round ends with the Other.Film key still present, as it should, so the test
    // removes it itself.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, extensionKey);
}

// A stream that never ends: zeros for as long as it is read.
class EndlessStream final : public IStream {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) ||
            IsEqualIID(iid, IID_ISequentialStream)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are fixed and Release never deletes.
    // That is also why QueryInterface hands out the pointer without counting it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Fills every request completely and reports success, so a reader never meets a short read or
    // an end. Only a limit of its own can stop it.
    STDMETHODIMP Read(void *data, ULONG size, ULONG *read) override {
        std::memset(data, 0, size);
        given += size;
        if (read) *read = size;
        return S_OK;
    }
    // Nothing but Read works. With Stat and Seek refused, a reader can't learn a size beforehand
    // and has to count what it reads.
    STDMETHODIMP Write(const void *, ULONG, ULONG *) override { return STG_E_ACCESSDENIED; }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }
    // Bytes handed out so far, in 64 bits so that the total can't wrap at 4 GiB.
    uint64_t given = 0;
};

// What one request gave: the status of the last step reached, and the bitmap's contents if there
// was one. bitsPerPixel is the depth of the bitmap itself, not that of the copy read from it.
struct Thumbnail {
    HRESULT status = E_FAIL;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    Image picture; // as the bitmap holds it, top row first
    int bitsPerPixel = 0;
};

class ThumbnailProvider : public ComApartment {
  protected:
    // Registers once for all tests of the suite. regsvr32 runs as its own process, so this needs
    // no COM apartment here, where SetUp hasn't run yet.
    static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(false), 0u); }
    static void TearDownTestSuite() {
        Regsvr32(true);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, extensionKey);
    }

    // Creates the handler, hands it `film` as a memory stream and asks for
    // a thumbnail of `side`.
    static Thumbnail Ask(const std::vector<uint8_t> &film, UINT side) {
        Thumbnail result;
        Released<IInitializeWithStream> init;
        if ((result.status = CreateHandlerForFilms(&init.p)) != S_OK) return result;
        Released<IStream> stream{SHCreateMemStream(film.data(), UINT(film.size()))};
        if (!stream.p) return result;
        // A refusal by Initialize and one by GetThumbnail both end up in status, so a handler may
        // reject a bad film at either step.
        if (FAILED(result.status = init.p->Initialize(stream.p, STGM_READ))) return result;
        Released<IThumbnailProvider> provider;
        if (FAILED(result.status = init.p->QueryInterface(__uuidof(IThumbnailProvider),
                                                          reinterpret_cast<void **>(&provider.p))))
            return result;
        // A value that is not null on purpose: the check below then passes only if a failing
        // GetThumbnail really writes null.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(uintptr_t(1));
        result.status = provider.p->GetThumbnail(side, &bitmap, &result.alpha);
        if (FAILED(result.status)) {
            EXPECT_EQ(bitmap, nullptr) << "a failure hands back no bitmap";
            return result;
        }
        BITMAP about{};
        GetObjectW(bitmap, sizeof about, &about);
        result.bitsPerPixel = about.bmBitsPixel;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = about.bmWidth;
        // A negative height asks for the top row first, the order in which Image keeps its rows.
        info.bmiHeader.biHeight = -about.bmHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // At 32 bits a row is exactly width x 4 bytes, so there is no padding to skip when the
        // pixels are copied.
        std::vector<uint8_t> bgra(size_t(about.bmWidth) * size_t(about.bmHeight) * 4);
        HDC dc = GetDC(nullptr);
        const int rows = GetDIBits(dc, bitmap, 0, UINT(about.bmHeight), bgra.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        // GetThumbnail passes ownership of the bitmap to its caller.
        DeleteObject(bitmap);
        EXPECT_EQ(rows, about.bmHeight);
        result.picture = Image(about.bmWidth, about.bmHeight);
        // The bitmap has blue first and Image has red first, so bytes 0 and 2 change places.
        for (size_t i = 0; i < bgra.size(); i += 4) {
            result.picture.rgba[i + 0] = bgra[i + 2];
            result.picture.rgba[i + 1] = bgra[i + 1];
            result.picture.rgba[i + 2] = bgra[i + 0];
            result.picture.rgba[i + 3] = bgra[i + 3];
        }
        return result;
    }
};

// One film to make and the side to ask for. A shift of 2 or more doubles that direction on
// display; MakeFilm doesn't look at side.
struct FilmCase {
    const char *name;
    int bitsPerPixel;
    int32_t width, height, xShift, yShift;
    UINT side;
};

// A film of one frame whose every pixel is different from its neighbours,
// and the frame as a viewer sees it, at display size.
void MakeFilm(const FilmCase &c, std::vector<uint8_t> &file, Image &shown) {
    vornfilm::FilmDescription film;
    film.width = c.width;
    film.height = c.height;
    film.bitsPerPixel = c.bitsPerPixel;
    film.xShift = c.xShift;
    film.yShift = c.yShift;
    const bool indexed = c.bitsPerPixel <= 8;
    // Entry 1, for example, has blue 48, green 250 and red 91, which makes the word 0x30FA5B00.
    // The green term goes below zero from entry 52 on, but it is unsigned and masked to 8 bits, so
    // it just wraps.
    if (indexed)
        for (uint32_t i = 0; i < (1u << c.bitsPerPixel); ++i) // blue 24-31, green 16-23, red 8-15
            film.palette.push_back(((i * 37 + 11) & 255) << 24 | ((255 - i * 5) & 255) << 16 |
                                   ((i * 91) & 255) << 8);
    const uint32_t rowBytes = vornfilm::FrameRowBytes(c.bitsPerPixel, c.width);
    vornfilm::FramePixels pixels(size_t(rowBytes) * size_t(c.height));
    // Shifts of 0 and 1 leave the size as it is, 2 and 3 double it. The film of 20 x 70 with a
    // yShift of 3 is shown as 20 x 140.
    const int xScale = c.xShift >= 2 ? 2 : 1, yScale = c.yShift >= 2 ? 2 : 1;
    shown = Image(c.width * xScale, c.height * yScale);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint32_t value = uint32_t(x * 7 + y * 13 + x * y);
            uint8_t rgb[3];
            uint8_t *row = pixels.data() + size_t(y) * rowBytes;
            if (indexed) {
                const uint32_t index = value & ((1u << c.bitsPerPixel) - 1);
                const int bit = x * c.bitsPerPixel; // leftmost pixel in the highest bits
                // With 4 bits, pixel 2 starts at bit 8 and is shifted by 4 into the high half of
                // byte 1; pixel 3 starts at bit 12 and goes unshifted into the low half. The OR
                // keeps the pixels already in the byte, which needs a buffer that starts as zeros.
                row[bit / 8] |= uint8_t(index << (8 - c.bitsPerPixel - bit % 8));
                const uint32_t word = film.palette[index];
                rgb[0] = uint8_t(word >> 8), rgb[1] = uint8_t(word >> 16), rgb[2] = uint8_t(word >> 24);
            } else { // red 0-7, green 8-15, blue 16-23
                rgb[0] = uint8_t(value * 3), rgb[1] = uint8_t(255 - value), rgb[2] = uint8_t(x * 9 + y);
                const uint32_t word = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
                std::memcpy(row + size_t(x) * 4, &word, 4);
            }
            // Repeats the pixel over its block on display: doubled both ways, pixel (3, 1) covers
            // columns 6 and 7 of rows 2 and 3.
            for (int dy = 0; dy < yScale; ++dy)
                for (int dx = 0; dx < xScale; ++dx) {
                    uint8_t *p = shown.At(x * xScale + dx, y * yScale + dy);
                    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
                }
        }
    file = vornfilm::WriteFilm(film, std::span(&pixels, 1));
}

// The expected picture comes from FitWithin applied to the display-size frame, so the DLL must
// agree with that function to the last bit, in size and in colour.
TEST_F(ThumbnailProvider, GivesFrame0AtDisplaySizeScaledToFit) {
    const FilmCase cases[] = {
        {"8-bit, shrunk a third", 8, 120, 80, 0, 0, 40},
        {"8-bit, shrunk by a fraction", 8, 97, 61, 0, 0, 50},
        {"32-bit, shrunk", 32, 90, 60, 0, 0, 32},
        {"1-bit, pixels doubled both ways", 1, 40, 30, 2, 2, 50},
        {"4-bit, taller than wide, doubled down", 4, 20, 70, 0, 3, 64},
        {"smaller than asked: its own size", 8, 30, 20, 0, 0, 256},
        {"32-bit, doubled across, its own size", 32, 16, 12, 2, 0, 32},
    };
    for (const FilmCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        Image shown;
        MakeFilm(c, file, shown);
        const Thumbnail got = Ask(file, c.side);
        ASSERT_EQ(got.status, S_OK);
        EXPECT_EQ(got.alpha, WTSAT_RGB);
        EXPECT_EQ(got.bitsPerPixel, 32);
        const Image want = vornfilm::cli::FitWithin(shown, int(c.side));
        // The sizes must match before the loop below, which uses the expected picture's indices on
        // both.
        ASSERT_EQ(got.picture.width, want.width);
        ASSERT_EQ(got.picture.height, want.height);
        int differing = 0;
        // Counts differing colour channels. The fourth byte is left out, because WTSAT_RGB
        // declares that the bitmap's alpha carries no meaning.
        for (size_t i = 0; i < want.rgba.size(); i += 4)
            for (size_t k = 0; k < 3; ++k)
                differing += got.picture.rgba[i + k] != want.rgba[i + k];
        EXPECT_EQ(differing, 0) << "of " << want.width << " x " << want.height << " pixels";
    }
}

TEST_F(ThumbnailProvider, RefusesWhatIsNoFilmAndFramesOverTheLimit) {
    // Films of one bit shown doubled both ways, small as files: 16384 x
    // 10924 pixels at display size, just over twice Pillow's limit of
    // 89,478,485; and a display side of 16400, over the largest of 16384.
    const auto doubledFilm = [](int32_t width, int32_t height) {
        vornfilm::FilmDescription film;
        film.width = width, film.height = height, film.bitsPerPixel = 1, film.xShift = 2, film.yShift = 2;
        film.palette = {0, 0xffffff00};
        const vornfilm::FramePixels pixels(size_t(vornfilm::FrameRowBytes(1, width)) * size_t(height));
        return vornfilm::WriteFilm(film, std::span(&pixels, 1));
    };
    // Each film breaks one limit only. The first is shown 16384 wide, just within the largest
    // side, with 178,978,816 pixels against 178,956,970 allowed; one row less in the file would
    // pass. The second is 16400 x 8, far below the pixel limit.
    const std::vector<uint8_t> manyPixels = doubledFilm(8192, 5462), wide = doubledFilm(8200, 4);
    std::vector<uint8_t> shown_file;
    Image shown;
    MakeFilm({"", 8, 30, 20, 0, 0, 64}, shown_file, shown);
    const std::vector<uint8_t> half(shown_file.begin(), shown_file.begin() + 40);
    const struct {
        const char *name;
        std::vector<uint8_t> data;
        UINT side;
    } cases[] = {
        {"nothing", {}, 64},
        {"text", {'R', 'A', 'T', 'E', ' ', 'o', 'f', ' ', 'e', 'x', 'c', 'h', 'a', 'n', 'g', 'e'}, 64},
        {"the first 40 bytes of a film", half, 64},
        {"a frame over twice the pixel limit", manyPixels, 256},
        {"a frame wider than the widest shown", wide, 256},
        {"a film asked for no size", shown_file, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Thumbnail got = Ask(c.data, c.side);
        // The exact code matters: a handler that isn't registered gives REGDB_E_CLASSNOTREG, which
        // would otherwise pass for a refusal.
        EXPECT_EQ(got.status, E_FAIL) << std::hex << got.status;
    }
}

TEST_F(ThumbnailProvider, FollowsTheShellsOrderOfCalls) {
    std::vector<uint8_t> file;
    Image shown;
    MakeFilm({"", 8, 30, 20, 0, 0, 64}, file, shown);
    Released<IInitializeWithStream> init;
    ASSERT_EQ(CreateHandlerForFilms(&init.p), S_OK);
    Released<IThumbnailProvider> provider;
    ASSERT_EQ(init.p->QueryInterface(__uuidof(IThumbnailProvider), reinterpret_cast<void **>(&provider.p)),
              S_OK);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha{};
    // The thumbnail interface can be had before Initialize, but it has nothing to draw from yet.
    EXPECT_EQ(provider.p->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED) << "asked before it has a stream";
    Released<IStream> stream{SHCreateMemStream(file.data(), UINT(file.size()))};
    ASSERT_EQ(init.p->Initialize(stream.p, STGM_READ), S_OK);
    // A second Initialize is refused even with the same stream, and the calls below show that the
    // first one still holds.
    EXPECT_EQ(init.p->Initialize(stream.p, STGM_READ), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
    ASSERT_EQ(provider.p->GetThumbnail(64, &bitmap, &alpha), S_OK);
    DeleteObject(bitmap);
    // Asked again, as the shell does for another size.
    ASSERT_EQ(provider.p->GetThumbnail(10, &bitmap, &alpha), S_OK);
    BITMAP about{};
    GetObjectW(bitmap, sizeof about, &about);
    // The film is 30 x 20, so its longer side shrinks to 10. The second request must be made for
    // its own size and not repeat the first answer.
    EXPECT_EQ(about.bmWidth, 10);
    DeleteObject(bitmap);
}

TEST_F(ThumbnailProvider, StopsReadingAStreamThatNeverEnds) {
    Released<IInitializeWithStream> init;
    ASSERT_EQ(CreateHandlerForFilms(&init.p), S_OK);
    EndlessStream stream;
    // Refused as too large, not for want of memory: a film of at most
    // 256 MiB is read whole, and a little more to know that it goes on.
    EXPECT_EQ(init.p->Initialize(&stream, STGM_READ), E_FAIL);
    // Reading exactly 256 MiB wouldn't tell a film of the largest size from a longer one, so the
    // count must go past it. The next check allows at most 1 MiB more, which leaves room for a
    // last read in a larger block.
    EXPECT_GT(stream.given, uint64_t(256) << 20);
    EXPECT_LE(stream.given, (uint64_t(257) << 20));
}

} // namespace
