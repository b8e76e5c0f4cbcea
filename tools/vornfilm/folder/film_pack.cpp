// vornfilm pack: the folder that unpack wrote, edited or not, as a film. What
// is unchanged comes from the original film byte for byte; an edited picture
// or sound is encoded, an edited field written (see film_folder.hpp).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include <vornfilm/film_check.hpp>
#include <vornfilm/film_format.hpp>
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/writer.hpp>

#include "folder/film_folder.hpp"
#include "folder/film_sound_library.hpp"
#include "folder/frame_values.hpp"
#include "formats/png_file.hpp"
#include "formats/wav_file.hpp"
#include "host/film_layout.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "host/quantise.hpp"
#include "render/loaded_film.hpp"
#include "system/file_path.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

using nlohmann::json;
using namespace format;

// Words go out lowest byte first whatever the host's own order, so 0x00000102 is appended as 02 01
// 00 00.
void Put32(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Overwrites four bytes already in the buffer, in the same byte order as Put32. The vector is not
// grown or checked, so the caller must make sure that at + 4 does not pass its end.
void Set32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The manifest, read field by field: every fault names the file and the field.
class Manifest {
  public:
    // folder_ is declared before path_, and members are initialised in that order. Path() reads
    // folder_, so swapping the two declarations would build path_ from a string that does not
    // exist yet.
    Manifest(std::string folder) : folder_(std::move(folder)), path_(Path("film.json")) {
        std::ifstream in(FilePath(path_), std::ios::binary);
        if (!in) throw InputError(path_ + ": missing (a folder that vornfilm unpack wrote holds it)");
        try {
            // A syntax error is turned into an InputError here, so the user sees the manifest's
            // path together with the parser's own message.
            root_ = json::parse(in);
        } catch (const json::parse_error &e) {
            throw InputError(path_ + ": not JSON (" + e.what() + ")");
        }
        // A list or a bare number is valid JSON too. Refusing it here lets the rest of the code
        // treat the root as an object.
        if (!root_.is_object()) throw InputError(path_ + ": not a manifest (give an object)");
    }

    const json &Root() const { return root_; }
    const std::string &File() const { return path_; }
    std::string Path(const std::string &name) const { return (FilePath(folder_) / FilePath(name)).string(); }

    // Never returns, so callers can use a value straight after a failed test without an else
    // branch. The field is the full path to the value, for example "frames[3].file".
    [[noreturn]] void Fail(const std::string &field, const std::string &what) const {
        throw InputError(path_ + ": field " + field + ": " + what);
    }

    // The base of the other getters. A parent that is not an object is reported as a missing
    // field, so a list entry such as 5 where an object belongs ends in a named fault and not in an
    // exception from the JSON library. The reference points into root_ and lives as long as the
    // Manifest.
    const json &At(const json &object, const std::string &where, const char *key) const {
        if (!object.is_object() || !object.contains(key)) Fail(where + key, "missing");
        return object.at(key);
    }

    // Both bounds are inclusive. A number written with a fraction, even 3.0, is not an integer to
    // the JSON library and is refused.
    int64_t Int(const json &object, const std::string &where, const char *key, int64_t low,
                int64_t high) const {
        const json &value = At(object, where, key);
        if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high)
            Fail(where + key, "must be a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not " + value.dump());
        return value.get<int64_t>();
    }
    // The range given to Int is exactly that of the result type, so the cast loses nothing. Signed
    // does the same for negative values.
    uint32_t Word(const json &object, const std::string &where, const char *key) const {
        return uint32_t(Int(object, where, key, 0, UINT32_MAX));
    }
    int32_t Signed(const json &object, const std::string &where, const char *key) const {
        return int32_t(Int(object, where, key, INT32_MIN, INT32_MAX));
    }
    std::string Text(const json &object, const std::string &where, const char *key) const {
        const json &value = At(object, where, key);
        if (!value.is_string()) Fail(where + key, "must be text, not " + value.dump());
        return value.get<std::string>();
    }
    // An optional field: absent gives an empty vector, the same as an empty text would if FromHex
    // accepts it. Callers that must tell absent from empty, as for a chunk's padding, test
    // contains themselves.
    std::vector<uint8_t> Bytes(const json &object, const std::string &where, const char *key) const {
        if (!object.contains(key)) return {};
        const std::optional<std::vector<uint8_t>> bytes = FromHex(Text(object, where, key));
        if (!bytes) Fail(where + key, "must be bytes in hex, two digits a byte");
        return *bytes;
    }
    const json &List(const json &object, const std::string &where, const char *key) const {
        const json &value = At(object, where, key);
        if (!value.is_array()) Fail(where + key, "must be a list");
        return value;
    }
    // A file the manifest names, inside the folder: a relative name of
    // letters, digits, '_', '-' and '.', in folders, never "..".
    std::string FileIn(const json &object, const std::string &where, const char *key) const {
        const std::string name = Text(object, where, key);
        // The test for ".." looks anywhere in the name, so "a..b.png" is refused as well as a step
        // up to a parent folder.
        bool fine = !name.empty() && name.front() != '/' && name.find("..") == std::string::npos;
        // Characters outside the list fail the name, among them spaces, accented letters, ':' and
        // the backslash, so folders are separated by '/' on each platform.
        for (char c : name)
            fine = fine && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '_' || c == '-' || c == '.' || c == '/');
        if (!fine) Fail(where + key, "\"" + name + "\" is not a file in the folder");
        // With an error code the file test does not throw. A path that cannot be examined counts
        // as missing and is reported under its field.
        std::error_code error;
        if (!std::filesystem::is_regular_file(FilePath(Path(name)), error))
            Fail(where + key, "missing (" + Path(name) + ")");
        return Path(name);
    }

  private:
    std::string folder_;
    std::string path_;
    json root_;
};

// Gives the prefix for the fields of a list entry, with the dot included: Indexed("frames", 3) is
// "frames[3].", to which the getters add the key.
std::string Indexed(const char *list, size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "].";
}

// A tag as the manifest writes it: four characters, or "0x" and its word.
uint32_t TagValue(const Manifest &m, const std::string &field, const std::string &text) {
    // Four characters are taken as bytes in file order, so the length is tested first and the text
    // "0x12" is a tag of four characters, not a number.
    if (text.size() == 4) return LoadLE32(reinterpret_cast<const uint8_t *>(text.data()));
    if (text.size() == 10 && text.rfind("0x", 0) == 0) {
        // The hex form is the word as a number, highest byte first: "0x4E554F53" gives the same
        // word as "SOUN", whose bytes are 53 4F 55 4E. It can express tags whose bytes are not
        // readable text.
        const std::optional<std::vector<uint8_t>> bytes = FromHex(text.substr(2));
        if (bytes)
            return uint32_t((*bytes)[0]) << 24 | uint32_t((*bytes)[1]) << 16 | uint32_t((*bytes)[2]) << 8 |
                   (*bytes)[3];
    }
    m.Fail(field, "\"" + text + "\" is not a tag (four characters, or 0x and eight hex digits)");
}

// A chunk and its padding: the bytes given when they fill it, or end the
// area short of it; zeros when none are given or the data changed size.
void AppendChunk(std::vector<uint8_t> &out, uint32_t tag, std::span<const uint8_t> data,
                 const std::optional<std::vector<uint8_t>> &given, bool last) {
    // Leaves room for the header to be added to the size without wrapping the 32-bit field.
    if (data.size() > UINT32_MAX - 16)
        throw InputError("a chunk of " + std::to_string(data.size()) + " bytes is too large");
    Put32(out, tag);
    // The stored size counts the header and the data but not the padding that follows.
    Put32(out, uint32_t(data.size() + kChunkHeaderBytes));
    out.insert(out.end(), data.begin(), data.end());
    // Data is filled up to a multiple of four: 5 bytes need 3 more, 8 bytes need none. The outer
    // modulo turns the 4 that an exact multiple would give into 0.
    const size_t needed = (4 - data.size() % 4) % 4;
    // Given padding is copied as it is, even when it is not zero, which an unchanged film needs to
    // come out byte for byte. Padding that is too short is accepted just for the last chunk, since
    // anything after it would start off the four-byte boundary.
    if (given && (given->size() == needed || (last && given->size() < needed)))
        out.insert(out.end(), given->begin(), given->end());
    else
        out.insert(out.end(), needed, 0);
}

// The film as it was unpacked, in three views: its bytes, the chunks they divide into, and the
// film as the library loads it. PackFilm fills file first and then derives the other two from it,
// and leaves the bytes alone afterwards.
struct Original {
    std::vector<uint8_t> file;
    ChunkRun run;
    Film film;
    std::optional<size_t> Chunk(uint32_t tag) const { return FirstChunk(run, tag); }
};

// Builds the data of the rate chunk from up to three words. The chunk may stop early, so words can
// be left out from the end: form and value alone give 8 bytes before any extra ones.
std::vector<uint8_t> RateData(const Manifest &m) {
    const json &rate = m.At(m.Root(), "", "rate");
    std::vector<uint8_t> data;
    bool gap = false;
    for (const char *key : {"form", "value", "divisor"}) {
        if (!rate.contains(key)) {
            gap = true;
            continue;
        }
        // The words are known by their position alone. A divisor written without a value would
        // land in the value's place, so a gap is a fault.
        if (gap) m.Fail(std::string("rate.") + key, "follows a word that is missing");
        Put32(data, m.Word(rate, "rate.", key));
    }
    const std::vector<uint8_t> extra = m.Bytes(rate, "rate.", "extra");
    data.insert(data.end(), extra.begin(), extra.end());
    return data;
}

// The palette chunk's bytes ready to write, together with what they mean for the frames: depth,
// shifts and colour words. When the palette is kept as a raw chunk, PackFilm fills in the meaning
// from the loaded film and leaves data empty.
struct PaletteFields {
    std::vector<uint8_t> data;
    int bitsPerPixel = 0;
    int32_t xShift = 0, yShift = 0;
    std::vector<uint32_t> words;
    uint32_t expand = 0;
};

// The header words are read and checked first, because the depth code and flags decide how many
// colour words the list must hold.
PaletteFields PaletteData(const Manifest &m) {
    const json &pale = m.At(m.Root(), "", "palette");
    PaletteFields out;
    uint32_t w[kPaleHeaderWords];
    // The order of the names is the order of the words in the chunk, and the indexes of w below
    // rely on it: w[2] is the flags, w[3] the depth code, w[4] to w[6] the shifts.
    const char *names[] = {"entry_index0", "entry_index1", "flags",  "depth_code",
                           "x_shift_sub",  "x_shift_add",  "y_shift"};
    for (uint32_t i = 0; i < kPaleHeaderWords; ++i)
        w[i] = m.Word(pale, "palette.", names[i]);
    // This has to come before the counts and the shift 1 << w[3] below, which take the depth code
    // as valid.
    if (!ValidDepthCode(w[3]))
        m.Fail("palette.depth_code", std::to_string(w[3]) + " is not a depth code (0, 2, 3, 4 or 5)");
    const uint32_t colours = PaletteColourCount(w[3]);
    // The first two words are indexes into the palette. An index equal to the colour count is
    // already out of range.
    for (int i = 0; i < 2; ++i)
        if (w[i] >= colours)
            m.Fail(std::string("palette.") + names[i], std::to_string(w[i]) + " is not below the palette's " +
                                                           std::to_string(colours) + " colours");
    const json &words = m.List(pale, "palette.", "words");
    const uint32_t count = PaletteWordCount(w[3], w[2]);
    if (words.size() != count)
        m.Fail("palette.words", std::to_string(words.size()) + " words, but depth code " +
                                    std::to_string(w[3]) + " with flags " + std::to_string(w[2]) + " takes " +
                                    std::to_string(count));
    for (uint32_t i = 0; i < kPaleHeaderWords; ++i)
        Put32(out.data, w[i]);
    // A colour word is text with its highest byte first, while Put32 stores the lowest first:
    // "0x11223300" becomes the number 0x11223300 and the bytes 00 33 22 11.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string field = "palette.words[" + std::to_string(i) + "]";
        std::optional<std::vector<uint8_t>> bytes;
        if (words[i].is_string() && words[i].get<std::string>().size() == 10 &&
            words[i].get<std::string>().rfind("0x", 0) == 0)
            bytes = FromHex(words[i].get<std::string>().substr(2));
        if (!bytes) m.Fail(field, "must be a word such as \"0xbbggrr00\", not " + words[i].dump());
        const uint32_t word = uint32_t((*bytes)[0]) << 24 | uint32_t((*bytes)[1]) << 16 |
                              uint32_t((*bytes)[2]) << 8 | (*bytes)[3];
        out.words.push_back(word);
        Put32(out.data, word);
    }
    const std::vector<uint8_t> extra = m.Bytes(pale, "palette.", "extra");
    out.data.insert(out.data.end(), extra.begin(), extra.end());
    // The depth code is the power of two of the bits per pixel: 0 gives 1 bit, 3 gives 8 and 5
    // gives 32.
    out.bitsPerPixel = 1 << w[3];
    // The sum is made in unsigned arithmetic, where passing below zero is well defined, and then
    // read as signed: depth code 3 with 1 added and 2 subtracted gives 2, and 3 with 0 added and 4
    // subtracted gives -1.
    out.xShift = int32_t(w[3] + w[5] - w[4]);
    out.yShift = int32_t(w[6]);
    // Set for 8-bit films whose flags lack the all-colours bit. It is handed on to Palette when
    // PackFilm builds the colours.
    out.expand = out.bitsPerPixel == 8 && (w[2] & kPaleAllColours) == 0 ? 1 : 0;
    return out;
}

// A frame's values from its PNG, in the film's palette or words.
std::vector<uint8_t> PictureValues(const std::string &path, int bpp, int32_t width, int32_t height,
                                   const std::vector<Rgb3> &palette, const std::vector<Rgb3> &originalPalette,
                                   bool quantise) {
    // Run on both ways of reading a PNG, since the loops and the encoder take the values as
    // exactly width times height.
    auto checkSize = [&](int w, int h) {
        if (w != width || h != height)
            throw InputError(path + ": " + std::to_string(w) + " x " + std::to_string(h) +
                             " pixels, but the film's frames are " + std::to_string(width) + " x " +
                             std::to_string(height));
    };
    if (bpp <= 8) {
        // Indexes are used directly where possible. Two palette entries may hold the same colour,
        // and going through colours would merge them, change the digest and encode an untouched
        // frame again.
        PngIndices png = ReadPngIndices(path);
        if (png.indexed) {
            checkSize(png.width, png.height);
            // The PNG's palette may be shorter than the film's, but the entries it has must agree
            // from the start. The indexes are checked against the PNG's palette, so they are then
            // in range for the film's too.
            auto samePalette = [&](const std::vector<Rgb3> &colours) {
                if (png.palette.size() > colours.size()) return false;
                for (size_t i = 0; i < png.palette.size(); ++i)
                    if (png.palette[i] != colours[i]) return false;
                return true;
            };
            bool inRange = true;
            for (uint8_t index : png.indices)
                inRange = inRange && index < png.palette.size();
            // The original palette counts as well: when the palette is edited in the manifest, the
            // PNGs still carry the old colours, and their indexes must keep their meaning under
            // the new ones.
            if (inRange && (samePalette(palette) || samePalette(originalPalette)))
                return std::move(png.indices);
        }
    }
    // Reached by an indexed PNG with another palette, by a PNG without indexes, and by films above
    // 8 bits, which have no palette to match and ignore quantise.
    const Image image = ReadFramePng(path);
    checkSize(image.width, image.height);
    if (bpp > 8) return RgbaToWords(image.rgba, bpp);
    std::map<uint32_t, uint8_t> index;
    // Walks from the last entry to the first so that the lowest index is written last and wins
    // when a colour appears twice. The alpha of a pixel plays no part in the match.
    for (size_t i = palette.size(); i-- > 0;)
        index[uint32_t(palette[i][0]) << 16 | uint32_t(palette[i][1]) << 8 | palette[i][2]] = uint8_t(i);
    std::vector<uint8_t> values(size_t(width) * size_t(height));
    std::vector<uint8_t> nearest;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = image.At(x, y);
            const auto found = index.find(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            if (found != index.end()) {
                values[size_t(y) * size_t(width) + size_t(x)] = found->second;
                continue;
            }
            // Without quantise the first pixel of a foreign colour stops the pack, named by its
            // position and colour.
            if (!quantise) {
                char colour[16];
                std::snprintf(colour, sizeof colour, "#%02x%02x%02x", p[0], p[1], p[2]);
                throw InputError(path + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                 colour +
                                 ", not a colour of the film's palette (--quantise takes the nearest)");
            }
            // The whole picture is mapped once, at the first colour that needs it. Pixels with an
            // exact match keep the index found above.
            if (nearest.empty())
                nearest = MapToPalette(image, std::vector<Rgb>(palette.begin(), palette.end()));
            values[size_t(y) * size_t(width) + size_t(x)] = nearest[size_t(y) * size_t(width) + size_t(x)];
        }
    return values;
}

} // namespace

// The steps depend on each other: the palette gives the depth, shifts and colours the frames are
// read with, and the sounds give the count the events are checked against. Each part is built in
// memory and the film is put together and checked at the end, so a fault on the way leaves
// filmPath unopened.
PackCounts PackFilm(const std::string &folder, const std::string &filmPath, bool quantise) {
    const Manifest m(folder);
    // The sounds are the film's own, as long as it holds them: no limit of
    // time on reading them back.
    struct SecondsUnlimited {
        // The limit is shared state outside this function. The destructor puts the old value back
        // on a normal return and on a throw alike.
        uint64_t was = ActiveLimits().maxSeconds;
        SecondsUnlimited() { ActiveLimits().maxSeconds = 0; }
        ~SecondsUnlimited() { ActiveLimits().maxSeconds = was; }
    } unlimited;
    NoteInput(m.File());
    PackCounts counts;
    // Tested before the other fields, whose meaning depends on the version.
    if (m.Int(m.Root(), "", "format", 0, INT32_MAX) != kManifestFormat)
        m.Fail("format", "version " + m.Root().at("format").dump() + ", but this program reads version " +
                             std::to_string(kManifestFormat));
    const std::string originalPath = m.FileIn(m.Root(), "", "original");
    NoteInput(originalPath);
    Original original{ReadFileBytes(originalPath), {}, {}};
    original.run = LayOutChunks(original.file);
    original.film = Film(original.file.data(), uint32_t(original.file.size()));
    if (!original.film.loaded()) throw InputError(originalPath + ": the library does not load it");
    const VornFilm &was = *original.film;

    // Which parts the manifest shows as fields.
    std::map<std::string, std::vector<uint8_t>> parts;
    const json &chunkList = m.List(m.Root(), "", "chunks");
    std::set<std::string> used;
    // An entry with a part is rebuilt from manifest fields, and one without is copied from its raw
    // file in the last loop. Each part may come once, since there is one set of fields for it.
    for (size_t i = 0; i < chunkList.size(); ++i)
        if (chunkList[i].contains("part")) {
            const std::string part = m.Text(chunkList[i], Indexed("chunks", i), "part");
            if (part != "rate" && part != "palette" && part != "body" && part != "sounds" && part != "events")
                m.Fail(Indexed("chunks", i) + "part",
                       "\"" + part + "\" is none of rate, palette, body, sounds and events");
            if (!used.insert(part).second)
                m.Fail(Indexed("chunks", i) + "part", "\"" + part + "\" comes twice");
        }

    if (used.count("rate")) parts["rate"] = RateData(m);

    // The palette and geometry the frames are read in.
    PaletteFields pale;
    if (used.count("palette")) {
        pale = PaletteData(m);
        parts["palette"] = pale.data;
    } else {
        // The palette chunk is raw here, so the frames are read with the depth, shifts and colours
        // of the original film.
        pale.bitsPerPixel = was.bitsPerPixel;
        pale.xShift = was.xShift;
        pale.yShift = was.yShift;
        pale.words.assign(was.filmPalette.entries, was.filmPalette.entries + was.filmPalette.colourCount);
    }
    const int bpp = pale.bitsPerPixel;
    std::vector<Rgb3> colours, originalColours = PaletteColours(was.filmPalette);
    // Above 8 bits the pixels are colours themselves, and both lists go unused by PictureValues.
    if (bpp <= 8) {
        if (used.count("palette")) {
            const Palette built(pale.words.data(), bpp < 8 ? bpp : 8, pale.expand);
            colours = PaletteColours(*built);
        } else {
            colours = originalColours;
        }
    }

    // Frames.
    const json &frames = m.List(m.Root(), "", "frames");
    const std::optional<size_t> bodyChunk = original.Chunk(kTagZolf);
    if (used.count("body")) {
        const json &body = m.At(m.Root(), "", "body");
        const std::span<const uint8_t> old = original.run.chunks[*bodyChunk].data;
        const BodyLayout layout = LayOutBody(old);
        // The offset follows from the original body, whose opening bytes are copied below. A
        // different number could not be honoured, so it is refused instead of being ignored.
        if (m.Word(body, "body.", "first_frame_offset") != layout.firstFrameOffset)
            m.Fail("body.first_frame_offset",
                   "is shown, not read: leave it at " + std::to_string(layout.firstFrameOffset));
        const int32_t sourceWidth = m.Signed(body, "body.", "source_width");
        const int32_t sourceHeight = m.Signed(body, "body.", "source_height");
        const uint32_t flags = m.Word(body, "body.", "body_flags");
        // The stored size is shifted down to the size of the pictures: a source width of 320 with
        // a shift of 1 gives 160. The mask keeps the shift count from 0 to 31, as a negative or
        // larger count would be undefined in C++.
        const int32_t width = sourceWidth >> (uint32_t(pale.xShift) & 31);
        const int32_t height = sourceHeight >> (uint32_t(pale.yShift) & 31);
        if (frames.empty()) m.Fail("frames", "a film has at least one frame");
        // An old code stream fits just the depth and size it was made for. If one of them has
        // changed, all frames are encoded again, even those whose digest still matches.
        const bool sameGeometry =
            bpp == was.bitsPerPixel && width == was.frameWidth && height == was.frameHeight;
        // The body starts as a copy of the old bytes up to the first frame, so fields the manifest
        // does not show survive. Just the width, height and flags are then overwritten.
        std::vector<uint8_t> data(old.begin(), old.begin() + layout.firstFrameOffset);
        Set32(data, kBodySourceWidth, uint32_t(sourceWidth));
        Set32(data, kBodySourceHeight, uint32_t(sourceHeight));
        Set32(data, kBodyFlags, flags);
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string where = Indexed("frames", i);
            // The values stay empty when the size has no picture or the entry names no file. The
            // second case is caught below, unless the frame is kept.
            const std::vector<uint8_t> values =
                !FramePictured(width, height) || !frames[i].contains("file")
                    ? std::vector<uint8_t>{}
                    : PictureValues(m.FileIn(frames[i], where, "file"), bpp, width, height, colours,
                                    originalColours, quantise);
            Digest digest;
            digest.Add(values.data(), values.size());
            // The digest covers the pixel values and not the PNG file, so saving a picture again
            // without changing its pixels keeps the old stream. Frames past the end of the
            // original have no stream to keep and are encoded.
            const bool kept = sameGeometry && i < layout.frames.size() && frames[i].contains("digest") &&
                              m.Text(frames[i], where, "digest") == digest.Text();
            if (!kept && values.empty() && FramePictured(width, height)) m.Fail(where + "file", "missing");
            if (kept) {
                const auto &f = layout.frames[i];
                data.insert(data.end(), old.begin() + f.offset, old.begin() + f.offset + f.length);
            } else {
                const std::vector<uint8_t> stream =
                    EncodeFrameStream(FilmOrderBytes(values, bpp, width, height));
                data.insert(data.end(), stream.begin(), stream.end());
                ++counts.framesEncoded;
            }
            ++counts.frames;
        }
        // A zero word follows the last frame, and then comes whatever the old body held from
        // endOffset on.
        Put32(data, 0);
        data.insert(data.end(), old.begin() + layout.endOffset, old.end());
        parts["body"] = std::move(data);
    } else {
        // The body is a raw chunk: its pictures are there to look at only.
        for (size_t i = 0; i < frames.size() && i < size_t(was.frameCount); ++i) {
            const std::string where = Indexed("frames", i);
            if (!FramePictured(was.frameWidth, was.frameHeight)) break;
            const std::string path = m.FileIn(frames[i], where, "file");
            const std::vector<uint8_t> values =
                PictureValues(path, bpp, was.frameWidth, was.frameHeight, colours, originalColours, quantise);
            Digest digest;
            digest.Add(values.data(), values.size());
            if (m.Text(frames[i], where, "digest") != digest.Text())
                throw InputError(
                    path + ": changed, but this film's frames lie in its body as they stand (the body is "
                           "kept whole as a raw chunk) and cannot be replaced one by one");
            ++counts.frames;
        }
    }

    // Sounds.
    int32_t soundCount = 0;
    if (used.count("sounds")) {
        const std::span<const uint8_t> soun = original.run.chunks[*original.Chunk(kTagSoun)].data;
        const SoundTableLayout layout = LayOutSoundTable(soun);
        const json &tableJson = m.At(m.Root(), "", "sound_table");
        const json &sounds = m.List(tableJson, "sound_table.", "sounds");
        // Entries are matched to the original table by position, so the two lists must have the
        // same length.
        if (sounds.size() != layout.entries.size())
            m.Fail("sound_table.sounds", std::to_string(sounds.size()) + " sounds, but the table holds " +
                                             std::to_string(layout.entries.size()) +
                                             " (sounds are edited, not added or removed)");
        const auto form = TableForm(layout.form);
        // A working copy of the old table. Entry fields are changed in place and data may be added
        // at the end, so the offsets of untouched sounds stay valid.
        std::vector<uint8_t> table(layout.inner.chunks[layout.chunk].data.begin(),
                                   layout.inner.chunks[layout.chunk].data.end());
        for (size_t i = 0; i < sounds.size(); ++i) {
            const std::string where = Indexed("sound_table.sounds", i);
            const SoundTableLayout::Entry &e = layout.entries[i];
            const int32_t rate = m.Signed(sounds[i], where, "rate");
            // Just the WAV3 form takes its format from the manifest. For the others the original
            // word decides and no format field is asked for.
            const int32_t formatWord =
                form == TableForm::Wav3 ? m.Signed(sounds[i], where, "format") : e.format;
            const std::string path = m.FileIn(sounds[i], where, "file");
            const Audio audio = ReadFilmSound(path);
            Digest digest;
            // Samples are fed lowest byte first, so the digest does not depend on the byte order
            // of the host.
            for (int16_t sample : audio.samples) {
                const uint8_t bytes[2] = {uint8_t(sample), uint8_t(uint16_t(sample) >> 8)};
                digest.Add(bytes, 2);
            }
            const size_t entry = kTableCountBytes + kTableEntryBytes * i;
            // Written before the digest is compared: a new rate takes effect even when the samples
            // are unchanged, without encoding them again.
            Set32(table, entry + kEntryRate, uint32_t(rate));
            if (form == TableForm::Wav3) Set32(table, entry + kEntryFormat, uint32_t(formatWord));
            // For coded kinds the kind alone decides how the bytes are read. For PCM the format
            // word also gives channels and sample size, so any change to it means encoding again.
            const SampleKind kind = SampleKindOf(form, formatWord);
            const bool sameKind =
                kind == SampleKindOf(form, e.format) && (kind != SampleKind::Pcm || formatWord == e.format);
            if (sameKind && m.Text(sounds[i], where, "digest") == digest.Text()) {
                ++counts.sounds;
                continue;
            }
            // Encoded afresh from the WAV, in the kind the entry now gives.
            const uint32_t flags = kind != SampleKind::Pcm            ? 1u
                                   : formatWord >= kFormatOffsetsFrom ? 0u
                                                                      : uint32_t(formatWord);
            const uint32_t channels = (flags & 2u) ? 2 : 1;
            if (audio.channels != channels)
                throw InputError(path + ": " + std::to_string(audio.channels) + " channels, but sound " +
                                 std::to_string(i) + " is " + (channels == 2 ? "stereo" : "mono") + " (" +
                                 where + "format)");
            std::vector<uint8_t> bytes;
            uint32_t length = 0;
            if (kind == SampleKind::Vidc) {
                bytes = EncodeVidc(audio.samples);
                // Coded sounds store their length in samples and PCM in bytes: 1000 mono samples
                // give 1000 here, but 2000 as 16-bit PCM.
                length = uint32_t(audio.samples.size());
            } else if (kind == SampleKind::Adpcm) {
                bytes = EncodeAdpcm(audio.samples);
                length = uint32_t(audio.samples.size());
            } else {
                for (int16_t s : audio.samples) {
                    if (flags & 1u) {
                        bytes.push_back(uint8_t(s));
                        bytes.push_back(uint8_t(uint16_t(s) >> 8));
                    } else {
                        // Rounds to the nearest 8-bit step and stores it with an offset of 128: 0
                        // becomes 128 and -32768 becomes 0. Rounding 32767 gives 128, one too many
                        // for the range, so it is capped at 127 and stored as 255.
                        const int rounded = std::min(127, (int(s) + 128) >> 8);
                        bytes.push_back(uint8_t(rounded + 128));
                    }
                }
                length = uint32_t(bytes.size());
            }
            // In place when the new bytes fill the old ones exactly and no
            // other sound reads them; otherwise behind the table's data.
            bool alone = e.inside && bytes.size() == e.sourceBytes;
            // Two ranges are apart when one ends at or before the start of the other. A shared or
            // overlapping range makes the loop stop with alone false, as writing there would
            // change the other sound as well.
            for (size_t j = 0; alone && j < layout.entries.size(); ++j) {
                const SoundTableLayout::Entry &o = layout.entries[j];
                alone = j == i || !o.inside || o.dataOffset + o.sourceBytes <= e.dataOffset ||
                        e.dataOffset + e.sourceBytes <= o.dataOffset;
            }
            uint64_t at = e.dataOffset;
            if (!alone) {
                // The old bytes stay where they are, since another entry may still read them.
                // Offsets count from the start of the table chunk's data, so the old end of the
                // table is the new offset.
                at = table.size();
                table.insert(table.end(), bytes.size(), 0);
            }
            if (table.size() > UINT32_MAX - 64) throw InputError(path + ": the sound table would pass 4 GiB");
            std::copy(bytes.begin(), bytes.end(), table.begin() + long(at));
            Set32(table, entry + kEntryDataOffset, uint32_t(at));
            Set32(table, entry + kEntryDataLength, length);
            ++counts.sounds;
            ++counts.soundsEncoded;
        }
        soundCount = int32_t(sounds.size());
        // The "SOUN" area again, the table chunk in its place.
        std::vector<uint8_t> area;
        for (size_t c = 0; c < layout.inner.chunks.size(); ++c) {
            const LaidChunk &chunk = layout.inner.chunks[c];
            // A tail after the inner chunks means that none of them ends the area, and short
            // padding is then not accepted.
            const bool last = c + 1 == layout.inner.chunks.size() && layout.inner.tail.empty();
            AppendChunk(area, chunk.tag, c == layout.chunk ? std::span<const uint8_t>(table) : chunk.data,
                        std::vector<uint8_t>(chunk.pad.begin(), chunk.pad.end()), last);
        }
        area.insert(area.end(), layout.inner.tail.begin(), layout.inner.tail.end());
        parts["sounds"] = std::move(area);
    } else {
        // The sounds are kept as a raw chunk, so the count comes from loading them out of the
        // original film. A negative count is taken as none.
        soundCount = std::max(FilmSoundLibrary(original.file)->soundCount, 0);
    }

    // Events.
    if (used.count("events")) {
        const json &eventsJson = m.At(m.Root(), "", "events");
        const auto records = size_t(m.Int(eventsJson, "events.", "records", 0, 1 << 24));
        const json &list = m.List(eventsJson, "events.", "list");
        const EventLayout old = LayOutEvents(original.run.chunks[*original.Chunk(kTagDir1)].data);
        // One record for each frame position, empty until an event names it. Records without
        // events are still passed to EventData.
        std::vector<EventRecord> out(records);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string where = Indexed("events.list", i);
            // The highest frame is one below the record count: with 10 records, 0 to 9. With none
            // the range is empty and any listed event fails.
            const auto frame = size_t(m.Int(list[i], where, "frame", 0, int64_t(records) - 1));
            EventRecord::Event e;
            e.sound = uint16_t(m.Int(list[i], where, "sound", 0, 65535));
            e.bits = uint8_t(m.Int(list[i], where, "bits", 0, 255));
            e.pan = int8_t(m.Int(list[i], where, "pan", -128, 127));
            e.volumeCode = m.Signed(list[i], where, "volume_code");
            e.pitchCode = m.Signed(list[i], where, "pitch_code");
            e.duration = m.Signed(list[i], where, "duration");
            // An event the film already had stands as it was; a new or edited one must name a sound.
            const size_t slot = out[frame].events.size();
            const bool asBefore = frame < old.records.size() && slot < old.records[frame].events.size() &&
                                  old.records[frame].events[slot] == e;
            // Sound numbers start at 0, so with 3 sounds the highest is 2.
            if (!asBefore && e.sound >= soundCount)
                m.Fail(where + "sound", "the film has no sound " + std::to_string(e.sound) + " (it has " +
                                            std::to_string(soundCount) + ")");
            out[frame].events.push_back(e);
        }
        parts["events"] = EventData(out);
    }

    // The chunks in the manifest's order.
    std::vector<uint8_t> film;
    std::map<std::string, uint32_t> tags = {{"rate", kTagRate},
                                            {"palette", kTagPale},
                                            {"body", kTagZolf},
                                            {"sounds", kTagSoun},
                                            {"events", kTagDir1}};
    // Bytes after the last chunk. When they are there, no chunk ends the film, and all padding
    // must be full.
    const bool tail = m.Root().contains("tail");
    for (size_t i = 0; i < chunkList.size(); ++i) {
        const std::string where = Indexed("chunks", i);
        const json &entry = chunkList[i];
        // An absent pad leads to zeros. An empty one is different: on the last chunk it means that
        // the file ended without its padding, and none is added.
        const std::optional<std::vector<uint8_t>> pad =
            entry.contains("pad") ? std::optional(m.Bytes(entry, where, "pad")) : std::nullopt;
        const bool last = i + 1 == chunkList.size() && !tail;
        if (entry.contains("part")) {
            const std::string part = entry.at("part").get<std::string>();
            // Both lookups succeed for the names allowed above, since each part marked as used was
            // filled in by its own step.
            AppendChunk(film, tags.at(part), parts.at(part), pad, last);
        } else {
            const uint32_t tag = TagValue(m, where + "tag", m.Text(entry, where, "tag"));
            const std::vector<uint8_t> data = ReadFileBytes(m.FileIn(entry, where, "file"));
            AppendChunk(film, tag, data, pad, last);
        }
    }
    if (tail) {
        const std::vector<uint8_t> bytes = ReadFileBytes(m.FileIn(m.Root(), "", "tail"));
        film.insert(film.end(), bytes.begin(), bytes.end());
    }
    // Must come before the size is cast to 32 bits for the check below.
    if (film.size() > UINT32_MAX) throw InputError(filmPath + ": the film would pass 4 GiB");
    // The finished bytes go through the same check as any film, before the output is opened. Edits
    // that are valid one by one but do not load together are stopped here.
    const FilmCheck check = CheckFilm(film.data(), uint32_t(film.size()));
    if (!check.loadable) throw InputError(m.File() + ": the film it makes would not load: " + check.reason);

    OutputFile out(filmPath);
    FILE *file = OpenFile(out.TempPath(), "wb");
    if (!file) throw InputError(WriteFailure(out.FinalPath(), errno));
    const bool written = std::fwrite(film.data(), 1, film.size(), file) == film.size();
    const int error = errno;
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // as well, because buffered bytes may reach the disk only then.
    if (std::fclose(file) != 0 || !written) throw InputError(WriteFailure(out.FinalPath(), error));
    // Reached when the whole film was written and closed without error. Until then the data is
    // under the temporary path.
    out.Commit();
    counts.bytes = film.size();
    return counts;
}

} // namespace vornfilm::cli
