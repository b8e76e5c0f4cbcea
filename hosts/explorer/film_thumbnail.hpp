// Frame 0 of a film as a thumbnail bitmap, decoded and drawn by vornfilm.dll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace vornfilm::explorer {

// Films larger than this get no thumbnail: the shell reads the whole file
// into this process, which has 2 GB of addresses at most.
inline constexpr uint32_t maxFilmBytes = 256u << 20;
// Frame 0 at display size, scaled down by area so that its longer side is
// at most `side` pixels (never enlarged): a 32-bit top-down DIB section,
// opaque. S_OK with *bitmap set; E_FAIL for data that is not a film with a
// frame or whose frame breaks the hosts' rules (its side or its pixels), E_OUTOFMEMORY when memory or GDI
// objects run out.
HRESULT MakeFilmThumbnail(std::span<const uint8_t> film, UINT side, HBITMAP *bitmap);

} // namespace vornfilm::explorer
