// [rondel~ -s N] in the real host: the position and the distance as signals.
// The outputs are checked against the law worked out apart from the object
// (closed forms on the circle, the wrap of signal_session.hpp) and against
// the message path's settled gains in the same host.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "pd_runner.hpp"
#include "said.hpp"
#include "signal_session.hpp"

using namespace rondel;
using namespace rondel::test;

namespace {

std::vector<int> outlet_counts(const Scenario& s)
{
    std::vector<int> n;
    for (const std::string& arg : s.objects)
        n.push_back(outputs_of(arg));
    return n;
}

Recording run_clean(const Scenario& s)
{
    Recording r = run_in_pd(s, outlet_counts(s));
    EXPECT_TRUE(r.ok) << r.log;
    for (const char* fault : {kHostFailed, "error", "Sanitizer", "runtime error", "couldn't create", "failed"})
        EXPECT_EQ(r.log.find(fault), std::string::npos) << r.log;
    return r;
}

std::string text(double x)
{
    char t[40];
    std::snprintf(t, sizeof t, "%.9g", x);
    return t;
}

// A signal in steps of 1/`divisor`, `steps` of them per unit in: exact in
// float and in every float size, so that the law can be worked out from its
// recording.
std::string quantised(int steps, int divisor)
{
    return "expr~ floor(\\$v1*" + std::to_string(steps) + ")/" + std::to_string(divisor);
}

// A box's text with its commas escaped, as a patch file holds them.
std::string box_text(const std::string& t)
{
    std::string out;
    for (char ch : t)
        out += ch == ',' ? std::string(" \\,") : std::string(1, ch);
    return out;
}

// Output `k` of object `j` equal, from sample `from` on, to what `want(i)`
// gives, as the host's recording keeps it.
void expect_samples(const Recording& r, std::size_t j, int k, int from, const std::function<float(int)>& want,
                    const std::string& what)
{
    const HostTraits& rule = host_traits();
    ASSERT_TRUE(rule.known) << rule.log;
    const auto& got = r.outlets[j][k];
    for (int i = from; i < static_cast<int>(got.size()); ++i) {
        const float w = rule.recorded(want(i));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(w))
            << what << ", outlet " << k + 1 << ", sample " << i << ": " << got[i] << " vs " << w;
    }
}

// Every -s object of the recording against the law applied to the recorded
// input, position and distance at each sample.
void expect_as_law(const Scenario& s, const Recording& r)
{
    ASSERT_TRUE(r.ok);
    ASSERT_FALSE(r.position.empty());
    ASSERT_FALSE(r.distance.empty());
    for (std::size_t j = 0; j < s.objects.size(); ++j)
        for (int k = 0; k < static_cast<int>(r.outlets[j].size()); ++k)
            expect_samples(r, j, k, 0, [&](int i) {
                return steered_sample(static_cast<int>(r.outlets[j].size()), k, r.input[i], r.position[i],
                                      r.distance[i]);
            }, "rondel~ " + s.objects[j]);
}

// On the circle the gain of loudspeaker k is sqrt(1 - N·δ), δ the distance
// in turns from the source to the loudspeaker (at k/N), 0 past 1/N: here
// worked out in double, exact for positions in steps of 2^-12, and rounded
// once (a square root in double rounded to float is the float square root).
float on_circle(int n, int k, float pos)
{
    double x = static_cast<double>(pos) - static_cast<double>(k) / n;
    x -= std::round(x);
    const double s = n * std::fabs(x);
    return s < 1 ? std::sqrt(static_cast<float>(1 - s)) : 0.0f;
}

TEST(SignalRate, FlagsInAnyOrderMakeSignalInlets)
{
    // A signal into inlets 2 and 3 connects with -s only; outlets as N asks
    // (one with -m in a multichannel host).
    const bool mc = host_version().multichannel();
    const std::pair<std::string, int> cases[] = {
        {"-s 8", 8}, {"-m -s 8", 8}, {"-s -m 5", 5}, {"-s", 2}, {"-s -s 3.5", 3}, {"-s 20", 16}, {"8", 8},
    };
    Canvas c;
    const int sig = c.obj("sig~ 0.25");
    std::vector<std::string> failed;
    int failures = 0;
    for (const auto& [args, n] : cases) {
        const bool multi = mc && has_flag(args, "-m");
        const int outlets = multi ? 1 : n;
        const int obj = c.obj("rondel~ " + args), times = c.obj("*~");
        c.connect(sig, 0, obj, 1);
        c.connect(sig, 0, obj, 2);
        c.connect(obj, outlets - 1, times, 0);
        c.connect(obj, outlets, times, 1);
        const auto failure = [&](int from, int outlet, int to, int inlet, const char* names) {
            failed.push_back("main.pd " + std::to_string(from) + " " + std::to_string(outlet) + " " +
                             std::to_string(to) + " " + std::to_string(inlet) + " (" + names + ") connection failed");
            ++failures;
        };
        failure(obj, outlets, times, 1, "rondel~->*~");
        if (!signal_rate(args))
            failures += 2;
    }
    c.quit_after(0, true);
    const std::string log = run_patch(c.patch());
    EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "couldn't create"), 0) << log;
    // A signal into a control inlet: refused when connected, or when DSP
    // starts, as the host's version has it.
    const int refused = count_of(log, "(sig~->rondel~) connection failed") + count_of(log, " to nonsignal inlet");
    EXPECT_EQ(count_of(log, "connection failed") + refused - count_of(log, "(sig~->rondel~) connection failed"),
              failures) << log;
    for (const std::string& f : failed)
        EXPECT_EQ(count_of(log, f), 1) << f << "\n" << log;
    EXPECT_EQ(count_of(log, std::string(RONDEL_FALLBACK) + "\n"), mc ? 0 : 1) << log;
}

TEST(SignalRate, NewObjectStandsAtPositionZeroOnTheCircle)
{
    Scenario s;
    s.objects = {"-s 5"};
    s.samples = 1024;
    const Recording r = run_clean(s);
    ASSERT_TRUE(r.ok);
    // Outlet 1 passes the input; with 5 loudspeakers the neighbours keep
    // the law's edge residue, 2^-12, the others are silent.
    EXPECT_EQ(r.outlets[0][0], r.input);
    const float gain[] = {1, 0x1p-12f, 0, 0, 0x1p-12f};
    for (int k = 1; k < 5; ++k)
        expect_samples(r, 0, k, 0, [&](int i) { return r.input[i] * gain[k]; }, "rondel~ -s 5");
}

TEST(SignalRate, ConstantsAreTheSettledGainsOfTheMessagePath)
{
    // For each N and position/distance pair, three objects under a constant
    // 1: -s with `val` and `dist` messages, -s with floats into inlets 2 and
    // 3, and the message path's object, moved at once to the position the
    // signal stands for. All three from the first block on carry the law's
    // gains; the pairs take negative, huge and out-of-range values too.
    const std::pair<float, float> pairs[] = {
        {0.3f, 1},     {0.625f, 0.5f}, {2.7f, 0.2f},      {0.1f, 0},      {1048576.25f, 0.75f},
        {-0.25f, 0.4f}, {1e30f, 1.5f},  {0.9f, -1},        {-1e-10f, 0.6f}, {-2.875f, 0.05f},
    };
    struct Object {
        int n;
        float pos, dist;
    };
    std::vector<Object> all;
    for (int n = 2; n <= kMaxOutputs; ++n)
        for (int i : {0, 1})
            all.push_back({n, pairs[(2 * n + i) % std::size(pairs)].first, pairs[(2 * n + i) % std::size(pairs)].second});
    for (std::size_t first = 0; first < all.size();) {
        Scenario s;
        s.source = "sig~ 1";
        s.samples = 256;
        s.objects.clear();
        std::size_t last = first;
        for (int channels = 1; last < all.size() && channels + 3 * all[last].n <= 64; channels += 3 * all[last++].n) {
            const Object& o = all[last];
            const std::string j = std::to_string(s.objects.size());
            s.objects.push_back("-s " + std::to_string(o.n));
            s.events.push_back({0, "o" + j + "in0", "val " + text(o.pos)});
            s.events.push_back({0, "o" + j + "in0", "dist " + text(o.dist)});
            const std::string k = std::to_string(s.objects.size());
            s.objects.push_back("-s " + std::to_string(o.n));
            s.events.push_back({0, "o" + k + "in1", text(o.pos)});
            s.events.push_back({0, "o" + k + "in2", text(o.dist)});
            const std::string m = std::to_string(s.objects.size());
            s.objects.push_back(std::to_string(o.n));
            s.events.push_back({0, "o" + m + "in0", "line 0"});
            s.events.push_back({0, "o" + m + "in0", "dist " + text(o.dist)});
            s.events.push_back({0, "o" + m + "in0", "val " + text(wrapped_position(o.pos))});
        }
        const Recording r = run_clean(s);
        ASSERT_TRUE(r.ok);
        for (std::size_t i = first; i < last; ++i) {
            const Object& o = all[i];
            const std::size_t j = 3 * (i - first);
            for (int k = 0; k < o.n; ++k) {
                const std::string what = "N = " + std::to_string(o.n) + ", position " + text(o.pos) + ", distance " +
                                         text(o.dist);
                const float want = steered_sample(o.n, k, 1.0f, o.pos, o.dist);
                for (std::size_t t = 0; t < 3; ++t)
                    expect_samples(r, j + t, k, 64, [&](int) { return want; }, what + ", object " + s.objects[j + t]);
            }
        }
        first = last;
    }
}

TEST(SignalRate, ConstantSignalsAreTheSettledGainsOfTheMessagePath)
{
    // [sig~] into inlets 2 and 3 beside the message path's object: in Pd64
    // the signals are doubles, taken as the floats nearest them, as the
    // messages' arguments are.
    for (const auto& [pos, dist] : {std::pair{"0.1", "0.3"}, std::pair{"0.7", "1"}, std::pair{"3.3", "0.9"}}) {
        Scenario s;
        s.source = "sig~ 1";
        s.samples = 256;
        s.objects = {"-s 7", "7", "-s 2", "2"};
        s.position = {std::string("sig~ ") + pos};
        s.distance = {std::string("sig~ ") + dist};
        for (const char* j : {"1", "3"}) {
            s.events.push_back({0, std::string("o") + j + "in0", "line 0"});
            s.events.push_back({0, std::string("o") + j + "in0", std::string("dist ") + dist});
            s.events.push_back({0, std::string("o") + j + "in0", std::string("val ") + pos});
        }
        const Recording r = run_clean(s);
        ASSERT_TRUE(r.ok);
        for (std::size_t j : {0u, 2u})
            for (std::size_t k = 0; k < r.outlets[j].size(); ++k) {
                const float want = steered_sample(static_cast<int>(r.outlets[j].size()), static_cast<int>(k), 1.0f,
                                                  std::strtof(pos, nullptr), std::strtof(dist, nullptr));
                expect_samples(r, j, static_cast<int>(k), 0, [&](int) { return want; }, s.objects[j]);
                expect_samples(r, j + 1, static_cast<int>(k), 64, [&](int) { return want; }, s.objects[j + 1]);
            }
    }
}

TEST(SignalRate, RotationByPhasorFollowsTheCircleBothWays)
{
    // [phasor~] turning forwards, and backwards through negative positions,
    // at distance 1: every sample of every outlet is sqrt(1 - N·δ).
    const std::vector<std::string> turns[] = {
        {"phasor~ 6", quantised(4096, 4096)},
        {"phasor~ -6", "expr~ floor(\\$v1*4096)/4096-1"},
    };
    for (const auto& turn : turns) {
        Scenario s;
        s.source = "sig~ 1";
        s.samples = 8192;
        s.objects = {"-s 2", "-s 4", "-s 8", "-s 16"};
        s.position = turn;
        const Recording r = run_clean(s);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.position.size(), static_cast<std::size_t>(s.samples));
        SCOPED_TRACE(turn[0]);
        for (std::size_t j = 0; j < s.objects.size(); ++j) {
            const int n = static_cast<int>(r.outlets[j].size());
            for (int k = 0; k < n; ++k)
                expect_samples(r, j, k, 0, [&](int i) { return on_circle(n, k, r.position[i]); }, s.objects[j]);
        }
        // The source went round: every loudspeaker of [rondel~ -s 16] sounded.
        for (int k = 0; k < 16; ++k)
            EXPECT_GT(*std::max_element(r.outlets[3][k].begin(), r.outlets[3][k].end()), 0.99f) << "outlet " << k + 1;
    }
}

TEST(SignalRate, SwaysAndDistancesInSharedBuffersFollowTheLaw)
{
    // A sway around 0 by [osc~] and a distance swinging past both ends, in
    // every block size, the signals in buffers of their own or handed on
    // by [*~ 1]s: each sample's outputs are the law's for that sample.
    for (const char* block : {"", "1", "256 4"})
        for (bool own_buffer : {false, true}) {
            Scenario s;
            s.source = "osc~ 1000";
            s.block = block;
            s.own_buffer = own_buffer;
            s.samples = 4096;
            s.objects = {"-s 3", "-s 8", "-m -s 2"};
            s.position = {"osc~ 7", quantised(4096, 16384)};
            s.distance = {"osc~ 3", quantised(1024, 512), "+~ 0.5"};
            s.split_multichannel = host_version().multichannel();
            SCOPED_TRACE(testing::Message() << "block~ " << block << (own_buffer ? ", own buffers" : ""));
            expect_as_law(s, run_clean(s));
        }
}

TEST(SignalRate, BadSignalsKeepEveryOutputFinite)
{
    // Positions that are infinite, NaN, subnormal and huge, distances huge
    // either way: the outputs stay finite and the source is heard.
    Scenario s;
    s.source = "osc~ 1000";
    s.samples = 4096;
    s.finite = true;
    s.objects = {"-s 2", "-s 5", "-s 16"};
    s.position = {"osc~ 50", box_text("expr~ if(\\$v1>0.6, 1e38*10, if(\\$v1<-0.6, -1e38*10, if(\\$v1>0.3, sqrt(-1), "
                                      "if(\\$v1<-0.3, 1e-38*1e-5, \\$v1*1e30))))")};
    s.distance = {"osc~ 31", box_text("expr~ if(\\$v1>0.8, sqrt(-1), \\$v1*1e38*10)")};
    const Recording r = run_clean(s);
    ASSERT_TRUE(r.ok);
    for (std::size_t j = 0; j < r.finite.size(); ++j)
        for (std::size_t k = 0; k < r.finite[j].size(); ++k) {
            const auto& f = r.finite[j][k];
            EXPECT_EQ(std::count(f.begin(), f.end(), 0.0f), 0) << s.objects[j] << ", outlet " << k + 1;
        }
    EXPECT_GT(*std::max_element(r.outlets[0][0].begin(), r.outlets[0][0].end()), 0.5f);
}

TEST(SignalRate, LineIsSaidOncePerObjectAndValDistSetTheConstants)
{
    // `line`, as a message or into inlet 4, changes nothing and is said once
    // per object; `val` and `dist` set the constants of inlets 2 and 3,
    // which a connected signal overrides.
    Scenario s;
    s.source = "sig~ 1";
    s.samples = 4096;
    s.objects = {"-s 4", "-s 4", "-s 4"};
    s.events = {
        {0, "o0in0", "line 20"},  {0, "o0in0", "val 0.25"},  {0, "o1in3", "30"},   {0, "o1in1", "0.125"},
        {640, "o0in3", "5"},      {640, "o1in0", "line 0"},  {640, "o1in0", "dist 0.5"},
        {1280, "o0in0", "val -0.375"}, {1280, "o2in0", "val 0.5"},
    };
    Recording r = run_in_pd(s, {4, 4, 4});
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(count_of(r.log, std::string(RONDEL_LINE_IGNORED) + "\n"), 2) << r.log;
    EXPECT_EQ(r.log.find("error"), std::string::npos) << r.log;
    auto piecewise = [](std::vector<std::pair<int, std::pair<float, float>>> steps) {
        return [steps](int n, int k, int i) {
            std::pair<float, float> now{0, 1};
            for (const auto& [at, pd] : steps)
                if (i >= at)
                    now = pd;
            return steered_sample(n, k, 1.0f, now.first, now.second);
        };
    };
    const auto o0 = piecewise({{0, {0.25f, 1}}, {1280, {-0.375f, 1}}});
    const auto o1 = piecewise({{0, {0.125f, 1}}, {640, {0.125f, 0.5f}}});
    const auto o2 = piecewise({{1280, {0.5f, 1}}});
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < s.samples; ++i) {
            if (i % 640 < 64)
                continue;  // the block a message lands before
            ASSERT_EQ(r.outlets[0][k][i], o0(4, k, i)) << "object 0, outlet " << k + 1 << ", sample " << i;
            ASSERT_EQ(r.outlets[1][k][i], o1(4, k, i)) << "object 1, outlet " << k + 1 << ", sample " << i;
            ASSERT_EQ(r.outlets[2][k][i], o2(4, k, i)) << "object 2, outlet " << k + 1 << ", sample " << i;
        }
    // A connected signal is the position, whatever `val` said before or after.
    Scenario c;
    c.source = "sig~ 1";
    c.samples = 1024;
    c.objects = {"-s 4"};
    c.position = {"sig~ 0.5"};
    c.events = {{-1, "o0in0", "val 0.25"}, {256, "o0in0", "val 0.75"}};
    const Recording rc = run_clean(c);
    ASSERT_TRUE(rc.ok);
    for (int k = 0; k < 4; ++k)
        expect_samples(rc, 0, k, 0, [&](int) { return steered_sample(4, k, 1.0f, 0.5f, 1.0f); }, "signal connected");
}

}  // namespace
