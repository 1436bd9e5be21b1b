// The block steered by signals, on every vector path and for both sample
// types: constant signals against the message path's settled outputs, the
// wrap of negative positions, random and bad signals against the gain law,
// and buffers shared in every way the host may share them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "controls.hpp"
#include "dispatch.hpp"
#include "object_model.hpp"
#include "steer.hpp"

using namespace rondel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// A position signal's fraction of a turn, worked out apart from the kernel:
// in double, p - floor(p) is exact for every float p with |p| >= 2^-29, and
// converting it to float is the one rounding; a negative p closer to 0 than
// that leaves 1 - |p|, which rounds to 1, which is 0.
float expected_wrap(float p)
{
    if (std::isnan(p) || std::fabs(p) >= 0x1p23f)
        return 0.0f;
    if (p < 0.0f && p > -0x1p-29f)
        return 0.0f;
    const double d = static_cast<double>(p);
    const float f = static_cast<float>(d - std::floor(d));
    return f == 1.0f ? 0.0f : f;
}

// The distance a signal sample stands for: as a `dist` message.
float expected_distance(float d) { return std::isnan(d) || d < 0.0f ? 0.0f : d > 1.0f ? 1.0f : d; }

template <typename Sample>
struct Block {
    std::vector<Sample> in, pos, dist;
};

// Runs one block through `routine` with separate buffers.
template <typename Sample>
std::vector<std::vector<Sample>> steer(test::SteerRoutine<Sample> routine, int n_out, const Block<Sample>& b)
{
    const int len = static_cast<int>(b.in.size());
    std::vector<std::vector<Sample>> out(n_out, std::vector<Sample>(len, Sample(-7)));
    Sample* ptrs[kMaxOutputs] = {};
    for (int k = 0; k < n_out; ++k)
        ptrs[k] = out[k].data();
    routine(b.in.data(), b.pos.data(), b.dist.data(), ptrs, len);
    return out;
}

// Input samples for a block: ordinary values, signs, zeros and extremes.
template <typename Sample>
std::vector<Sample> input(int len)
{
    std::vector<Sample> in(len);
    for (int i = 0; i < len; ++i)
        in[i] = static_cast<Sample>(static_cast<float>((i * 7919) % 2001) / 1000.0f - 1.0f);
    return in;
}

// The positions and distances of the table tests: the position as the host
// hands it and the float the message path is sent for it.
struct Position {
    double signal;
    float val;
};
const Position kPositions[] = {
    {0.0, 0.0f},
    {-0.0, 0.0f},
    {0.25, 0.25f},
    {0.1f, 0.1f},
    {0.999999f, 0.999999f},
    {1.75, 0.75f},
    {12.5, 0.5f},
    {8388607.5, 0.5f},
    {0x1p23, 0.0f},
    {1e30, 0.0f},
    {0x1p-149, 0x1p-149f},  // subnormal
    {0x1p-126, 0x1p-126f},
    {-0.25, 0.75f},
    {-0.75, 0.25f},
    {-1.5, 0.5f},
    {-3.0, 0.0f},
    {-0.1f, 0.9f},  // 1 - 0.1f = 0.89999999850988…, nearest float 0.9f
    {-1e-10, 0.0f},  // 1 - 1e-10 rounds to 1, which is 0
    {-0x1p-24, 0x1.fffffep-1f},                // exact
    {-0x1p-25, 0.0f},                          // halfway: to even, 1
    {-0x1.000002p-25, 0x1.fffffep-1f},         // past halfway
    {-0x1p-149, 0.0f},
    {-8388607.5, 0.5f},
    {-0x1p23, 0.0f},
    {-1e30, 0.0f},
    {kInf, 0.0f},
    {-kInf, 0.0f},
    {kNaN, 0.0f},
};
const double kDistances[] = {1.0, 0.0, -0.0, 0.5, 0.3f, 0x1p-149, 0x1p-24, 0.99999994f, 1.5, 1e30,
                             -0.5, -1e30, kInf, -kInf, kNaN};

TEST(Steer, WrapRule)
{
    for (const Position& c : kPositions) {
        const float p = message_float(c.signal);
        EXPECT_EQ(bits(wrap_position(p) + 0.0f), bits(c.val)) << "position " << c.signal;
        EXPECT_EQ(bits(expected_wrap(p)), bits(c.val)) << "position " << c.signal;
    }
}

// Constant signals give, at every sample, the outputs of the message path
// settled at the same position and distance, bit for bit.
template <typename Sample>
void check_constant_signals()
{
    const int len = 67;  // vector steps and a tail
    for (const auto& path : test::paths<Sample>())
        for (int n = 2; n <= kMaxOutputs; ++n)
            for (const Position& p : kPositions)
                for (double d : kDistances) {
                    test::ObjectModel m(static_cast<float>(n), 48000.0f);
                    m.line(0.0);
                    m.val(p.val);
                    m.distance(d);
                    Block<Sample> b{input<Sample>(len), std::vector<Sample>(len, static_cast<Sample>(p.signal)),
                                    std::vector<Sample>(len, static_cast<Sample>(d))};
                    m.process(std::vector<Sample>(1, Sample(1)));  // the snap
                    const auto want = m.process(b.in);
                    const auto got = steer((*path.steer)[n], n, b);
                    for (int k = 0; k < n; ++k)
                        for (int i = 0; i < len; ++i)
                            if (bits(got[k][i]) != bits(want[k][i])) {
                                ADD_FAILURE() << simd_name(path.simd) << " N = " << n << " position "
                                              << p.signal << " dist " << d << ": output " << k << " sample "
                                              << i << " is " << got[k][i] << ", the message path gives "
                                              << want[k][i];
                                return;
                            }
                }
}

TEST(Steer, ConstantSignalsGiveTheSettledGains) { check_constant_signals<float>(); }
TEST(Steer, ConstantSignalsGiveTheSettledGainsWithDoubleSamples) { check_constant_signals<double>(); }

// Where rounding 1 - p·q first to double and then to float differs from
// rounding it once: with 16 outputs, output 1 at position a·2^-24 (a < 2^23)
// has p = a·2^-20, and a distance b·2^-34 (2^23 <= b < 2^24) makes
// p·q = a·b·2^-54; where a·b = j·2^29 ± 1 with j odd, 1 - p·q lies 2^-54
// from a float halfway point, exactly halfway between two doubles.
struct Hazard {
    float pos, dist;
};
std::vector<Hazard> double_rounding_hazards(int count)
{
    std::vector<Hazard> found;
    for (std::uint32_t a = 0x400001; found.size() < static_cast<std::size_t>(count); a += 2) {
        std::uint32_t inv = a;  // a⁻¹ mod 2^32 by Newton's iteration
        for (int i = 0; i < 5; ++i)
            inv *= 2u - a * inv;
        for (std::uint64_t b : {std::uint64_t{inv & 0x1fffffffu}, std::uint64_t{(0u - inv) & 0x1fffffffu}}) {
            const std::uint64_t ab = a * b;
            const std::uint64_t j = ((ab & 0x1fffffffu) == 1 ? ab - 1 : ab + 1) >> 29;
            if (b >= 0x800000u && b < 0x1000000u && j % 2 == 1)
                found.push_back({std::ldexp(static_cast<float>(a), -24), std::ldexp(static_cast<float>(b), -34)});
        }
    }
    return found;
}

TEST(Steer, HalfwayCasesOfOneMinusProductAreRoundedOnce)
{
    const auto hazards = double_rounding_hazards(64);
    int twice_differs = 0;  // cases that rounding twice would get wrong: the test reaches them
    for (const Hazard& h : hazards) {
        const double pq = static_cast<double>(16.0f * h.pos) * static_cast<double>(h.dist);
        twice_differs += static_cast<float>(1.0 - pq) != detail::one_minus_product(16.0f * h.pos, h.dist);
    }
    EXPECT_GT(twice_differs, 8);
    for (const auto& path : test::paths<float>()) {
        for (const Hazard& h : hazards) {
            test::ObjectModel m(16.0f, 48000.0f);
            m.line(0.0);
            m.val(h.pos);
            m.distance(h.dist);
            m.process(std::vector<float>(1, 1.0f));
            const auto want = m.process(std::vector<float>(16, 1.0f));
            const auto got = steer((*path.steer)[16], 16,
                                   Block<float>{std::vector<float>(16, 1.0f), std::vector<float>(16, h.pos),
                                                std::vector<float>(16, h.dist)});
            EXPECT_EQ(bits(got[0][0]), bits(want[0][0]))
                << simd_name(path.simd) << ": position " << h.pos << ", dist " << h.dist;
        }
    }
}

// A float from every corner: ordinary positions, whole numbers and their
// neighbours, tiny and subnormal ones of both signs, huge ones, infinities,
// NaN, and any bit pattern.
float random_signal(std::mt19937& rng, bool distance)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 10) {
    case 0: return std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    case 1: {
        const float whole = static_cast<float>(static_cast<int>(rng() % 64) - 32);
        return std::nextafter(whole, rng() % 2 ? 1e9f : -1e9f);
    }
    case 2: return std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x00800000u) | (rng() % 2 ? 0x80000000u : 0u));
    case 3: return std::ldexp(unit(rng), -static_cast<int>(rng() % 40)) * (rng() % 2 ? 1.0f : -1.0f);
    case 4: return static_cast<float>(static_cast<int>(rng() % 33)) / 16.0f - (distance ? 0.5f : 1.0f);
    case 5: return std::ldexp(unit(rng) + 1.0f, 20 + static_cast<int>(rng() % 6)) * (rng() % 2 ? 1.0f : -1.0f);
    default: return distance ? unit(rng) * 1.25f - 0.125f : (unit(rng) - 0.5f) * 8.0f;
    }
}

template <typename Sample>
Sample random_sample(std::mt19937& rng, bool distance)
{
    const float f = random_signal(rng, distance);
    if constexpr (sizeof(Sample) == sizeof(float))
        return f;
    else
        switch (rng() % 4) {
        case 0: return std::bit_cast<double>(static_cast<std::uint64_t>(rng()) << 32 | rng());
        case 1: return static_cast<double>(f) + static_cast<double>(f) * 0x1p-25 * (rng() % 2 ? 1 : -1);  // halfway-ish
        default: return f;
        }
}

// Random and bad signals against the gain law evaluated sample by sample:
// every output is the input times circle_targets of the wrapped position
// and the clamped distance, and is finite.
template <typename Sample>
void check_random_signals(int blocks)
{
    std::mt19937 rng(32);
    for (const auto& path : test::paths<Sample>())
        for (int n = 2; n <= kMaxOutputs; ++n)
            for (int r = 0; r < blocks; ++r) {
                const int len = 1 + static_cast<int>(rng() % 130);
                Block<Sample> b{input<Sample>(len), std::vector<Sample>(len), std::vector<Sample>(len)};
                for (int i = 0; i < len; ++i) {
                    b.pos[i] = random_sample<Sample>(rng, false);
                    b.dist[i] = random_sample<Sample>(rng, true);
                }
                const auto got = steer((*path.steer)[n], n, b);
                for (int i = 0; i < len; ++i) {
                    float g[kMaxOutputs];
                    kTargetRoutines[n](expected_wrap(message_float(b.pos[i])),
                                       expected_distance(message_float(b.dist[i])), g);
                    for (int k = 0; k < n; ++k) {
                        const Sample want = b.in[i] * static_cast<Sample>(g[k]);
                        if (bits(got[k][i]) != bits(want) || !std::isfinite(got[k][i])) {
                            ADD_FAILURE() << simd_name(path.simd) << " N = " << n << " position " << b.pos[i]
                                          << " dist " << b.dist[i] << ": output " << k << " is " << got[k][i]
                                          << ", the law gives " << want;
                            return;
                        }
                    }
                }
            }
}

// Millions of random and bad pairs in long blocks, the law evaluated once
// per pair for every path: two loudspeakers, an odd count and the most.
TEST(Steer, MillionsOfPairsFollowTheLawOnEveryPath)
{
    constexpr int kLen = 1 << 16, kBlocks = 16;
    std::mt19937 rng(2032);
    const auto paths = test::paths<float>();
    for (int n : {2, 7, 16})
        for (int r = 0; r < kBlocks; ++r) {
            Block<float> b{input<float>(kLen), std::vector<float>(kLen), std::vector<float>(kLen)};
            for (int i = 0; i < kLen; ++i) {
                b.pos[i] = random_signal(rng, false);
                b.dist[i] = random_signal(rng, true);
            }
            std::vector<std::vector<float>> want(n, std::vector<float>(kLen));
            for (int i = 0; i < kLen; ++i) {
                float g[kMaxOutputs];
                kTargetRoutines[n](expected_wrap(b.pos[i]), expected_distance(b.dist[i]), g);
                for (int k = 0; k < n; ++k)
                    want[k][i] = b.in[i] * g[k];
            }
            for (const auto& path : paths) {
                const auto got = steer((*path.steer)[n], n, b);
                for (int k = 0; k < n; ++k)
                    for (int i = 0; i < kLen; ++i)
                        if (bits(got[k][i]) != bits(want[k][i])) {
                            ADD_FAILURE() << simd_name(path.simd) << " N = " << n << " position " << b.pos[i]
                                          << " dist " << b.dist[i] << ": output " << k << " is " << got[k][i]
                                          << ", the law gives " << want[k][i];
                            return;
                        }
            }
        }
}

TEST(Steer, RandomAndBadSignalsFollowTheLaw) { check_random_signals<float>(400); }
TEST(Steer, RandomAndBadSignalsFollowTheLawWithDoubleSamples) { check_random_signals<double>(200); }

// The host may hand one buffer as the input, the position, the distance and
// an output: the outputs are those of separate buffers.
template <typename Sample>
void check_shared_buffers()
{
    enum Role { kIn, kPos, kDist };
    struct Sharing {
        const char* what;
        std::vector<Role> roles;  // the inputs that are the shared output's memory
        int output;               // which output: 0 first, 1 second, -1 last
    };
    const Sharing cases[] = {
        {"input = first output", {kIn}, 0},
        {"input = last output", {kIn}, -1},
        {"position = first output", {kPos}, 0},
        {"distance = second output", {kDist}, 1},
        {"position = distance = last output", {kPos, kDist}, -1},
        {"input = position = distance = first output", {kIn, kPos, kDist}, 0},
        {"input = position = distance = last output", {kIn, kPos, kDist}, -1},
    };
    std::mt19937 rng(7);
    for (const auto& path : test::paths<Sample>())
        for (int n = 2; n <= kMaxOutputs; ++n)
            for (const Sharing& c : cases)
                for (int len : {1, 5, 64, 67}) {
                    Block<Sample> b{input<Sample>(len), std::vector<Sample>(len), std::vector<Sample>(len)};
                    for (int i = 0; i < len; ++i) {
                        b.pos[i] = static_cast<Sample>(random_signal(rng, false));
                        b.dist[i] = static_cast<Sample>(random_signal(rng, true));
                    }
                    // The shared buffer holds one signal: the others that share it get the same samples.
                    const std::vector<Sample>& first = c.roles[0] == kIn ? b.in : c.roles[0] == kPos ? b.pos : b.dist;
                    for (Role role : c.roles)
                        (role == kIn ? b.in : role == kPos ? b.pos : b.dist) = std::vector<Sample>(first);
                    const auto want = steer((*path.steer)[n], n, b);

                    std::vector<std::vector<Sample>> out(n, std::vector<Sample>(len));
                    Sample* ptrs[kMaxOutputs] = {};
                    for (int k = 0; k < n; ++k)
                        ptrs[k] = out[k].data();
                    const int shared = c.output < 0 ? n - 1 : c.output;
                    out[shared] = first;
                    const Sample* in = b.in.data();
                    const Sample* pos = b.pos.data();
                    const Sample* dist = b.dist.data();
                    for (Role role : c.roles)
                        (role == kIn ? in : role == kPos ? pos : dist) = out[shared].data();
                    (*path.steer)[n](in, pos, dist, ptrs, len);
                    for (int k = 0; k < n; ++k)
                        for (int i = 0; i < len; ++i)
                            if (bits(out[k][i]) != bits(want[k][i])) {
                                ADD_FAILURE() << simd_name(path.simd) << " N = " << n << ", " << c.what
                                              << ", " << len << " samples: output " << k << " sample " << i
                                              << " is " << out[k][i] << ", not " << want[k][i];
                                return;
                            }
                }
}

TEST(Steer, SharedBuffersGiveTheSameOutputs) { check_shared_buffers<float>(); }
TEST(Steer, SharedBuffersGiveTheSameOutputsWithDoubleSamples) { check_shared_buffers<double>(); }

}  // namespace
