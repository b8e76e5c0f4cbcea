// What a file that is not a playable film is, when it can be told: a picture,
// a sound or a video opened by mistake (by the bytes it starts with), or a
// film cut short (a chunk that runs past the end of the file).
#pragma once

#include <cstdint>
#include <string>

namespace vornfilm::host {

enum class MakeFrom { Nothing, Gif, Png, Wav, Other };

struct FileKind {
    std::string kind;                      // "a GIF picture", "a WebM or Matroska video"; empty when not told
    MakeFrom makeFrom = MakeFrom::Nothing; // what `vornfilm make` can take of it
};

// Another kind of file, from its first bytes.
FileKind IdentifyFile(const uint8_t *data, uint32_t size);

// "the film is cut short: ..." for a file whose chunks begin as a film's and
// run past its end, or empty.
std::string CutShortReason(const uint8_t *data, uint32_t size);

const char *MakeFromName(MakeFrom from);

// For a refused file: what it is and, for a picture or a sound, the command
// that makes a film of it ("a GIF picture, not a film; make a film of it
// with: vornfilm make -o hat.film --gif hat.gif"); or the film cut short; or
// `refusal`, the reason the film was refused, when neither tells more.
std::string NotAFilmReason(const uint8_t *data, uint32_t size, const std::string &path,
                           const std::string &refusal);

} // namespace vornfilm::host
