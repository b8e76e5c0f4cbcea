/*
 * Turns the text of a frame range into inclusive first and last frames, starting from the whole
 * film and replacing the ends that the text gives.
 */
#include "export/frame_range.hpp"

#include <charconv>

#include "host/media_error.hpp"

namespace vornfilm::cli {
namespace {

bool ParseNumber(std::string_view text, int32_t &out) {
    if (text.empty()) return false;
    // The end check refuses "12x", and a number too large for int32_t comes back as an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && out >= 0;
}

} // namespace

FrameRange ParseFrameRange(const std::string &text, int32_t frameCount) {
    FrameRange range{0, frameCount - 1};
    if (text.empty()) return range;
    const std::string_view view(text);
    // The first dash splits the text, so "-5" fails on its empty start and "3-5-7" on "5-7".
    const size_t dash = view.find('-');
    bool ok;
    if (dash == std::string_view::npos) {
        ok = ParseNumber(view, range.first);
        range.last = range.first;
    } else {
        ok = ParseNumber(view.substr(0, dash), range.first);
        // "10-" keeps the last frame set above.
        if (dash + 1 < view.size()) ok = ok && ParseNumber(view.substr(dash + 1), range.last);
    }
    if (!ok)
        throw InputError("bad frame range '" + text + "': give A-B, A- or A, with frames counted from 0");
    if (range.first > range.last)
        throw InputError("bad frame range '" + text + "': the first frame comes after the last");
    // Testing the last frame is enough, as the first is no greater.
    if (range.last >= frameCount)
        throw InputError("bad frame range '" + text + "': the film has frames 0-" +
                         std::to_string(frameCount - 1));
    return range;
}

} // namespace vornfilm::cli
