/*
 * Keeps one process-wide set of limits and holds pixel counts and sound lengths to it, throwing
 * InputError when a file asks for too much. Each check reads the values afresh when called, so
 * changes made through ActiveLimits count only for the checks that come after them. A limit of 0
 * switches its check off.
 */
#include "host/limits.hpp"

#include <cstdio>

#include "host/media_error.hpp"

namespace vornfilm::cli {

Limits &ActiveLimits() {
    static Limits limits;
    return limits;
}

void CheckPicturePixels(const std::string &what, uint64_t width, uint64_t height) {
    const uint64_t limit = ActiveLimits().maxPixels;
    if (limit == 0) return;
    // Sides count in 32 bits, so the product cannot wrap.
    const uint64_t pixels = width * height;
    const std::string size =
        std::to_string(width) + " x " + std::to_string(height) + " = " + std::to_string(pixels) + " pixels";
    if (host::OverTwiceThePixelLimit(pixels, limit))
        throw InputError(what + ": a picture of " + size + " is over twice the limit of " +
                         std::to_string(limit) + "; raise it with --max-pixels N (0 for none)");
    // Shared by all pictures, so the warning appears once in a run, for the first picture over the
    // limit. With a limit of 100, 101 to 200 pixels warn and 201 has already thrown above.
    static bool warned = false;
    if (pixels > limit && !warned) {
        warned = true;
        std::fprintf(stderr,
                     "vornfilm: warning: %s: a picture of %s is over the limit of %llu (--max-pixels)\n",
                     what.c_str(), size.c_str(), static_cast<unsigned long long>(limit));
    }
}

void CheckInputPixels(const std::string &what, uint64_t total) {
    const uint64_t limit = ActiveLimits().maxInputPixels;
    if (limit == 0 || total <= limit) return;
    throw InputError(what + ": the pictures hold more than " + std::to_string(limit) +
                     " pixels together; raise the limit with --max-input-pixels N (0 for none)");
}

void CheckSoundSeconds(const std::string &what, double seconds) {
    const uint64_t limit = ActiveLimits().maxSeconds;
    if (limit == 0 || seconds <= double(limit)) return;
    char length[32];
    std::snprintf(length, sizeof length, "%.0f", seconds);
    throw InputError(what + ": the sound would last " + length + " s, over the limit of " +
                     std::to_string(limit) + " s; raise it with --max-duration SECONDS (0 for none)");
}

} // namespace vornfilm::cli
