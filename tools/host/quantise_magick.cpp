// The colour reduction proper, by ImageMagick. Its library (and the twenty
// it needs) is opened on the first reduction, not at the program's start:
// only `make` reduces colours, and every other command starts faster without.
#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include <dlfcn.h>
#include <magick/MagickCore.h>

#include "host/media_error.hpp"
#include "host/quantise.hpp"

namespace vornfilm::cli {
namespace {

// The library of the headers this is built with, named from them: its
// quantum depth, HDRI or not, and its interface number.
#define VORNFILM_TEXT(x) #x
// The extra step expands the argument before # turns it into text; otherwise the macro's name, not
// its number, would end up in the library name.
#define VORNFILM_NUMBER_TEXT(x) VORNFILM_TEXT(x)
#if MAGICKCORE_HDRI_ENABLE
#define VORNFILM_MAGICK_HDRI "HDRI"
#else
#define VORNFILM_MAGICK_HDRI ""
#endif
static_assert(MagickLibVersion >> 8 == 6, "the library's name below is ImageMagick 6's");
constexpr const char *magickLibrary = "libMagickCore-6.Q" VORNFILM_NUMBER_TEXT(MAGICKCORE_QUANTUM_DEPTH)
    VORNFILM_MAGICK_HDRI ".so." VORNFILM_NUMBER_TEXT(MagickLibInterface);

// Pointer types come from the headers' own declarations, so each call is checked against the
// signature this was built with.
struct MagickCalls {
    decltype(&::MagickCoreGenesis) genesis;
    decltype(&::AcquireExceptionInfo) acquireException;
    decltype(&::DestroyExceptionInfo) destroyException;
    decltype(&::ConstituteImage) constitute;
    decltype(&::DestroyImage) destroyImage;
    decltype(&::GetQuantizeInfo) getQuantizeInfo;
    decltype(&::QuantizeImage) quantize;
};

template <class Call> void Find(void *library, const char *name, Call &call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call)
        throw std::runtime_error(std::string("colour reduction: ") + magickLibrary + " has no " + name);
}

// Opens the library and fills the call table once, even when several threads ask together. The
// handle is not closed, so the pointers stay valid for the rest of the run.
const MagickCalls &Magick() {
    static std::once_flag opened;
    static MagickCalls calls{};
    static std::string failure;
    // Failures are stored rather than thrown, because call_once would run the lambda again after
    // an exception. Each later call then throws the same message without another attempt.
    std::call_once(opened, [] {
        void *library = dlopen(magickLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *why = dlerror();
            failure = std::string("colour reduction needs ImageMagick's ") + magickLibrary + ": " +
                      (why ? why : "it cannot be opened");
            return;
        }
        try {
            Find(library, "MagickCoreGenesis", calls.genesis);
            Find(library, "AcquireExceptionInfo", calls.acquireException);
            Find(library, "DestroyExceptionInfo", calls.destroyException);
            Find(library, "ConstituteImage", calls.constitute);
            Find(library, "DestroyImage", calls.destroyImage);
            Find(library, "GetQuantizeInfo", calls.getQuantizeInfo);
            Find(library, "QuantizeImage", calls.quantize);
        } catch (const std::exception &e) {
            failure = e.what();
            return;
        }
        // Sets the library up before any other call into it; MagickFalse leaves the program's
        // signal handlers alone.
        calls.genesis(nullptr, MagickFalse);
    });
    if (!failure.empty()) throw InputError(failure);
    return calls;
}

} // namespace

// Lays the sample out as an image, has it quantised and reads the colour map back. Needs at least
// one whole pixel, since count is divided by columns.
std::vector<Rgb> ReducedPalette(const std::vector<uint8_t> &rgb, size_t maxColours) {
    const MagickCalls &magick = Magick();
    const size_t count = rgb.size() / 3;
    // The sample becomes rows of up to 1024 pixels, and a last partial row is left out: 2500
    // pixels make 1024 x 2, dropping 452.
    const size_t columns = std::min<size_t>(count, 1024), rows = count / columns;
    ExceptionInfo *exception = magick.acquireException();
    ::Image *image = magick.constitute(columns, rows, "RGB", CharPixel, rgb.data(), exception);
    std::vector<Rgb> palette;
    if (image) {
        QuantizeInfo info;
        magick.getQuantizeInfo(&info);
        info.number_colors = maxColours;
        // Only the colour map is wanted, so dithering the image would be wasted work.
        info.dither_method = NoDitherMethod;
        info.dither = MagickFalse;
        if (magick.quantize(&info, image) == MagickTrue && image->colormap)
            for (size_t i = 0; i < image->colors; ++i) {
                const PixelPacket &c = image->colormap[i];
                // Scales a quantum to 8 bits, rounding to nearest: at depth 16, 32768 gives (32768
                // * 255 + 32767) / 65535 = 128.
                auto eight = [](Quantum q) {
                    return uint8_t((unsigned(q) * 255u + QuantumRange / 2) / QuantumRange);
                };
                palette.push_back({eight(c.red), eight(c.green), eight(c.blue)});
            }
        magick.destroyImage(image);
    }
    magick.destroyException(exception);
    // A null image, a failed reduction and a missing colour map all end here, after the library's
    // objects are released.
    if (palette.empty()) throw std::runtime_error("colour reduction failed");
    return palette;
}

} // namespace vornfilm::cli
