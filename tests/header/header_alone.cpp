#include <vornfilm/vornfilm.h>

#include <type_traits>

static_assert(std::is_standard_layout_v<VornFilm>);
static_assert(std::is_trivially_copyable_v<VornFilm>);

extern "C" int header_cxx_count(void) {
    auto *find = &Chunk_Find;
    auto *lib = &VornSoundLib_Create;
    return (find != nullptr) + (lib != nullptr);
}
