// Recognising films by their chunks: the probe on prefixes of every shape,
// and the plugin's type finder as GStreamer runs it.
#include <cstring>
#include <string>
#include <vector>

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <vornfilm/writer.hpp>

#include "film_probe.hpp"

namespace vornfilm::host {
namespace {

// Checks how film data is told from other data, first by calling the probe directly and then
// through GStreamer's type finding. The helpers build a valid film of two 4 x 3 frames, damage
// single fields in copies of it, and run the probe with a chosen number of visible bytes and a
// known or unknown length. Results therefore depend on both what the bytes say and how much of
// them can be seen.
std::vector<uint8_t> SmallFilm() {
    FilmDescription film;
    film.width = 4, film.height = 3;
    return WriteFilm(film, std::vector<FramePixels>(2, FramePixels(12, 7)));
}

// Writes the low byte first, as the chunk fields are stored, so 0x656c6170 becomes the letters
// "pale". Four bytes must exist from the given offset.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Takes the film by value, so the caller's bytes stay whole for the next case.
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    Put32(bytes, at, value);
    return bytes;
}

ProbeResult Probe(const std::vector<uint8_t> &bytes, size_t visible, bool lengthKnown) {
    // Answers null for a range that runs past the visible bytes, as a source does that has not
    // delivered them yet. `visible` must not exceed the size of the data.
    PeekBytes peek = [&](uint64_t offset, uint32_t size) -> const uint8_t * {
        return offset + size <= visible ? bytes.data() + offset : nullptr;
    };
    // UINT64_MAX stands for a length that is not known.
    return ProbeFilm(peek, lengthKnown ? bytes.size() : UINT64_MAX);
}

TEST(FilmProbe, TellsFilmsFromOtherData) {
    const std::vector<uint8_t> film = SmallFilm();
    ASSERT_EQ(std::memcmp(film.data(), "RATE", 4), 0);
    // A chunk's length field counts its 8-byte header, and its data is padded to four bytes. A
    // length of 18 means 10 bytes of data, padded to 12, so the next chunk would start at 20. Only
    // the low byte of the length is read, which is enough while the first chunk stays under 256
    // bytes.
    const size_t pale = 8 + ((film[4] - 8 + 3u) & ~3u); // after "RATE"
    ASSERT_EQ(std::memcmp(film.data() + pale, "PALE", 4), 0);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                      0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    std::vector<uint8_t> rateOnly(film.begin(), film.begin() + ptrdiff_t(pale));
    std::vector<uint8_t> foreignFirst = film;
    std::memcpy(foreignFirst.data(), "ABCD", 4);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        size_t visible; // bytes the probe may see
        bool lengthKnown;
        ProbeResult want;
    };
    // The damaged cases change one field each and leave the rest valid, so the refusal can be put
    // down to that field. Offset pale + 4 is the length of PALE: the whole file's size there must
    // overrun, as the chunk does not start at 0. Forty visible bytes with no known length earn
    // only Likely, since the rest of the chunks cannot be checked.
    const Case cases[] = {
        {"a whole film", film, film.size(), true, ProbeResult::Certain},
        {"a film of unknown length", film, film.size(), false, ProbeResult::Certain},
        {"only the first chunks seen", film, 40, false, ProbeResult::Likely},
        {"only the first header seen", film, 8, true, ProbeResult::NotFilm},
        {"nothing seen", film, 0, true, ProbeResult::NotFilm},
        {"a PNG", png, png.size(), true, ProbeResult::NotFilm},
        {"led by a chunk films do not have", foreignFirst, film.size(), true, ProbeResult::NotFilm},
        {"chunk shorter than its header", Changed(film, 4, 7), film.size(), true, ProbeResult::NotFilm},
        {"chunk past the end of the file", Changed(film, pale + 4, uint32_t(film.size())), film.size(), true,
         ProbeResult::NotFilm},
        {"depth code of no depth", Changed(film, pale + 8 + 12, 1), film.size(), true, ProbeResult::NotFilm},
        {"chunks end without PALE and ZOLF", rateOnly, rateOnly.size(), true, ProbeResult::NotFilm},
        {"lower-case tag after the first", Changed(film, pale, 0x656c6170), film.size(), true,
         ProbeResult::NotFilm},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Probe(c.bytes, c.visible, c.lengthKnown), c.want) << c.name;
}

TEST(FilmProbe, GstreamerTypeFinderNamesFilms) {
    gst_init(nullptr, nullptr);
    // Looked up first so that a plugin that is not installed is reported as such, not as a failure
    // to recognise the film.
    ASSERT_NE(gst_registry_find_feature(gst_registry_get(), "vornfilm_typefind", GST_TYPE_TYPE_FIND_FACTORY),
              nullptr)
        << "the plugin is on GST_PLUGIN_PATH";
    std::vector<uint8_t> film = SmallFilm();
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps *caps = gst_type_find_helper_for_data(nullptr, film.data(), film.size(), &probability);
    ASSERT_NE(caps, nullptr);
    EXPECT_STREQ(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-vornfilm");
    EXPECT_EQ(probability, GST_TYPE_FIND_MAXIMUM);
    gst_caps_unref(caps);

    std::vector<uint8_t> text(600, 'x');
    // Begins with a real film tag, but the next four letters read as a chunk length of about 1.9
    // thousand million, far past these 600 bytes.
    std::memcpy(text.data(), "RATEs are not films", 19);
    caps = gst_type_find_helper_for_data(nullptr, text.data(), text.size(), nullptr);
    // Other type finders may name the text or leave it unknown; either will do, as long as it is
    // not called a film.
    if (caps) {
        EXPECT_STRNE(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-vornfilm");
        gst_caps_unref(caps);
    }
}

} // namespace
} // namespace vornfilm::host
