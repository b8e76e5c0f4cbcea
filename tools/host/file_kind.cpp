/*
 * Explains a refused file by its leading bytes or by following its chunk lengths, and puts the
 * answer in words for the user. NotAFilmReason joins the steps: it asks IdentifyFile first, tries
 * CutShortReason only when no signature matched, and falls back on the caller's refusal. An empty
 * kind or string means "cannot tell" throughout, so callers test for that, not for an error.
 */
#include "host/file_kind.hpp"

#include <vornfilm/film_format.hpp>

#include <cstring>
#include <string_view>

namespace vornfilm::host {

namespace {

// Testing size >= at first keeps the unsigned subtraction from wrapping. With size 10 and at 8,
// two bytes are left, so a four-byte signature fails before memcmp could read past the end.
bool StartsWith(const uint8_t *data, uint32_t size, uint32_t at, std::string_view bytes) {
    return size >= at && size - at >= bytes.size() && std::memcmp(data + at, bytes.data(), bytes.size()) == 0;
}

using namespace vornfilm::format;

// A film's chunk header: the tag, then the chunk's length with its header.
bool FilmTag(const uint8_t *header) {
    // Reads the header without a size check, so the caller must have made sure that the bytes are
    // there.
    const uint32_t tag = LoadLE32(header);
    for (const uint32_t known : {kTagRate, kTagPale, kTagSoun, kTagDir1, kTagZolf})
        if (tag == known) return true;
    return false;
}

} // namespace

FileKind IdentifyFile(const uint8_t *data, uint32_t size) {
    using namespace std::string_view_literals;
    struct Magic {
        uint32_t at;
        std::string_view bytes;
        const char *kind;
        MakeFrom from;
    };
    // The first match wins, so "ftypqt  " must stand before the shorter "ftyp", which would also
    // match it. The sv suffix keeps zero bytes in the length: without it the MPEG signature would
    // be an empty view and match any file that got that far.
    static const Magic magics[] = {
        {0, "GIF87a"sv, "a GIF picture", MakeFrom::Gif},
        {0, "GIF89a"sv, "a GIF picture", MakeFrom::Gif},
        {0, "\x89PNG\r\n\x1a\n"sv, "a PNG picture", MakeFrom::Png},
        {0, "\xFF\xD8\xFF"sv, "a JPEG picture", MakeFrom::Other},
        {8, "WEBP"sv, "a WebP picture", MakeFrom::Other},
        {8, "WAVE"sv, "a WAV sound", MakeFrom::Wav},
        {8, "AVI "sv, "an AVI video", MakeFrom::Other},
        {4, "ftypqt  "sv, "a QuickTime video", MakeFrom::Other},
        {4, "ftyp"sv, "an MP4 video", MakeFrom::Other},
        {0, "\x1A\x45\xDF\xA3"sv, "a WebM or Matroska video", MakeFrom::Other},
        {0, "OggS"sv, "an Ogg file", MakeFrom::Other},
        {0, "\x00\x00\x01\xBA"sv, "an MPEG video", MakeFrom::Other},
    };
    for (const Magic &magic : magics) {
        // The entries at byte 8 name the form of a RIFF container; the same letters there in
        // another file prove nothing.
        if (magic.at == 8 && !StartsWith(data, size, 0, "RIFF"sv)) continue;
        if (StartsWith(data, size, magic.at, magic.bytes)) return {magic.kind, magic.from};
    }
    return {};
}

std::string CutShortReason(const uint8_t *data, uint32_t size) {
    // Only the first chunk's tag is tested; later chunks are followed by length alone.
    if (size < kChunkHeaderBytes || !FilmTag(data)) return {};
    uint64_t offset = 0;
    while (offset < size) {
        const uint64_t left = size - offset;
        if (left < kChunkHeaderBytes)
            return "the film is cut short: the file ends inside the header of the chunk at byte " +
                   std::to_string(offset);
        const uint8_t *header = data + offset;
        const uint32_t length = LoadLE32(header + 4);
        // A length below the header size cannot be right, and a zero would keep the loop at the
        // same offset for ever.
        if (length < kChunkHeaderBytes) return {}; // damaged, not short
        if (length > left)
            return "the film is cut short: its " + std::string(TagTextOf(LoadLE32(header)).text, 4) +
                   " chunk at byte " + std::to_string(offset) + " needs " + std::to_string(length) +
                   " bytes, the file ends " + std::to_string(left) + " bytes in";
        // Chunks start on multiples of four: length 13 advances by 16, and 16 stays 16. The sum is
        // 64-bit so that a length near the 32-bit limit cannot wrap. If the last chunk lacks its
        // padding, offset passes size and the loop ends without calling the film short.
        offset += (uint64_t{length} + 3) & ~uint64_t{3};
    }
    return {};
}

namespace {

// A word the shell takes as it is, quoted when it would not.
std::string ShellWord(const std::string &word) {
    // An empty word is not plain: unquoted it would vanish from the command, so it becomes ''.
    const bool plain =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789@%+=:,./_-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string NotAFilmReason(const uint8_t *data, uint32_t size, const std::string &path,
                           const std::string &refusal) {
    const FileKind other = IdentifyFile(data, size);
    if (other.kind.empty()) {
        const std::string cutShort = CutShortReason(data, size);
        return cutShort.empty() ? refusal : cutShort;
    }
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: a.b.gif gives a.b. A name whose only dot comes first, such as
    // .gif, is kept whole.
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    if (base.empty()) base = "film";
    // A picture misnamed hat.film would otherwise be suggested as its own output; it gets
    // hat-made.film instead.
    const std::string film = ShellWord(base + ".film" == name ? base + "-made.film" : base + ".film");
    const std::string text = other.kind + ", not a film";
    switch (other.makeFrom) {
    case MakeFrom::Gif:
        return text + "; make a film of it with: vornfilm make -o " + film + " --gif " + ShellWord(path);
    case MakeFrom::Png:
        return text + "; make a film of it (one PNG picture a frame) with: vornfilm make -o " + film + " " +
               ShellWord(path);
    case MakeFrom::Wav:
        return text + "; a film can play it as a sound: vornfilm make -o film.film FRAMES... --sound s=" +
               ShellWord(path);
    default:
        return text + "; vornfilm make makes films of PNG pictures (one a frame) or an animated GIF";
    }
}

const char *MakeFromName(MakeFrom from) {
    switch (from) {
    case MakeFrom::Gif:
        return "gif";
    case MakeFrom::Png:
        return "png";
    case MakeFrom::Wav:
        return "wav";
    case MakeFrom::Other:
        return "other";
    case MakeFrom::Nothing:
        break;
    }
    return "";
}

} // namespace vornfilm::host
