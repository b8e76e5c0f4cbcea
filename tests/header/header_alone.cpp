#include <vornfilm/vornfilm.h>

#include <type_traits>

// The records are plain C structures to C++ as well.
static_assert(std::is_standard_layout_v<VornFilm>);
static_assert(std::is_trivially_copyable_v<VornFilm>);
static_assert(std::is_same_v<decltype(&VornFilm_GetDIB), VornDIB *(VORNFILM_CALL *)(VornFilm *, int32_t)>);
static_assert(std::is_same_v<decltype(&VornSoundLib_Create),
                             int32_t(VORNFILM_CALL *)(VornSoundLib *, const void *, uint32_t)>);
