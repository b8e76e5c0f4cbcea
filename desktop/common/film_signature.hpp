// Whether the first bytes of a file are a film's, by the rule of the films'
// MIME type: "RATE" with "PALE" at byte 16 or 20 (after a "RATE" chunk of 16
// or 20 bytes), or "PALE" with a depth code (0, 2, 3, 4 or 5) at byte 20. For frameworks that ask a plugin
// whether it reads a file before it is opened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornfilm::desktop {

// Bytes the rule looks at; fewer are never a film.
inline constexpr size_t kSignatureBytes = 24;

bool LooksLikeFilm(const uint8_t *head, size_t size);

} // namespace vornfilm::desktop
