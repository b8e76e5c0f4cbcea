// Products of coordinates and extents divided by an extent, exactly: the
// products need more than 64 bits at the ends of their ranges. Divided in
// 32 or 64 bits where the dividend fits (every draw of a sane size), else in
// 128 bits: the compiler's own where it has them, on 32-bit targets two
// 64-bit halves.
#pragma once

#include <cstdint>

namespace vornfilm::gdi {

// a * b + add over c (c != 0, the quotient within 64 bits), the dividend on
// 128 bits kept as a sign and a magnitude in two halves.
struct WideQuotient {
    uint64_t magnitude; // of the quotient truncated toward zero
    bool negative;      // the exact quotient is below zero
    bool inexact;       // a remainder was left
    int64_t Truncated() const {
        return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    }
    int64_t Floor() const { return negative && inexact ? Truncated() - 1 : Truncated(); }
};

inline uint64_t Magnitude64(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline WideQuotient DivideWide(int64_t a, int64_t b, int64_t add, int64_t c) {
    // |a| * |b| from 32-bit halves.
    const uint64_t x = Magnitude64(a), y = Magnitude64(b);
    const uint64_t x0 = x & 0xFFFFFFFFu, x1 = x >> 32, y0 = y & 0xFFFFFFFFu, y1 = y >> 32;
    const uint64_t low = x0 * y0;
    const uint64_t middle1 = x1 * y0 + (low >> 32);
    const uint64_t middle2 = x0 * y1 + (middle1 & 0xFFFFFFFFu);
    uint64_t hi = x1 * y1 + (middle1 >> 32) + (middle2 >> 32);
    uint64_t lo = (middle2 << 32) | (low & 0xFFFFFFFFu);
    const bool productNegative = (a < 0) != (b < 0);
    // Plus add: the dividend's sign and magnitude.
    const uint64_t addMagnitude = Magnitude64(add);
    bool negative = productNegative;
    if ((hi | lo) == 0) {
        negative = add < 0;
        lo = addMagnitude;
    } else if (add == 0 || (add < 0) == productNegative) {
        const uint64_t sum = lo + addMagnitude;
        hi += sum < lo ? 1 : 0;
        lo = sum;
    } else if (hi != 0 || lo >= addMagnitude) {
        hi -= lo < addMagnitude ? 1 : 0;
        lo -= addMagnitude;
    } else {
        lo = addMagnitude - lo;
        negative = !productNegative;
    }
    // The magnitude over |c|, a bit at a time.
    const uint64_t d = Magnitude64(c);
    uint64_t quotient = 0, remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1u);
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    const bool zero = (hi | lo) == 0;
    return {quotient, !zero && negative != (c < 0), remainder != 0};
}

inline bool Fits32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// n / c truncated toward zero, and rounded down, in 32 bits where both fit:
// 32-bit x86 divides 64-bit values in software, several times slower.
inline int64_t DivideTruncated(int64_t n, int64_t c) {
    if (Fits32(n) && Fits32(c) && !(n == INT32_MIN && c == -1))
        return static_cast<int32_t>(n) / static_cast<int32_t>(c);
    return n / c;
}
inline int64_t DivideFloor(int64_t n, int64_t c) {
    if (Fits32(n) && Fits32(c) && !(n == INT32_MIN && c == -1)) {
        const auto n32 = static_cast<int32_t>(n), c32 = static_cast<int32_t>(c);
        const int32_t q = n32 / c32;
        return (n32 % c32 != 0 && ((n32 < 0) != (c32 < 0))) ? q - 1 : q;
    }
    const int64_t q = n / c;
    return (n % c != 0 && ((n < 0) != (c < 0))) ? q - 1 : q;
}

// a * b / c, truncated toward zero.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return DivideTruncated(product, c);
#if defined(__SIZEOF_INT128__)
    __extension__ typedef __int128 Wide;
    return static_cast<int64_t>(static_cast<Wide>(a) * b / c);
#else
    return DivideWide(a, b, 0, c).Truncated();
#endif
}

// floor((a * b + add) / c).
inline int64_t FloorMulDiv(int64_t a, int64_t b, int64_t add, int64_t c) {
    int64_t product = 0, n = 0;
    if (!__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, add, &n))
        return DivideFloor(n, c);
#if defined(__SIZEOF_INT128__)
    __extension__ typedef __int128 Wide;
    const Wide wide = static_cast<Wide>(a) * b + add;
    const Wide q = wide / c;
    return static_cast<int64_t>((wide % c != 0 && ((wide < 0) != (c < 0))) ? q - 1 : q);
#else
    return DivideWide(a, b, add, c).Floor();
#endif
}

} // namespace vornfilm::gdi
