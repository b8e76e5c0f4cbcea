// What the page's info panel shows of a film: the figures of `vornfilm info`,
// as one JSON document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vornfilm/film_check.hpp>
#include <vornfilm/vornfilm.h>

namespace vornweb {

// `film` is the film loaded from the file (null when it was refused), `check`
// what the film checker says of the same bytes. The reason for a refusal is
// the checker's, unless the file is another kind of file ("kind" and
// "makeFrom" then say which) or a film cut short.
std::string DescribeFilm(const uint8_t *data, uint32_t size, const vornfilm::FilmCheck &check,
                         const VornFilm *film);

// The chunks of a file in file order, as far as they are whole: what the
// checker lists, for a film that loaded without it.
std::vector<vornfilm::ChunkInfo> ListChunks(const uint8_t *data, uint32_t size);

} // namespace vornweb
