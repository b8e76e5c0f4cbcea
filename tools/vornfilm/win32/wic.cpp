/*
 * Gives the picture code its shared WIC factory, opens decoders that must match a given container,
 * and turns failed HRESULTs into InputError. Wic prepares COM on the calling thread before it
 * hands out the factory, so callers need no set-up of their own. Failures go through Check, which
 * asks HresultText for the wording: first the table here, then Windows, then the bare number.
 * Paths and messages are UTF-8 in the program and UTF-16 towards Windows, with Wide and Utf8
 * converting between them.
 */
#include "win32/wic.hpp"

#include <cstdio>
#include <memory>

#include "host/media_error.hpp"

namespace vornfilm::cli::win32 {
namespace {

// Codec errors of WIC that the system's message table does not word.
struct Known {
    HRESULT code;
    const char *text;
};
const Known wicErrors[] = {
    {WINCODEC_ERR_COMPONENTNOTFOUND, "not a picture in a format Windows reads"},
    {WINCODEC_ERR_UNKNOWNIMAGEFORMAT, "not a picture in a format Windows reads"},
    {WINCODEC_ERR_BADHEADER, "damaged picture header"},
    {WINCODEC_ERR_BADIMAGE, "damaged picture"},
    {WINCODEC_ERR_FRAMEMISSING, "the picture holds no frame"},
    {WINCODEC_ERR_BADSTREAMDATA, "damaged picture data"},
    {WINCODEC_ERR_STREAMREAD, "the picture cannot be read"},
    {WINCODEC_ERR_STREAMWRITE, "the picture cannot be written"},
    {WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "pixel format not supported"},
    {WINCODEC_ERR_PALETTEUNAVAILABLE, "the picture has no palette"},
    {WINCODEC_ERR_PROPERTYNOTFOUND, "a value the picture lacks"},
};

} // namespace

IWICImagingFactory &Wic() {
    // COM started on each thread that codes pictures (export draws and
    // encodes on several), apartment-threaded as windows want; a thread
    // that started it already is served as it is. The factory itself is
    // free-threaded: one serves every thread.
    struct ComThread {
        ComThread() {
            const HRESULT started =
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            // RPC_E_CHANGED_MODE means the thread already runs COM in the other threading mode,
            // which serves here too. A repeated start returns S_FALSE, which counts as success.
            if (FAILED(started) && started != RPC_E_CHANGED_MODE) Check(started, "COM cannot start");
        }
    };
    // Must stand before the factory: its constructor starts COM on this thread, and
    // CoCreateInstance fails without that.
    thread_local ComThread thread;
    struct Factory {
        Com<IWICImagingFactory> factory;
        Factory() {
            Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void **>(factory.Out())),
                  "the Windows Imaging Component cannot start");
        }
    };
    // Built once even when several threads arrive together. If the constructor throws, the next
    // call tries again.
    static Factory one;
    return *one.factory.Get();
}

Com<IWICBitmapDecoder> OpenPictureDecoder(const std::string &path, const GUID &container, const char *kind,
                                          WICDecodeOptions metadata) {
    Com<IWICBitmapDecoder> decoder;
    const HRESULT opened =
        Wic().CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ, metadata, decoder.Out());
    // These three concern access to the file, so the system's reason is reported. Any other
    // failure falls through to the message about the kind of picture.
    if (opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        opened == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
        opened == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        Check(opened, path);
    // WIC chooses the decoder by content, so a JPEG named .png opens without error and is refused
    // by this comparison. The decoder is asked only if opening succeeded.
    GUID found{};
    if (FAILED(opened) || FAILED(decoder->GetContainerFormat(&found)) || !IsEqualGUID(found, container))
        throw InputError(path + ": not a " + kind + " picture");
    return decoder;
}

std::string HresultText(HRESULT result) {
    for (const Known &known : wicErrors)
        if (known.code == result) return known.text;
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER Windows allocates the text and stores its address in `text`, hence the
    // cast. IGNORE_INSERTS is needed because no arguments are supplied for placeholders.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(result), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // Frees the text with LocalFree, as FormatMessage requires; a null pointer is left alone.
    std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(text, &LocalFree);
    std::string words = length > 0 ? Utf8(std::wstring(text, length)) : std::string();
    // System messages usually end in a full stop and a line break, which would spoil the one-line
    // message Check builds.
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (!words.empty()) return words;
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(result));
    return code;
}

void Check(HRESULT result, const std::string &context) {
    if (FAILED(result)) throw InputError(context + ": " + HresultText(result));
}

// The first call measures, the second converts. The length is passed explicitly, so no terminator
// is counted. Empty text returns early because Windows rejects a length of zero.
std::wstring Wide(const std::string &text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

// Measures and converts like Wide. The last two arguments must be null for CP_UTF8.
std::string Utf8(const std::wstring &text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

} // namespace vornfilm::cli::win32
