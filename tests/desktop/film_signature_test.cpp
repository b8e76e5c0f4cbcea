// The first bytes by which plugins tell films from other files.
#include <gtest/gtest.h>

#include <string>

#include "film_signature.hpp"

namespace {

using vornfilm::desktop::LooksLikeFilm;

// The four bytes of a word, lowest first: 1052 becomes 1C 04 00 00. The braces make a string of
// exactly four characters, zero bytes included.
std::string Word(uint32_t value) {
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

TEST(FilmSignature, FollowsTheMimeTypesRule) {
    const std::string zeros(8, '\0'), twelve(12, '\0'), sixteen(16, '\0');
    struct Case {
        const char *name;
        std::string head;
        bool film;
    };
    // The fillers place what follows: after a tag and a length word, 8, 12 or 16 zeros put PALE at
    // byte 16, 20 or 24. In the PALE cases the depth code starts at byte 20, so the cut one ends
    // at 23 bytes, one short.
    const Case cases[] = {
        {"RATE of 16 then PALE", "RATE" + Word(16) + zeros + "PALE" + Word(44), true},
        {"RATE of 20 then PALE", "RATE" + Word(20) + twelve + "PALE", true},
        {"RATE of 16 then another chunk", "RATE" + Word(16) + zeros + "ZOLF" + Word(44), false},
        {"RATE of 24 then PALE", "RATE" + Word(24) + sixteen + "PALE", false},
        {"PALE at 12 after RATE", "RATE" + Word(12) + Word(0) + "PALE" + sixteen, false},
        {"RATE of 20, cut before PALE ends", "RATE" + Word(20) + twelve + "PAL", false},
        {"PALE with depth code 0", "PALE" + Word(1052) + twelve + Word(0), true},
        {"PALE with depth code 5", "PALE" + Word(1052) + twelve + Word(5), true},
        {"PALE with depth code 1", "PALE" + Word(1052) + twelve + Word(1), false},
        {"PALE with depth code 6", "PALE" + Word(1052) + twelve + Word(6), false},
        {"PALE, cut before the depth code", "PALE" + Word(1052) + twelve + Word(0).substr(0, 3), false},
        {"text", "RATE of exchange, PALE ale, ZOLF", false},
        {"nothing", "", false},
    };
    // The size is passed along because the heads hold zero bytes and cannot be measured as C
    // strings.
    for (const Case &c : cases)
        EXPECT_EQ(LooksLikeFilm(reinterpret_cast<const uint8_t *>(c.head.data()), c.head.size()), c.film)
            << c.name;
}

} // namespace
