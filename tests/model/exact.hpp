// Exact arithmetic for the model of the object: whole numbers of up to 640
// bits and binary fractions (a whole number times a power of two), with the
// one rounding to a 32-bit float that the object's documented results take.
// Plain 32- and 64-bit integer operations only, so that every CPU the tests
// run on (x86-64, i386, arm64, armhf, MinGW) gives the same answers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace rondel::model::exact {

/// A whole number 0 … 2^640 - 1; a result past that aborts (no value the model forms comes near).
struct Whole {
    static constexpr int kLimbs = 20;
    std::uint32_t limb[kLimbs] = {};  ///< least significant first
    int size = 0;                     ///< limbs in use: limb[size - 1] != 0, or size 0 for zero

    Whole() = default;
    explicit Whole(std::uint64_t v)
    {
        limb[0] = static_cast<std::uint32_t>(v);
        limb[1] = static_cast<std::uint32_t>(v >> 32);
        size = limb[1] ? 2 : limb[0] ? 1 : 0;
    }

    bool zero() const { return size == 0; }

    /// Number of significant bits (0 for zero).
    int bits() const
    {
        if (!size)
            return 0;
        int b = 32 * (size - 1);
        for (std::uint32_t top = limb[size - 1]; top; top >>= 1)
            ++b;
        return b;
    }

    /// Bit i (0 for the least significant).
    bool bit(int i) const { return i >= 0 && i < 32 * size && ((limb[i / 32] >> (i % 32)) & 1u); }

    /// Whether any bit below bit i is set.
    bool any_below(int i) const
    {
        if (i <= 0)
            return false;
        const int whole = i / 32 < size ? i / 32 : size;
        for (int l = 0; l < whole; ++l)
            if (limb[l])
                return true;
        return i / 32 < size && (limb[i / 32] & ((1u << (i % 32)) - 1u)) != 0;
    }

    /// The low 64 bits.
    std::uint64_t low() const { return limb[0] | static_cast<std::uint64_t>(limb[1]) << 32; }

    void trim()
    {
        while (size && !limb[size - 1])
            --size;
    }
};

[[noreturn]] inline void overflow() { std::abort(); }

inline Whole shifted_left(const Whole& a, int k)
{
    if (a.zero() || k == 0)
        return a;
    const int limbs = k / 32, bits = k % 32;
    if (a.bits() + k > 32 * Whole::kLimbs)
        overflow();
    Whole r;
    for (int i = a.size - 1; i >= 0; --i) {
        const std::uint64_t v = static_cast<std::uint64_t>(a.limb[i]) << bits;
        if (i + limbs + 1 < Whole::kLimbs)
            r.limb[i + limbs + 1] |= static_cast<std::uint32_t>(v >> 32);
        r.limb[i + limbs] |= static_cast<std::uint32_t>(v);
    }
    r.size = a.size + limbs + 1 < Whole::kLimbs ? a.size + limbs + 1 : Whole::kLimbs;
    r.trim();
    return r;
}

inline Whole shifted_right(const Whole& a, int k)
{
    const int limbs = k / 32, bits = k % 32;
    Whole r;
    for (int i = limbs; i < a.size; ++i) {
        std::uint64_t v = a.limb[i] >> bits;
        if (bits && i + 1 < a.size)
            v |= static_cast<std::uint64_t>(a.limb[i + 1]) << (32 - bits);
        r.limb[i - limbs] = static_cast<std::uint32_t>(v);
    }
    r.size = a.size > limbs ? a.size - limbs : 0;
    r.trim();
    return r;
}

inline int compare(const Whole& a, const Whole& b)
{
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

inline Whole operator+(const Whole& a, const Whole& b)
{
    Whole r;
    const int n = a.size > b.size ? a.size : b.size;
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        carry += static_cast<std::uint64_t>(a.limb[i]) + b.limb[i];
        r.limb[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    r.size = n;
    if (carry) {
        if (n == Whole::kLimbs)
            overflow();
        r.limb[n] = 1;
        r.size = n + 1;
    }
    return r;
}

/// a - b, for a >= b.
inline Whole operator-(const Whole& a, const Whole& b)
{
    Whole r;
    std::int64_t borrow = 0;
    for (int i = 0; i < a.size; ++i) {
        std::int64_t v = static_cast<std::int64_t>(a.limb[i]) - b.limb[i] - borrow;
        borrow = v < 0;
        if (v < 0)
            v += std::int64_t{1} << 32;
        r.limb[i] = static_cast<std::uint32_t>(v);
    }
    r.size = a.size;
    r.trim();
    return r;
}

inline Whole operator*(const Whole& a, const Whole& b)
{
    if (a.zero() || b.zero())
        return Whole{};
    if (a.size + b.size > Whole::kLimbs)
        overflow();
    Whole r;
    for (int i = 0; i < a.size; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < b.size; ++j) {
            carry += static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + r.limb[i + j];
            r.limb[i + j] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        r.limb[i + b.size] = static_cast<std::uint32_t>(carry);
    }
    r.size = a.size + b.size;
    r.trim();
    return r;
}

/// a / d, rounded down, and the remainder; d > 0.
inline Whole divided(const Whole& a, std::uint32_t d, std::uint32_t& remainder)
{
    Whole q;
    std::uint64_t rem = 0;
    for (int i = a.size - 1; i >= 0; --i) {
        rem = rem << 32 | a.limb[i];
        q.limb[i] = static_cast<std::uint32_t>(rem / d);
        rem %= d;
    }
    q.size = a.size;
    q.trim();
    remainder = static_cast<std::uint32_t>(rem);
    return q;
}

/// The square root of a, rounded down, one bit at a time.
inline Whole root(const Whole& a)
{
    Whole r;
    for (int b = a.bits() / 2; b >= 0; --b) {
        const Whole t = r + shifted_left(Whole(1), b);
        if (compare(t * t, a) <= 0)
            r = t;
    }
    return r;
}

/// ±m · 2^e, exactly.
struct Binary {
    bool negative = false;
    Whole m;
    int e = 0;

    Binary() = default;
    Binary(bool neg, const Whole& mag, int exp) : negative(neg && !mag.zero()), m(mag), e(exp) {}

    /// A finite float or double, exactly.
    static Binary of(double x)
    {
        if (x == 0)
            return Binary{};
        int e2 = 0;
        const double fr = std::frexp(std::fabs(x), &e2);  // exact: x = fr · 2^e2, 0.5 <= fr < 1
        return Binary(x < 0, Whole(static_cast<std::uint64_t>(std::ldexp(fr, 53))), e2 - 53);
    }
    static Binary whole(std::int64_t v)
    {
        return Binary(v < 0, Whole(static_cast<std::uint64_t>(v < 0 ? -v : v)), 0);
    }
};

inline Binary operator*(const Binary& a, const Binary& b) { return Binary(a.negative != b.negative, a.m * b.m, a.e + b.e); }

inline Binary operator-(const Binary& a) { return Binary(!a.negative, a.m, a.e); }

inline Binary operator+(const Binary& a, const Binary& b)
{
    if (a.m.zero())
        return b;
    if (b.m.zero())
        return a;
    const int e = a.e < b.e ? a.e : b.e;
    const Whole x = shifted_left(a.m, a.e - e), y = shifted_left(b.m, b.e - e);
    if (a.negative == b.negative)
        return Binary(a.negative, x + y, e);
    const int c = compare(x, y);
    return c >= 0 ? Binary(a.negative, x - y, e) : Binary(b.negative, y - x, e);
}

inline Binary operator-(const Binary& a, const Binary& b) { return a + -b; }

/// Sign of a - b.
inline int compare(const Binary& a, const Binary& b)
{
    const Binary d = a - b;
    return d.m.zero() ? 0 : d.negative ? -1 : 1;
}

/// The float nearest to (q + f) · 2^e, ties to even, where 0 <= f < 1 and
/// `sticky` says whether f > 0 (f never being exactly 1/2 with q's bits);
/// q must have at least 26 bits unless sticky is false. Past the float range: infinity.
inline float rounded(const Whole& q, bool sticky, int e, bool negative)
{
    if (q.zero() && !sticky)
        return negative ? -0.0f : 0.0f;
    const int top = q.bits() - 1 + e;  // 2^top <= value < 2^(top + 1)
    if (top > 127)
        return negative ? -HUGE_VALF : HUGE_VALF;
    const int lsb = top - 23 > -149 ? top - 23 : -149;  // the float's last place
    const int s = lsb - e;                              // bits of q below it
    std::uint64_t mant = s <= 0 ? q.low() : s >= 32 * Whole::kLimbs ? 0 : shifted_right(q, s).low();
    if (s > 0) {
        const bool half = q.bit(s - 1), below = q.any_below(s - 1) || sticky;
        if (half && (below || (mant & 1u)))
            ++mant;
    }
    const float v = std::ldexp(static_cast<float>(mant), s <= 0 ? e : lsb);  // mant <= 2^24: exact
    return negative ? -v : v;
}

/// The float nearest to x / d (d > 0), ties to even.
inline float to_float(const Binary& x, std::uint32_t d = 1)
{
    if (x.m.zero())
        return 0.0f;
    int dbits = 0;
    for (std::uint32_t v = d; v; v >>= 1)
        ++dbits;
    const int k = 27 + dbits - x.m.bits() > 0 ? 27 + dbits - x.m.bits() : 0;
    std::uint32_t rem = 0;
    const Whole q = divided(shifted_left(x.m, k), d, rem);
    return rounded(q, rem != 0, x.e - k, x.negative);
}

/// The float nearest to the square root of x (x >= 0), ties to even.
inline float root_to_float(const Binary& x)
{
    if (x.m.zero() || x.negative)
        return 0.0f;
    int k = 54 - x.m.bits() > 0 ? 54 - x.m.bits() : 0;
    if ((x.e - k) % 2 != 0)
        ++k;
    const Whole y = shifted_left(x.m, k);
    const Whole r = root(y);
    return rounded(r, compare(r * r, y) != 0, (x.e - k) / 2, false);
}

/// x / d rounded down, for x >= 0, d > 0; `cap` if it is larger.
inline std::int64_t floor_div(const Binary& x, std::uint32_t d, std::int64_t cap)
{
    if (x.m.zero() || x.negative)
        return 0;
    std::uint32_t rem = 0;
    Whole q = divided(x.m, d, rem);  // floor(floor(m / d) · 2^e) = floor(m · 2^e / d)
    if (x.e >= 0) {
        if (q.bits() + x.e > 62)
            return cap;
        q = shifted_left(q, x.e);
    } else {
        q = shifted_right(q, -x.e);
    }
    if (q.bits() > 62)
        return cap;
    const auto v = static_cast<std::int64_t>(q.low());
    return v < cap ? v : cap;
}

}  // namespace rondel::model::exact
