// Behaviour at the edges the object promises, each checked against a value
// worked out here, independently of the code under test: the one-sample
// ramp, the longest ramp the README states, the CPU check that picks the
// AVX2 path, and the single rounding of 1 - p·q on and next to halfway
// points between floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls.hpp"
#include "cpu_features.hpp"
#include "path_runs.hpp"
#include "exact_line.hpp"
#include "gain_law.hpp"
#include "rondel.hpp"
#include "simd.hpp"

using namespace rondel;

namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// One object, its blocks run by one path's kernel with constant input 1, so
// that each output sample is that output's gain.
struct Object : Rondel {
    const test::BlockRoutines<float>* routines;

    Object(const test::Path& p, float n, float rate) : routines(p.routines) { init(n, rate); }

    std::vector<std::vector<float>> block(int len) { return test::gains_block(*routines, n_out, len, ramp); }
};

using test::on_every_path;

// ------------------------------------------------------- one-sample ramps

// A ramp time that comes to one sample is a ramp of one step and the snap,
// not a jump: half way on the first sample, the target on the second.
TEST(OneSampleRamp, LengthsAtTheBoundary)
{
    struct Time {
        std::int32_t rate;
        float ms;
        std::int32_t samples;
    };
    const Time times[] = {
        {8000, 0.125f, 1}, {16000, 0.0625f, 1}, {32000, 0.03125f, 1}, {8000, 0.25f, 2},
        {8000, 0.12499999f, 0}, {8000, 0.0625f, 0},
    };
    for (const Time& t : times)
        EXPECT_EQ(ramp_length(t.rate, t.ms), t.samples) << "line " << t.ms << " at " << t.rate << " Hz";
    struct Left {
        std::int32_t count, from, to, samples;
    };
    const Left left[] = {
        {2, 16000, 8000, 1}, {3, 96000, 48000, 1}, {1, 96000, 48000, 0}, {1, 44100, 88200, 2}, {1, 8000, 8000, 1},
    };
    for (const Left& l : left)
        EXPECT_EQ(rescaled_ramp(l.count, l.from, l.to), l.samples)
            << l.count << " samples left at " << l.from << " Hz, counted at " << l.to << " Hz";
}

TEST(OneSampleRamp, MovesHalfWayThenLands)
{
    on_every_path([](const test::Path& p) {
        // `line 0.125` at 8 kHz, then a move from loudspeaker 1 to loudspeaker 2 of four.
        Object x(p, 4, 8000);
        x.line(0.125);
        x.val(0.25);
        auto out = x.block(4);
        EXPECT_EQ(out[0], (std::vector<float>{test::exact_line(1, 0, 1, 1), 0, 0, 0}));
        EXPECT_EQ(out[1], (std::vector<float>{test::exact_line(0, 1, 1, 1), 1, 1, 1}));

        // A 15-sample ramp at 16 kHz, 13 samples in when the rate halves: its
        // two samples left become one, half way from the gains reached.
        Object y(p, 4, 16000);
        y.line(0.9375);
        y.val(0.25);
        y.block(13);
        y.rate(8000);
        out = y.block(3);
        EXPECT_EQ(out[0], (std::vector<float>{test::exact_line(0.1875f, 0, 1, 1), 0, 0}));
        EXPECT_EQ(out[1], (std::vector<float>{test::exact_line(0.8125f, 1, 1, 1), 1, 1}));
    });
}

// ------------------------------------------------------- the longest ramp

// The README's longest ramp, as a number: a ramp time past it is cut to it,
// and such a ramp runs on its line to its last sample.
constexpr std::int32_t kDocumentedLongestRamp = 2147483646;

TEST(LongestRamp, IsTheOneTheReadmeStates)
{
    std::ifstream readme(RONDEL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << RONDEL_SOURCE_DIR "/README.md";
    std::stringstream text;
    text << readme.rdbuf();
    std::string words, word;  // the text with its line breaks and indents as single spaces
    while (text >> word)
        words += word + " ";
    EXPECT_NE(words.find("the longest ramp the object can count (2147483646 samples)"), std::string::npos)
        << "the README no longer states the longest ramp as this test knows it";
}

TEST(LongestRamp, LongerTimesAreCutToIt)
{
    struct Samples {
        double samples;
        std::int32_t counted;
    };
    const Samples samples[] = {
        {2147483645.0, 2147483645}, {2147483645.9, 2147483645}, {2147483646.0, 2147483646},
        {2147483647.0, 2147483646}, {2147483648.0, 2147483646}, {1e300, 2147483646}, {HUGE_VAL, 2147483646},
    };
    for (const Samples& s : samples)
        EXPECT_EQ(bounded_samples(s.samples), s.counted) << std::fixed << s.samples << " samples";
    // About 13.5 hours at 44.1 kHz: 13.5 h fits, 13.53 h (48700 s) is cut.
    EXPECT_EQ(ramp_length(44100, 48600000.0f), 2143260000);
    EXPECT_EQ(ramp_length(44100, 48700000.0f), kDocumentedLongestRamp);
    EXPECT_EQ(ramp_length(44100, 1e12f), kDocumentedLongestRamp);
    EXPECT_EQ(rescaled_ramp(kDocumentedLongestRamp, 8000, 192000), kDocumentedLongestRamp);
}

TEST(LongestRamp, RunsOnItsLineToTheSnap)
{
    on_every_path([](const test::Path& p) {
        Object x(p, 4, 44100);
        x.line(1e12);
        x.val(0.25);  // loudspeaker 1 to loudspeaker 2
        ASSERT_EQ(x.ramp.length, kDocumentedLongestRamp);
        x.ramp.count = 6;  // as if all but its last 6 samples had run
        const auto out = x.block(8);
        const std::int64_t R = kDocumentedLongestRamp;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(bits(out[0][i]), bits(test::exact_line(1, 0, R - 5 + i, R))) << "sample " << R - 5 + i;
            EXPECT_EQ(bits(out[1][i]), bits(test::exact_line(0, 1, R - 5 + i, R))) << "sample " << R - 5 + i;
        }
        EXPECT_EQ(out[0][6], 0.0f);
        EXPECT_EQ(out[1][6], 1.0f);
    });
}

// ------------------------------------------------------- the AVX2 check

#if defined(__i386__) || defined(__x86_64__)
TEST(CpuCheck, FindsAvx2WhereTheCpuHasIt)
{
    const bool avx2 = test::cpu_runs_avx2();
    std::cout << "this CPU runs AVX2: " << (avx2 ? "yes" : "no") << "\n";
    EXPECT_EQ(cpu_has_avx2(), avx2);
    const char* widest = avx2 ? "avx2" : "sse2";
    EXPECT_STREQ(simd_name(x86_path(nullptr)), widest);
    EXPECT_STREQ(simd_name(x86_path("")), widest);
    EXPECT_STREQ(simd_name(x86_path("sse2")), "sse2");
    // The kernel checks run the AVX2 path wherever the CPU has it.
    bool checked = false;
    for (const test::Path& p : test::float_paths())
        checked |= p.simd == Simd::avx2;
    EXPECT_EQ(checked, avx2);
}
#endif

// ------------------------------------------------------- 1 - p·q, rounded once

// A positive normal float as S·2^e with S an odd whole number below 2^24.
struct Split {
    std::uint64_t s;
    int e;
};
Split split(float f)
{
    int e;
    const float m = std::frexp(f, &e);
    const std::uint64_t s = static_cast<std::uint64_t>(std::ldexp(m, 24));
    const int zeros = std::countr_zero(s);
    return {s >> zeros, e - 24 + zeros};
}

// 1 - p·q exactly, in whole numbers: ±N·2^-E, with N's bits below the
// float's last (`drop` of them). p and q positive normal floats whose
// product is a multiple of 2^-62 (the operands the cases below build).
struct Exact {
    bool negative;
    std::uint64_t n;
    int E, drop;
};
Exact exact(float p, float q)
{
    const Split a = split(p), b = split(q);
    const int E = -(a.e + b.e);
    if (E < 0 || E > 62)
        throw std::invalid_argument("product outside the range this helper covers");
    const std::uint64_t one = std::uint64_t{1} << E, prod = a.s * b.s;  // below 2^48
    const bool negative = prod > one;
    const std::uint64_t n = negative ? prod - one : one - prod;
    const int width = 64 - std::countl_zero(n);
    return {negative, n, E, width > 24 ? width - 24 : 0};
}

// 1 - p·q rounded to the nearest float, ties to even.
float exact_one_minus_product(float p, float q)
{
    const Exact x = exact(p, q);
    std::uint64_t m = x.n >> x.drop;
    if (x.drop > 0) {
        const std::uint64_t rest = x.n & ((std::uint64_t{1} << x.drop) - 1), half = std::uint64_t{1} << (x.drop - 1);
        if (rest > half || (rest == half && (m & 1)))
            ++m;
    }
    const float v = std::ldexp(static_cast<float>(m), x.drop - x.E);
    return x.negative ? -v : v;
}

// How far |1 - p·q| lies from the halfway point between the floats either
// side of it, negative below it: 0 on a halfway point.
double from_halfway(float p, float q)
{
    const Exact x = exact(p, q);
    if (x.drop == 0)
        throw std::invalid_argument("exact in float: no halfway point");
    const std::uint64_t rest = x.n & ((std::uint64_t{1} << x.drop) - 1);
    return std::ldexp(static_cast<double>(static_cast<std::int64_t>(rest) - (std::int64_t{1} << (x.drop - 1))), -x.E);
}

TEST(OneMinusProduct, ExactHelperAgreesWithHandValues)
{
    struct Hand {
        float p, q, want;
    };
    const Hand hand[] = {
        {0.5f, 0.5f, 0.75f},
        {0.5f, 1 - 0x1p-24f, 0.5f},                  // 0.5 + 2^-25: a tie, to the even 0.5
        {0.5f + 0x1p-24f, 1 - 0x1p-24f, 0.5f - 0x1p-25f},  // 0.5 - 2^-25 + 2^-48: the float below 0.5 is nearer
        {0x3p-25f, 0.5f, 1 - 0x1p-24f},              // 1 - 0.75·2^-24: the float below 1
        {0x1p-25f, 1.0f, 1.0f},                      // 1 - 2^-25: a tie, to the even 1
        {4.0f, 0.75f, -2.0f},
    };
    for (const Hand& h : hand)
        EXPECT_EQ(bits(exact_one_minus_product(h.p, h.q)), bits(h.want)) << std::hexfloat << h.p << " * " << h.q;
    EXPECT_EQ(from_halfway(0.5f, 1 - 0x1p-24f), 0);
    EXPECT_EQ(from_halfway(0x1p-25f, 1.0f), 0);
}

// The modular inverse of an odd number, modulo 2^64 (Newton's iteration).
std::uint64_t inverse(std::uint64_t odd)
{
    std::uint64_t x = odd;  // right to 3 bits
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

// Operands whose exact 1 - p·q lies `offset` units of 2^-E from a halfway
// point between floats, with `below` bits of the exact value under the
// float's last (so that p·q = P·Q·2^-E, E = below + 23 - binade): P odd and
// random, Q from P·Q ≡ 2^(below-1) + offset modulo 2^below. p stays in
// (0, 8] and q in (0, 1], the operands the gain law passes. Empty where no
// such pair turned up.
struct Operands {
    float p, q;
};
std::vector<Operands> near_halfway(std::mt19937& rng, int binade, int below, std::int64_t offset, int wanted)
{
    std::vector<Operands> found;
    const int E = below + 23 - binade;
    const std::uint64_t mask = below >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << below) - 1;
    const std::uint64_t residue = ((std::uint64_t{1} << (below - 1)) + static_cast<std::uint64_t>(offset)) & mask;
    for (int tries = 0; tries < 1 << 22 && static_cast<int>(found.size()) < wanted; ++tries) {
        const std::uint64_t P = (std::uint64_t{1} << 23) | (rng() & 0x7fffff) | 1;
        std::uint64_t Q = (residue * inverse(P)) & mask;
        if (below < 24)
            Q += (static_cast<std::uint64_t>(rng()) << below) & 0xffffff & ~mask;
        if (Q < (std::uint64_t{1} << 23) || Q >= (std::uint64_t{1} << 24))
            continue;
        const int lowest = std::max(21 - E, -149), highest = -24;  // q = Q·2^b <= 1, p = P·2^(-E-b) <= 8
        if (lowest > highest)
            break;
        const int b = lowest + static_cast<int>(rng() % (highest - lowest + 1));
        const float p = std::ldexp(static_cast<float>(P), -E - b), q = std::ldexp(static_cast<float>(Q), b);
        const float v = exact_one_minus_product(p, q);
        int e;
        std::frexp(std::fabs(v), &e);
        const double apart = std::ldexp(static_cast<double>(v < 0 ? offset : -offset), -E);
        if (e - 1 != binade || from_halfway(p, q) != apart)
            continue;  // the result fell into another binade, where the bits below mean another point
        found.push_back({p, q});
    }
    return found;
}

// On a halfway point the tie goes to the even float; next to one, to the
// nearer float, even where the exact value needs more bits than a double
// holds (1 - p·q rounded to double first lands on the halfway point).
TEST(OneMinusProduct, RoundsOnAndNextToHalfwayPointsOnce)
{
    struct Family {
        const char* what;
        int binade, below;
        std::vector<std::int64_t> offsets;
    };
    const Family families[] = {
        {"ties in [0.5, 1)", -1, 24, {0}},
        {"ties below 2^-8", -9, 16, {0}},
        {"ties of negative values", 1, 23, {0}},
        {"next to ties in [0.5, 1), exact in double", -1, 24, {-1, 1, -5, 5}},
        {"next to ties in [0.5, 1), past a double", -1, 32, {-1, 1, -3, 3}},
        {"next to ties in [0.5, 1), far past a double", -1, 35, {-1, 1, -2, 2}},
        {"next to ties in [0.25, 0.5)", -2, 23, {-1, 1}},
        {"next to ties of negative values", 2, 24, {-1, 1}},
    };
    std::mt19937 rng(271828);
    for (const Family& f : families)
        for (std::int64_t offset : f.offsets) {
            const auto cases = near_halfway(rng, f.binade, f.below, offset, 40);
            EXPECT_GE(cases.size(), 20u) << f.what << ", offset " << offset << ": too few cases found";
            for (const Operands& c : cases)
                ASSERT_EQ(bits(detail::one_minus_product(c.p, c.q)), bits(exact_one_minus_product(c.p, c.q)))
                    << f.what << ", offset " << offset << ": " << std::hexfloat << c.p << " * " << c.q;
        }
    // Met while injecting wrong roundings: 1 - p·q within two of a double's
    // steps of a halfway point.
    const float p = 0x1.00006ep-1f, q = 0x1.86fb58p-10f;
    EXPECT_NE(from_halfway(p, q), 0.0);
    EXPECT_LT(std::fabs(from_halfway(p, q)), 0x1p-52);
    EXPECT_EQ(bits(detail::one_minus_product(p, q)), bits(exact_one_minus_product(p, q)));
}

}  // namespace
