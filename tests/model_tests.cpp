// The model of tests/model/ against hand values, and the object against the
// model: the law for positions next to every loudspeaker and every halfway
// point, the controls for every range of value, the ramp rule.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "exact_line.hpp"
#include "model/rondel_model.hpp"
#include "object_model.hpp"
#include "per_count.hpp"
#include "shared_vectors.hpp"

using namespace rondel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// ------------------------------------------------------- the exact helpers

TEST(Model, ExactRoundingAgreesWithHandValues)
{
    using model::exact::Binary;
    using model::exact::root_to_float;
    using model::exact::to_float;
    EXPECT_EQ(to_float(Binary::of(1.0), 3), 1.0f / 3);
    EXPECT_EQ(to_float(Binary::of(2.0), 3), 2.0f / 3);
    EXPECT_EQ(to_float(Binary::of(1.0), 10), 0.1f);
    EXPECT_EQ(to_float(Binary::of(1.0 + 0x1p-24)), 1.0f);                    // a tie: to even
    EXPECT_EQ(to_float(Binary::of(1.0 + 0x3p-24)), 1.0f + 0x1p-22f);          // a tie: to even
    EXPECT_EQ(to_float(Binary::of(1.0 + 0x1p-24 + 0x1p-52)), 1.0f + 0x1p-23f);  // just past the tie
    EXPECT_EQ(to_float(Binary::of(0x1p-150)), 0.0f);                         // the smallest tie
    EXPECT_EQ(to_float(Binary::of(0x3p-151)), 0x1p-149f);
    EXPECT_EQ(to_float(Binary::of(-0x1.000001p0)), -1.0f);
    EXPECT_EQ(to_float(Binary::of(0x1.ffffffp127)), kInf);                   // past the largest float
    EXPECT_EQ(to_float(Binary::of(0x1.fffffefp127)), std::numeric_limits<float>::max());
    EXPECT_EQ(root_to_float(Binary::of(0.25)), 0.5f);
    EXPECT_EQ(root_to_float(Binary::of(2.0)), 1.41421354f);
    EXPECT_EQ(root_to_float(Binary::of(0.5)), 0.70710677f);
    // The root of (1 - 2^-25)^2 is the tie 1 - 2^-25: to even; just below it, down.
    EXPECT_EQ(root_to_float(Binary::of(1.0 - 0x1p-24 + 0x1p-50)), 1.0f);
    EXPECT_EQ(root_to_float(Binary::of(1.0 - 0x1p-24 + 0x1p-50 - 0x1p-53)), 0x1.fffffep-1f);
    EXPECT_EQ(model::exact::floor_div(Binary::of(441000.0), 1000, 1000), 441);
    EXPECT_EQ(model::exact::floor_div(Binary::of(440999.99), 1000, 1000), 440);
    EXPECT_EQ(model::exact::floor_div(Binary::of(1e30), 1000, 77), 77);
}

// The model's gains against the closed forms of tests/shared_vectors.hpp,
// which come from the README's description, not from any code.
TEST(Model, WorkedTargetsAreTheModelsGains)
{
    for (model::Route route : {model::Route::exact, model::Route::in_double})
        for (const auto& c : test::kWorkedTargets) {
            const auto g = model::gains(c.n, c.pos, c.dist, route);
            for (int k = 0; k < c.n; ++k)
                EXPECT_EQ(bits(g[k]), bits(c.expected[k])) << "N = " << c.n << ", position " << c.pos << ", dist "
                                                            << c.dist << ", loudspeaker " << k;
        }
}

// The exact ramp gain against the integer long division of exact_line.hpp.
TEST(Model, RampGainIsTheExactLine)
{
    std::uint32_t s = 0x12345678u;
    auto next = [&] { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; };
    for (int i = 0; i < 20000; ++i) {
        const float g = static_cast<float>(next() >> 8) * 0x1p-24f, t = static_cast<float>(next() >> 8) * 0x1p-24f;
        const std::int64_t r = i % 2 ? next() % 5000 : next() % 2147483647u;
        const std::int64_t j = 1 + next() % (r + 1);
        if (j > r)
            continue;
        ASSERT_EQ(bits(model::ramp_gain(g, t, j, r, model::Route::exact)), bits(test::exact_line(g, t, j, r)))
            << g << " to " << t << ", sample " << j << " of " << r;
    }
}

// Where the object's steps in double and the exact value rounded once part:
// worked out by hand, each next to a halfway point between two floats.
TEST(Model, DoubleRouteAndExactRoundingPartNextToHalfwayPoints)
{
    using model::Route;
    // 0.5 to 0 over the longest ramp, sample 64: 0.5 - 2^-26·(1 + 1/(2^31 - 1)),
    // just below the tie 0.5 - 2^-26; in double the sum lands on the tie.
    EXPECT_EQ(model::ramp_gain(0.5f, 0.0f, 64, model::kLongestRamp, Route::exact), 0x1.fffffep-2f);
    EXPECT_EQ(model::ramp_gain(0.5f, 0.0f, 64, model::kLongestRamp, Route::in_double), 0.5f);
    // 0 to 0x1.cc616ep-1, sample 2622 of 2811: exactly a tie, which double's rounded step misses.
    EXPECT_EQ(model::ramp_gain(0.0f, 0x1.cc616ep-1f, 2622, 2811, Route::exact), 0x1.ad4618p-1f);
    EXPECT_EQ(model::ramp_gain(0.0f, 0x1.cc616ep-1f, 2622, 2811, Route::in_double), 0x1.ad4616p-1f);
    // N = 12 next to loudspeaker 5 at distance 1 - 6·2^-24: sqrt(t)·a lies
    // 1.4e-18 below the tie 0x1.fffff7p-1, on which the product in double lands.
    EXPECT_EQ(model::gains(12, 0x1.555554p-2f, 0x1.fffffap-1f, Route::exact)[4], 0x1.fffff6p-1f);
    EXPECT_EQ(model::gains(12, 0x1.555554p-2f, 0x1.fffffap-1f, Route::in_double)[4], 0x1.fffff8p-1f);
}

// ------------------------------------------------------- the object against the model

// Positions on, just before and just after every loudspeaker and every
// halfway point between two, for every N; distances in every range.
std::vector<float> edge_positions(int n)
{
    std::vector<float> p;
    for (int i = 0; i <= 2 * n; ++i) {
        const float x = static_cast<float>(static_cast<double>(i) / (2 * n));
        for (float y : {x, std::nextafter(x, 2.0f), std::nextafter(std::nextafter(x, 2.0f), 2.0f),
                        std::nextafter(x, -1.0f), x + 0x1p-12f, x - 0x1p-12f, x + 3.0f})
            if (y >= 0.0f)
                p.push_back(y);
    }
    return p;
}

const float kDistances[] = {0.0f, 1e-7f, 0.1f, 0.25f, 0.4999999f, 0.5f, 0.5000001f, 0.7f, 0.9f, 0.99999994f, 1.0f};

TEST(ObjectAgainstModel, GainLawNextToEveryLoudspeakerAndHalfwayPoint)
{
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (float pos : edge_positions(n))
            for (float dist : kDistances) {
                float want[kMaxOutputs];
                kTargetRoutines[n](pos, dist, want);
                const auto g = model::gains(n, pos, dist);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(bits(want[k]), bits(g[k]))
                        << "N = " << n << ", position " << std::hexfloat << pos << ", dist " << dist << ", loudspeaker "
                        << k + 1;
            }
}

// Every kind of message argument, through the object's own methods: the
// object (with the plain per-sample routine) and the model give the same
// samples, ramps and jumps alike.
TEST(ObjectAgainstModel, MessagesOfEveryRange)
{
    const float values[] = {0.0f, -0.0f, 0.3f, 0.5f, 0.7f, 0.95f, 1.0f, 1.5f, 2.0f, -0.5f, -1.0f, -1e-30f,
                            1e-30f, 0.99999994f, 1.0000001f, 1000.25f, 3e38f, kNaN, kInf, -kInf};
    const std::vector<float> in = {1.0f, -0.5f, 0.25f, 1.0f, 0.75f, -1.0f, 1.0f};
    for (float n : {2.0f, 3.0f, 5.0f, 8.0f, 16.0f, 0.0f, 17.0f, 4.5f, kNaN}) {
        test::ObjectModel o(n, 44100.0f);
        model::Object m(n, 44100.0);
        ASSERT_EQ(o.n_out, m.outputs()) << "N " << n;
        int turn = 0;
        auto expect_same = [&](const char* what, float v) {
            const auto a = o.process(in), b = m.process(in);
            for (int k = 0; k < m.outputs(); ++k)
                for (std::size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(bits(a[k][i]), bits(b[k][i]))
                        << "N " << n << ", " << what << " " << v << ", output " << k + 1 << ", sample " << i;
        };
        for (float v : values) {
            const float ms = (turn++ % 3) * 0.05f;  // R = 0, 2 and 4 samples
            o.line(ms);
            m.line(ms);
            o.distance(v);
            m.dist(v);
            expect_same("dist", v);
            o.val(v);
            m.val(v);
            expect_same("val", v);
            o.val(0.4f);
            m.val(0.4f);
            expect_same("val 0.4 after dist", v);
            o.line(v);
            m.line(v);
            o.val(0.1f);
            m.val(0.1f);
            expect_same("line", v);
        }
    }
}

}  // namespace
