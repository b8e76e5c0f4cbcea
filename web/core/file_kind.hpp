// What a file that is not a playable film is, when it can be told: a picture,
// a sound or a video opened by mistake (by the bytes it starts with), or a
// film cut short (a chunk that runs past the end of the file).
#pragma once

#include <cstdint>
#include <string>

namespace vornweb {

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

} // namespace vornweb
