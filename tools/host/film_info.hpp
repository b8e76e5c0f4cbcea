// What `vornfilm info` says about a film file, as text or as one JSON document.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vornfilm::cli {

// Describes the film file held in `file`: its chunks, frames, sizes, palette,
// sounds and soundtrack, or why the library refuses it. Any bytes at all are
// accepted; nothing outside `file` is read.
std::string FilmInfoText(std::span<const uint8_t> file, bool json);

struct FilmSummary;
// The same from figures already gathered (see film_summary.hpp). The JSON
// document always lists the soundtrack's events; the text only with `events`.
std::string FormatFilmInfo(const FilmSummary &summary, bool json, bool events = false);

} // namespace vornfilm::cli
