// The exact products-over-extents of the drawing geometry: the 64-bit path,
// and the path of two 64-bit halves that 32-bit targets take, against the
// compiler's 128-bit arithmetic, at the ends of the ranges and at random.
#include "platform/posix/gdi_wide_math.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vornfilm::gdi::DivideWide;
using vornfilm::gdi::FloorMulDiv;
using vornfilm::gdi::MulDiv;

#if defined(__SIZEOF_INT128__)
// __extension__ keeps pedantic builds from warning about a type outside ISO C++.
__extension__ typedef __int128 Wide;

// Widening a before the multiplication makes the whole expression 128-bit, so neither the product
// nor the sum can overflow. C++ division then rounds toward zero. The caller must ensure that c is
// not zero and that the quotient fits 64 bits.
int64_t WideTruncated(int64_t a, int64_t b, int64_t add, int64_t c) {
    return static_cast<int64_t>((static_cast<Wide>(a) * b + add) / c);
}

// Division rounds toward zero, so the quotient is one too high when it is inexact and negative.
// For n = 7 and c = -2, q is -3 with remainder 1 and the signs differ, giving -4. An exact
// quotient is left alone.
int64_t WideFloor(int64_t a, int64_t b, int64_t add, int64_t c) {
    const Wide n = static_cast<Wide>(a) * b + add;
    const Wide q = n / c;
    return static_cast<int64_t>((n % c != 0 && ((n < 0) != (c < 0))) ? q - 1 : q);
}

// Coordinates, extents and their doubles as the geometry passes them, up to 2^34.
const int64_t kEnds[] = {0,
                         1,
                         -1,
                         2,
                         -2,
                         3,
                         7,
                         -7,
                         INT32_MAX,
                         INT32_MIN,
                         int64_t{INT32_MAX} + 1,
                         int64_t{INT32_MIN} - 1,
                         int64_t{1} << 32,
                         -(int64_t{1} << 32),
                         (int64_t{1} << 33) - 1,
                         -(int64_t{1} << 33) + 1,
                         (int64_t{1} << 34) - 2,
                         -(int64_t{1} << 34) + 2,
                         640,
                         -639,
                         4294967294};

TEST(GdiWideMath, EveryPathAgreesWithWideArithmetic) {
    std::vector<int64_t> values(std::begin(kEnds), std::end(kEnds));
    // The fixed seed yields the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(18);
    for (int i = 0; i < 60; ++i) {
        const int shift = static_cast<int>(random() % 35);
        // Keeps the top shift + 1 bits, from 1 to 35, so small magnitudes turn up as often as
        // large ones. Unshifted values would nearly all be huge.
        const auto v = static_cast<int64_t>(random() >> (63 - shift));
        values.push_back(random() % 2 ? v : -v);
    }
    int wideCases = 0;
    for (const int64_t a : values)
        for (const int64_t b : values)
            for (const int64_t add : {int64_t{0}, int64_t{-1}, int64_t{1}, -(int64_t{1} << 34), a})
                for (const int64_t c : values) {
                    // Zero is among the values, and the same list supplies the divisors.
                    if (c == 0) continue;
                    // The quotient must fit 64 bits, as it does for every call the geometry makes.
                    const Wide n = static_cast<Wide>(a) * b + add;
                    // The lower bound stops one short of INT64_MIN because the floor may lie one
                    // below the truncated quotient.
                    if (n / c > INT64_MAX || n / c < INT64_MIN + 1) continue;
                    const bool wide = n > INT64_MAX || n < INT64_MIN;
                    wideCases += wide;
                    // Called for narrow numerators too, so the halves are also checked where 64
                    // bits would do.
                    const auto halves = DivideWide(a, b, add, c);
                    ASSERT_EQ(halves.Truncated(), WideTruncated(a, b, add, c))
                        << a << " " << b << " " << add << " " << c;
                    ASSERT_EQ(halves.Floor(), WideFloor(a, b, add, c))
                        << a << " " << b << " " << add << " " << c;
                    ASSERT_EQ(FloorMulDiv(a, b, add, c), WideFloor(a, b, add, c))
                        << a << " " << b << " " << add << " " << c;
                    // MulDiv takes no addend, so it is comparable only here.
                    if (add == 0) {
                        ASSERT_EQ(MulDiv(a, b, c), WideTruncated(a, b, 0, c)) << a << " " << b << " " << c;
                    }
                }
    // Both the 64-bit path and the wide one were reached.
    EXPECT_GT(wideCases, 1000);
}
#endif

// Stands outside the 128-bit guard, so compilers without that type still check the halves, against
// literal results.
TEST(GdiWideMath, HalvesAtTheEndsOfTheirRange) {
    struct Case {
        int64_t a, b, add, c, truncated, floor;
    };
    // In the second row the numerator is -2^68 - 1, beyond 64 bits. Divided by 2^34 it lies just
    // below -2^34, so truncation gives -2^34 and the floor one less.
    const Case cases[] = {
        {int64_t{1} << 34, int64_t{1} << 34, 0, int64_t{1} << 34, int64_t{1} << 34, int64_t{1} << 34},
        {-(int64_t{1} << 34), int64_t{1} << 34, -1, int64_t{1} << 34, -(int64_t{1} << 34),
         -(int64_t{1} << 34) - 1},
        {INT32_MAX, INT32_MAX, 0, 3, 1537228671377473536, 1537228671377473536},
        {INT32_MIN, INT32_MAX, 1, -2, 2305843008139952127, 2305843008139952127},
        {1, 1, -2, 4, 0, -1},
        {0, 5, 7, -2, -3, -4},
        {3, -2, 6, 5, 0, 0},
    };
    for (const Case &c : cases) {
        const auto q = DivideWide(c.a, c.b, c.add, c.c);
        EXPECT_EQ(q.Truncated(), c.truncated) << c.a << " " << c.b << " " << c.add << " " << c.c;
        EXPECT_EQ(q.Floor(), c.floor) << c.a << " " << c.b << " " << c.add << " " << c.c;
        EXPECT_EQ(FloorMulDiv(c.a, c.b, c.add, c.c), c.floor);
    }
}

} // namespace
