// The pure parts without Pd: gain law, controls and the ramp rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controls.hpp"
#include "gain_law.hpp"
#include "per_count.hpp"
#include "model/session_digest.hpp"
#include "object_model.hpp"
#include "session_replay.hpp"
#include "shared_vectors.hpp"

using namespace rondel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> targets(int n, float pos, float dist)
{
    std::vector<float> t(kMaxOutputs, -7.0f);  // sentinel: entries N … 15 must keep it
    kTargetRoutines[n](pos, dist, t.data());
    for (int k = n; k < kMaxOutputs; ++k)
        EXPECT_EQ(t[k], -7.0f) << "entry " << k << " written for N = " << n;
    t.resize(n);
    return t;
}

std::vector<std::uint32_t> bits(const std::vector<float>& v)
{
    std::vector<std::uint32_t> b;
    for (float f : v)
        b.push_back(std::bit_cast<std::uint32_t>(f));
    return b;
}

// ----------------------------------------------------------------- gain law

TEST(GainLaw, WorkedTargetsAreBitExact)
{
    for (const auto& c : test::kWorkedTargets)
        EXPECT_EQ(bits(targets(c.n, c.pos, c.dist)), bits(c.expected))
            << "N = " << c.n << ", position " << c.pos << ", dist " << c.dist;
}

TEST(GainLaw, PowerSumsToOneOnTheCircle)
{
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (int j = 0; j < 997; ++j) {
            const float pos = static_cast<float>(j) * 0.0030103f;
            double power = 0;
            int sounding = 0;
            for (float g : targets(n, pos, 1.0f)) {
                power += static_cast<double>(g) * g;
                sounding += g > 0.01f;
            }
            EXPECT_NEAR(power, 1.0, 1e-5) << "N = " << n << ", position " << pos;
            EXPECT_LE(sounding, 2) << "N = " << n << ", position " << pos;
        }
}

TEST(GainLaw, CentreGivesEqualGainsEverywhere)
{
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (float pos : {0.0f, 0.1f, 0.5f, 0.99f, 7.3f}) {
            const float expected = n == 2 ? 0.70710677f : 0.5f;
            EXPECT_EQ(bits(targets(n, pos, 0.0f)), bits(std::vector<float>(n, expected)))
                << "N = " << n << ", position " << pos;
        }
}

// Sum of the squared gains over positions 0 … 1 in 1/960 steps (a multiple
// of every N here, so each loudspeaker's own position is among them).
std::pair<double, double> power_range(int n, float dist)
{
    double lo = 1e9, hi = 0;
    for (int j = 0; j < 960; ++j) {
        double power = 0;
        for (float g : targets(n, static_cast<float>(j) / 960.0f, dist))
            power += static_cast<double>(g) * g;
        lo = std::min(lo, power);
        hi = std::max(hi, power);
    }
    return {lo, hi};
}

// A figure as printed: its value and half a unit of its last digit; a
// whole number, unless `rounded`, stands for itself.
struct Printed {
    double value, tolerance;
};

Printed printed(const std::string& text, bool rounded = false)
{
    const std::size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return {std::stod(text), decimals || rounded ? 0.5 * std::pow(10.0, -decimals) : 1e-5};
}

// Splits "a | b | c" (a table row without its outer bars) into trimmed cells.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '|');) {
        const auto first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return out;
}

TEST(GainLaw, LoudnessTowardsTheCentreIsAsDocumented)
{
    // The README's table, which the help's gain-law page shows too: per
    // distance and N the sum's lowest and highest value over positions
    // ("lo … hi"), or its one value with the change in dB ("v (+x dB)").
    std::ifstream readme(RONDEL_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << RONDEL_SOURCE_DIR "/README.md";
    std::string line;
    while (std::getline(readme, line) && line.rfind("| distance | N = ", 0) != 0) {
    }
    ASSERT_FALSE(line.empty()) << "no loudness table in the README";
    std::vector<int> ns;
    for (const std::string& head : cells(line.substr(1, line.size() - 2)))
        if (head.rfind("N = ", 0) == 0)
            ns.push_back(std::stoi(head.substr(4)));
    std::getline(readme, line);  // |---|---|
    int rows = 0;
    const std::regex range(R"(([0-9.]+) … ([0-9.]+))"), level(R"(([0-9.]+)(?: \((\+|−)?([0-9.]+) dB\))?)");
    while (std::getline(readme, line) && line.rfind("| ", 0) == 0) {
        const auto row = cells(line.substr(1, line.size() - 2));
        ASSERT_EQ(row.size(), ns.size() + 1) << line;
        const float dist = std::stof(row[0]);
        ++rows;
        for (std::size_t c = 0; c < ns.size(); ++c) {
            const auto [lo, hi] = power_range(ns[c], dist);
            SCOPED_TRACE(testing::Message() << "N = " << ns[c] << ", dist " << dist << ": " << row[c + 1]);
            std::smatch m;
            if (std::regex_match(row[c + 1], m, range)) {
                EXPECT_NEAR(lo, printed(m[1]).value, printed(m[1]).tolerance);
                EXPECT_NEAR(hi, printed(m[2]).value, printed(m[2]).tolerance);
            } else if (std::regex_match(row[c + 1], m, level)) {
                const Printed sum = printed(m[1]);
                EXPECT_NEAR(lo, sum.value, sum.tolerance);
                EXPECT_NEAR(hi, sum.value, sum.tolerance);
                if (m[3].matched) {
                    const Printed db = printed(m[3], true);
                    EXPECT_NEAR(10 * std::log10(hi), m[2] == "−" ? -db.value : db.value, db.tolerance);
                }
            } else {
                ADD_FAILURE() << "a cell neither a range nor a value";
            }
        }
    }
    EXPECT_GE(rows, 6) << "the table ends early";
    // From the circle to distance 0.5 the sum stays within 0.93 … 1.16, for any N;
    // at the centre it is N/4 (1 for two loudspeakers).
    for (int n = 2; n <= kMaxOutputs; ++n) {
        for (int i = 50; i <= 100; ++i) {
            const auto [lo, hi] = power_range(n, static_cast<float>(i) / 100.0f);
            EXPECT_GE(lo, 0.925) << "N = " << n << ", dist " << i / 100.0;
            EXPECT_LE(hi, 1.16) << "N = " << n << ", dist " << i / 100.0;
        }
        EXPECT_NEAR(power_range(n, 0.0f).second, n == 2 ? 1.0 : n / 4.0, 1e-6) << "N = " << n;
    }
}

TEST(GainLaw, WholeTurnsChangeNothingForPowersOfTwo)
{
    for (int n : {2, 4, 8, 16})
        for (int j = 0; j < 1024; j += 7)
            for (float turns : {1.0f, 2.0f, 3.0f, 64.0f}) {
                const float pos = static_cast<float>(j) / 1024.0f;
                for (float dist : {1.0f, 0.6f, 0.0f})
                    EXPECT_EQ(bits(targets(n, pos, dist)), bits(targets(n, pos + turns, dist)))
                        << "N = " << n << ", position " << pos << " + " << turns << ", dist " << dist;
            }
}

TEST(GainLaw, OppositeLoudspeakerFallsSilentAtTwoOverN)
{
    // N = 8, source on loudspeaker 1: loudspeaker 5 is opposite.
    EXPECT_EQ(targets(8, 0.0f, 0.25f)[4], 0.0f);
    EXPECT_GT(targets(8, 0.0f, 0.24f)[4], 0.0f);
}

TEST(GainLaw, HugePositionsStayFinite)
{
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (float pos : {8388608.0f, 3.0e38f, std::numeric_limits<float>::max()})
            for (float g : targets(n, pos, 1.0f))
                EXPECT_TRUE(std::isfinite(g) && g >= 0.0f && g <= 1.0f) << "N = " << n << ", position " << pos;
}

// The half-turn distance without fmod against the plain form: the fraction
// by fmod in double precision, the distance rounded once from double. Every
// 257th float in [0, 2) (run in full once: all 2^30 of them agree), and the
// ones next to 0, 0.5, 1 and 1.5.
TEST(GainLaw, HalfTurnDistanceAgreesWithFmod)
{
    auto plain = [](float arg) {
        const double f = std::fmod(static_cast<double>(arg), 1.0);
        return static_cast<float>(f < 0.5 ? 0.5 - f : f - 0.5);
    };
    std::vector<float> args;
    for (std::uint32_t u = 0; u < 0x40000000u; u += 257)
        args.push_back(std::bit_cast<float>(u));
    for (float edge : {0.0f, 0.5f, 1.0f, 1.5f})
        for (float a = edge, b = edge, i = 0; i < 64; ++i) {
            args.push_back(a = std::nextafter(a, 2.0f));
            if (b > 0.0f)
                args.push_back(b = std::nextafter(b, 0.0f));
        }
    for (float arg : args)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(detail::half_turn_distance(arg)),
                  std::bit_cast<std::uint32_t>(plain(arg)))
            << std::hexfloat << arg;
}

// A position counts only by its fraction of a turn. At p = k + f (k whole,
// f the fraction the float p holds, worked out exactly in double precision)
// the targets are those of f, bit for bit, and on the circle their squares
// still add up to 1, for positions that have counted up for days.
TEST(GainLaw, PositionsCountOnlyByTheirFraction)
{
    const double wholes[] = {1, 2, 3, 7, 1000, 65535, 65536, 524288, 1048575, 1048576, 2097153,
                             4194304, 8388607, 8388608, 16777216, 16777218, 123456789, 1073741824};
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (double k : wholes)
            for (int j = 0; j < 97; ++j) {
                const float p = static_cast<float>(k + j / 97.0);
                const float f = static_cast<float>(static_cast<double>(p) - std::floor(static_cast<double>(p)));
                for (float dist : {1.0f, 0.6f, 0.25f})
                    ASSERT_EQ(bits(targets(n, p, dist)), bits(targets(n, f, dist)))
                        << "N = " << n << ", position " << p << " = " << std::floor(static_cast<double>(p))
                        << " + " << f << ", dist " << dist;
                double power = 0;
                for (float g : targets(n, p, 1.0f))
                    power += static_cast<double>(g) * g;
                ASSERT_NEAR(power, 1.0, 1e-5) << "N = " << n << ", position " << p;
            }
}

// ----------------------------------------------------------------- controls

TEST(Controls, OutputCountFromCreationArgument)
{
    const std::pair<float, int> cases[] = {
        {0, 2}, {1, 2}, {-3, 2}, {2, 2}, {2.5f, 2}, {8, 8}, {15.9f, 15}, {16, 16},
        {16.5f, 16}, {17, 16}, {1e30f, 16}, {kInf, 16}, {-kInf, 2}, {kNaN, 2},
    };
    for (auto [arg, n] : cases)
        EXPECT_EQ(output_count(arg), n) << "argument " << arg;
}

TEST(Controls, PositionAndDistanceClamps)
{
    const std::pair<float, float> positions[] = {
        {0.25f, 0.25f}, {1000.25f, 1000.25f}, {-0.3f, 0}, {-0.0f, -0.0f}, {kNaN, 0}, {kInf, 0}, {-kInf, 0},
    };
    for (auto [arg, stored] : positions)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(clamp_position(arg)), std::bit_cast<std::uint32_t>(stored))
            << "val " << arg;
    const std::pair<float, float> distances[] = {
        {0.5f, 0.5f}, {1, 1}, {0, 0}, {2, 1}, {-1, 0}, {kInf, 1}, {-kInf, 0}, {kNaN, 0}, {0.7f, 0.7f},
        {0.95f, 0.95f}, {0.99999994f, 0.99999994f}, {1.0000001f, 1}, {0.25f, 0.25f}, {-0.5f, 0}, {-0.0001f, 0},
    };
    for (auto [arg, stored] : distances)
        EXPECT_EQ(clamp_distance(arg), stored) << "dist " << arg;
}

TEST(Controls, RampLengthInSamples)
{
    EXPECT_EQ(default_ramp(44100), 2205);
    EXPECT_EQ(default_ramp(48000), 2400);
    EXPECT_EQ(default_ramp(22050), 1102);
    const std::pair<float, std::int32_t> at44100[] = {
        {100, 4410}, {50, 2205}, {1, 44}, {10.01f, 441}, {0.01f, 0}, {0, 0}, {3050, 134505},
        {-5, 0}, {-kInf, 0}, {kNaN, 0}, {1e12f, kMaxRamp}, {kInf, kMaxRamp},
    };
    for (auto [ms, samples] : at44100)
        EXPECT_EQ(ramp_length(44100, ms), samples) << "line " << ms;
}

TEST(Controls, RateChangeKeepsTheTimeARampHasLeft)
{
    const std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> rescaled[] = {
        {3410, 44100, 88200, 6820}, {2205, 44100, 22050, 1102}, {0, 44100, 96000, 0},
        {77, 0, 48000, 77},         {kMaxRamp, 8000, 192000, kMaxRamp},
    };
    for (auto [count, from, to, want] : rescaled)
        EXPECT_EQ(rescaled_ramp(count, from, to), want) << count << " samples from " << from << " to " << to << " Hz";

    // 1000 samples into a 100 ms ramp at 44100 Hz the rate doubles: the
    // gains go on from where they stand and land 2 × 3410 + 1 samples later.
    test::ObjectModel m(4, 44100.0f);
    m.line(100);
    m.val(0.25f);
    const std::vector<float> one(1, 1.0f);
    for (int i = 0; i < 1000; ++i)
        m.process(one);
    const float reached = m.ramp.gain[1];
    m.rate(88200.0f);
    EXPECT_EQ(m.ramp.count, 6820);
    EXPECT_EQ(m.next_ramp, 8820);  // the next moves: 100 ms at the new rate
    float last = reached;
    for (int i = 0; i < 6820; ++i) {
        const float g = m.process(one)[1][0];
        ASSERT_TRUE(g > last && g < 1.0f) << "sample " << i << " after the change: " << g;
        last = g;
    }
    EXPECT_EQ(m.process(one)[1][0], 1.0f);  // the snap

    // A landed object keeps every bit of its state; so does one whose rate stays.
    test::ObjectModel still = m, same = m;
    still.rate(48000.0f);
    same.rate(88200.0f);
    for (const test::ObjectModel* x : {&still, &same}) {
        EXPECT_EQ(std::memcmp(x->ramp.gain, m.ramp.gain, sizeof m.ramp.gain), 0);
        EXPECT_EQ(std::memcmp(x->ramp.step, m.ramp.step, sizeof m.ramp.step), 0);
        EXPECT_EQ(x->ramp.count, m.ramp.count);
    }
    EXPECT_EQ(still.next_ramp, 4800);
}


// The shared session's digest is the model's (tests/model/, written apart
// from src/), and the object with the plain per-sample routine gives it too
// on this CPU; every host row is checked against the same digest.
TEST(SharedVectors, SessionDigest)
{
    const std::uint64_t model = test::model_session_digest();
    EXPECT_EQ(model, test::kSessionDigest) << std::hex << "the model's: 0x" << model;
    const std::uint64_t digest =
        test::session_digest([](test::ObjectModel& m, const std::vector<float>& in) { return m.process(in); });
    EXPECT_EQ(digest, test::kSessionDigest) << std::hex << "the object's: 0x" << digest;
}


// The line value's single rounding, against the C library's fmaf, which is
// correctly rounded on glibc: random operands, tiny products among them.
// Random operands seldom come near a halfway point between floats: the
// cases built on and next to halfway points, against whole-number
// arithmetic, are in boundaries/boundary_tests.cpp.
TEST(GainLaw, OneMinusProductIsRoundedOnce)
{
    std::uint32_t s = 0x9e3779b9u;
    auto next = [&] { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; };
    for (int i = 0; i < 2000000; ++i) {
        const float p = static_cast<float>(next() >> 8) * 0x1p-24f * static_cast<float>(1 + i % 32);
        float q = static_cast<float>(next() >> 8) * 0x1p-24f;
        if (i % 3 == 0)
            q = std::ldexp(q, -static_cast<int>(next() % 40));  // tiny products: 1 - tiny
        const float want = std::fma(-p, q, 1.0f);
        const float got = detail::one_minus_product(p, q);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << p << " * " << q;
    }
}

}  // namespace
