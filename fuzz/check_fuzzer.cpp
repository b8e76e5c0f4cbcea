// Fuzz target: the film checker (vornfilm::CheckFilm) beside the library.
//
// Checks: the checker's verdict agrees with support/film_model.hpp (a film
// that breaks a requirement is not loadable, and says why) and with the
// library itself (a film that loads frames is loadable; one the checker
// refuses loads none); its chunk list is the walk of support/chunk_model.hpp.
#include <cstdint>
#include <cstring>

#include <vornfilm/film_check.hpp>
#include <vornfilm/vornfilm.h>

#include "support/audio.hpp"
#include "support/exact_copy.hpp"
#include "support/film_model.hpp"
#include "support/fuzz_check.hpp"

using namespace vornfilm::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    UseNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    const ExactCopy file({data, size});
    const FilmModel model = ModelFilm(file.span());
    const vornfilm::FilmCheck check = vornfilm::CheckFilm(file.data(), file.size32());

    FUZZ_CHECK(check.loadable == check.reason.empty(), "loadable %d with reason \"%s\"", check.loadable,
               check.reason.c_str());
    if (!model.broken.empty())
        FUZZ_CHECK(!check.loadable, "a film with %s is called loadable", model.broken.c_str());
    if (model.broken.empty() && model.mayRefuse.empty())
        FUZZ_CHECK(check.loadable, "a film that meets every requirement is refused: %s",
                   check.reason.c_str());
    FUZZ_CHECK(check.chunks.size() == model.walk.chunks.size(), "%zu chunks listed, the walk finds %zu",
               check.chunks.size(), model.walk.chunks.size());
    for (size_t i = 0; i < check.chunks.size(); ++i) {
        const ModelChunk &want = model.walk.chunks[i];
        const vornfilm::ChunkInfo &got = check.chunks[i];
        FUZZ_CHECK(got.offset == want.headerOffset && got.dataSize == want.dataSize && got.tag.size() == 4 &&
                       std::memcmp(got.tag.data(), file.data() + want.headerOffset, 4) == 0,
                   "chunk %zu listed as %s at %u size %u, the walk says %u size %u", i, got.tag.c_str(),
                   got.offset, got.dataSize, want.headerOffset, want.dataSize);
    }

    VornFilm film;
    VornFilm_Init(&film);
    VornFilm_Create2(&film, file.data(), file.size32());
    if (film.frameCount > 0)
        FUZZ_CHECK(check.loadable, "the library loads %d frames of a film the checker refuses: %s",
                   film.frameCount, check.reason.c_str());
    if (check.loadable && model.bitmapBytes <= (64u << 20))
        FUZZ_CHECK(static_cast<size_t>(film.frameCount) == model.frames.size(),
                   "a loadable film of %zu frames loads %d", model.frames.size(), film.frameCount);
    VornFilm_Discard(&film);
    if (film.body != nullptr) GlobalFree(film.body);
    return 0;
}
