// [rondel~ -m N] in the real host. Where the host has multichannel signals
// (Pd 0.54 on) it has one outlet of N channels, split again with
// [snake~ out N] to be recorded; in older hosts it has N separate outlets and
// says so once in the console. Either way its samples are those of
// [rondel~ N] under the same messages, bit for bit. The tests that need one
// kind of host skip, with a note, in the other: run them in both by pointing
// RONDEL_PD at each (scripts/hosts.sh brings up Pd 0.55 and 0.57, and
// scripts/pd_command.sh prints the command for each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "controls.hpp"
#include "pd_runner.hpp"
#include "said.hpp"

using namespace rondel;
using namespace rondel::test;

namespace {

const char* const kFallback = RONDEL_FALLBACK;
const std::string kRefused = said(RONDEL_REFUSED, 2);

std::string host_name()
{
    const PdVersion v = host_version();
    return pd_command() + " (Pd " + std::to_string(v.major) + "." + std::to_string(v.minor) + ")";
}

#define SKIP_UNLESS_MULTICHANNEL(want)                                                               \
    do {                                                                                             \
        if (host_version().multichannel() != (want))                                                 \
            GTEST_SKIP() << "needs a Pd " << ((want) ? "with" : "without")                           \
                         << " multichannel signals; this run's is " << host_name()                   \
                         << ((want) ? ": set RONDEL_PD to Pd 0.54 or newer (scripts/pd_command.sh amd64-0.57)" : ""); \
    } while (0)

Recording run_split(Scenario s)
{
    s.split_multichannel = host_version().multichannel();
    std::vector<int> outlets;
    for (const std::string& a : s.objects)
        outlets.push_back(outputs_of(a));
    Recording r = run_in_pd(s, outlets);
    EXPECT_TRUE(r.ok) << r.log;
    for (const char* fault : {kHostFailed, "error", "Sanitizer", "runtime error", "couldn't create"})
        EXPECT_EQ(r.log.find(fault), std::string::npos) << r.log;
    EXPECT_EQ(count_of(r.log, kFallback), host_version().multichannel() ? 0 : 1) << r.log;
    return r;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Object `a` and object `b` of the recording carried the same samples on every
// output, and those samples moved (so that the comparison proves something).
void expect_same_outputs(const Recording& r, std::size_t a, std::size_t b)
{
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.outlets[a].size(), r.outlets[b].size());
    int moving = 0;
    for (std::size_t k = 0; k < r.outlets[a].size(); ++k) {
        EXPECT_TRUE(same_bits(r.outlets[a][k], r.outlets[b][k])) << "output " << k + 1;
        const auto& o = r.outlets[a][k];
        moving += std::count(o.begin(), o.end(), o.front()) != static_cast<long>(o.size());
    }
    EXPECT_GE(moving, 2);
}

// Messages that land mid-ramp and off block boundaries, the same for objects 0 and 1.
std::vector<Event> same_moves_for_both()
{
    const std::vector<std::pair<int, std::vector<std::pair<int, std::string>>>> moves = {
        {0, {{3, "20"}, {1, "0.3"}}},             // 882-sample ramps
        {400, {{0, "val 0.71"}}},                 // before the first ramp has landed
        {1000, {{2, "0.4"}}},                     //
        {1290, {{0, "line 3"}, {0, "val 0.05"}}}, // a short ramp, mid-block
        {1300, {{1, "0.95"}}},                    // restart 10 samples later
        {3100, {{2, "0"}}},                       // to the centre: every output sounds
        {3333, {{3, "0"}, {2, "1"}}},             // a jump
    };
    std::vector<Event> events;
    for (const auto& [at, list] : moves)
        for (const auto& [inlet, message] : list)
            for (int j = 0; j < 2; ++j)
                events.push_back({at, "o" + std::to_string(j) + "in" + std::to_string(inlet), message});
    return events;
}

TEST(Multichannel, SameSamplesAsSeparateOutlets)
{
    struct Case {
        int n;
        const char* block;  // block~ of the subpatch; empty: 64
        bool own_buffer;
    };
    const Case cases[] = {
        {2, "", false}, {3, "1", false}, {8, "", true}, {8, "16", false},
        {16, "256 4", false}, {5, "1024", true}, {16, "", true},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.objects = {"-m " + std::to_string(c.n), std::to_string(c.n)};
        s.source = "noise~";
        s.block = c.block;
        s.own_buffer = c.own_buffer;
        s.samples = 6144;
        s.events = same_moves_for_both();
        SCOPED_TRACE(testing::Message() << "N = " << c.n << ", block~ " << c.block << (c.own_buffer ? ", own buffer" : "")
                                        << ", " << host_name());
        expect_same_outputs(run_split(s), 0, 1);
    }
}

TEST(Multichannel, SignalRateSameSamplesAsSeparateOutlets)
{
    // [rondel~ -m -s N] (flags in either order) beside [rondel~ -s N], both
    // steered by the same position and distance signals: channel k carries
    // outlet k's samples. In Pd 0.51 … 0.53 both have separate outlets.
    for (const auto& [flags, n] : {std::pair{"-m -s", 8}, std::pair{"-s -m", 3}, std::pair{"-m -s", 16}})
        for (bool own_buffer : {false, true}) {
            Scenario s;
            s.objects = {std::string(flags) + " " + std::to_string(n), "-s " + std::to_string(n)};
            s.source = "noise~";
            s.position = {"phasor~ 3"};
            s.distance = {"osc~ 2"};
            s.own_buffer = own_buffer;
            s.samples = 4096;
            SCOPED_TRACE(testing::Message() << s.objects[0] << (own_buffer ? ", own buffers" : "") << ", " << host_name());
            expect_same_outputs(run_split(s), 0, 1);
        }
}

TEST(Multichannel, FlagsComeBeforeTheCount)
{
    // N is read after the flags, as Pd's own objects read theirs; a source
    // placed on loudspeaker N shows that there are N outputs, no more and no fewer.
    const std::pair<std::string, int> cases[] = {
        {"-m 8", 8}, {"-m", 2}, {"-m -m 4", 4}, {"-m 2.5", 2}, {"-m 0", 2}, {"-m 20", 16}, {"-m 16", 16}, {"6 -m", 6},
    };
    Scenario s;
    s.objects.clear();
    s.source = "sig~ 1";
    s.samples = 256;
    for (std::size_t j = 0; j < std::size(cases); ++j) {
        const auto& [args, n] = cases[j];
        ASSERT_EQ(outputs_of(args), n) << args;
        s.objects.push_back(args);
        const std::string to = "o" + std::to_string(j) + "in0";
        s.events.push_back({0, to, "line 0"});
        s.events.push_back({0, to, "val " + std::to_string(static_cast<double>(n - 1) / n)});
    }
    const Recording r = run_split(s);
    ASSERT_TRUE(r.ok);
    for (std::size_t j = 0; j < std::size(cases); ++j) {
        const auto& [args, n] = cases[j];
        ASSERT_EQ(r.outlets[j].size(), static_cast<std::size_t>(n));
        EXPECT_GT(r.outlets[j][n - 1][100], 0.99f) << "rondel~ " << args;
        for (int k = 0; k < n - 1; ++k)
            EXPECT_LT(r.outlets[j][k][100], 0.2f) << "rondel~ " << args << ", output " << k + 1;
    }
}

TEST(Multichannel, UnknownFlagsAndWordsAreRefused)
{
    const std::pair<std::string, std::string> cases[] = {
        {"-x 4", said(RONDEL_UNKNOWN_FLAG, "-x")},
        {"-M 4", said(RONDEL_UNKNOWN_FLAG, "-M")},
        {"- 4", said(RONDEL_UNKNOWN_FLAG, "-")},
        {"four", RONDEL_NOT_A_NUMBER},
        {"-m four", RONDEL_NOT_A_NUMBER},
    };
    Canvas c;
    for (const auto& [args, said] : cases)
        c.obj("rondel~ " + args);
    c.quit_after(0);
    const std::string log = run_patch(c.patch());
    EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "couldn't create"), static_cast<int>(std::size(cases))) << log;
    for (const auto& [args, said] : cases)
        EXPECT_GE(count_of(log, said), 1) << "rondel~ " << args << "\n" << log;
}

TEST(Multichannel, OutletsOfAnMObjectInThisHost)
{
    // The plug-in loads with -m objects in the patch in every host: one
    // outlet each where there are multichannel signals, N outlets (and one
    // line for all of them) where there are none. Each object gets a wire
    // from its last outlet and one from the outlet past it: only the second may fail.
    const bool mc = host_version().multichannel();
    const std::pair<std::string, int> cases[] = {{"-m 8", 8}, {"-m 3", 3}, {"-m", 2}, {"-m 16", 16}};
    Canvas c;
    std::vector<std::string> failed;
    for (const auto& [args, n] : cases) {
        const int outlets = mc ? 1 : n;
        const int obj = c.obj("rondel~ " + args), times = c.obj("*~");
        c.connect(obj, outlets - 1, times, 0);
        c.connect(obj, outlets, times, 1);
        failed.push_back("main.pd " + std::to_string(obj) + " " + std::to_string(outlets) + " " +
                         std::to_string(times) + " 1 (rondel~->*~) connection failed");
    }
    c.quit_after(0, true);
    const std::string log = run_patch(c.patch());
    SCOPED_TRACE(host_name());
    EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "couldn't create"), 0) << log;
    EXPECT_EQ(count_of(log, "connection failed"), static_cast<int>(std::size(cases))) << log;
    for (std::size_t j = 0; j < std::size(cases); ++j)
        EXPECT_EQ(count_of(log, failed[j]), 1) << "rondel~ " << cases[j].first << "\n" << log;
    EXPECT_EQ(count_of(log, std::string(kBanner) + "\n"), 1) << log;
    EXPECT_EQ(count_of(log, std::string(kFallback) + "\n"), mc ? 0 : 1) << log;
}

TEST(Multichannel, InputOfSeveralChannelsIsRefusedLikePdsOwnFilters)
{
    SKIP_UNLESS_MULTICHANNEL(true);
    // [rondel~ 4] and [rondel~ -m 4], source at loudspeaker 2, fed one
    // channel, then two, then one again, rewired while DSP is off (so that no
    // half-rewired patch is built). Two channels give one error per object
    // and silent outputs, as [lop~] and [env~] answer such an input; the
    // outputs' buffers held sound just before, so silence must be written.
    Canvas c;
    const int lb = c.obj("loadbang");
    c.connect(lb, 0, c.msg("\\; pd dsp 1"), 0);
    const int one = c.obj("sig~ 1"), two = c.obj("sig~ 2"), both = c.obj("snake~ in 2");
    const int plain = c.obj("rondel~ 4"), multi = c.obj("rondel~ -m 4"), split = c.obj("snake~ out 4");
    const int pack = c.obj("pack f f f f f f f f"), print = c.obj("print OUT"), look = c.obj("t b b b b b b b b");
    const int move = c.msg("line 0 \\, val 0.25");
    c.connect(lb, 0, move, 0);
    c.connect(move, 0, plain, 0);
    c.connect(move, 0, multi, 0);
    c.connect(one, 0, plain, 0);
    c.connect(one, 0, multi, 0);
    c.connect(one, 0, both, 0);
    c.connect(two, 0, both, 1);
    c.connect(multi, 0, split, 0);
    c.connect(pack, 0, print, 0);
    // Signals that are used up before the objects run, so that Pd may hand
    // their buffers (holding 7s) on to the objects' outputs.
    const int sevens = c.obj("sig~ 7"), times = c.obj("*~ 1"), snap = c.obj("snapshot~");
    const int four = c.obj("snake~ in 4"), times4 = c.obj("*~ 1"), out4 = c.obj("snake~ out 4");
    c.connect(sevens, 0, times, 0);
    c.connect(times, 0, snap, 0);
    for (int k = 0; k < 4; ++k)
        c.connect(sevens, 0, four, k);
    c.connect(four, 0, times4, 0);
    c.connect(times4, 0, out4, 0);
    for (int k = 0; k < 8; ++k) {  // snapshots of the 4 + 4 outputs, the pack's left inlet last
        const int s = c.obj("snapshot~");
        c.connect(k < 4 ? plain : split, k % 4, s, 0);
        c.connect(look, k, s, 0);
        c.connect(s, 0, pack, k);
    }
    // Rewired while DSP is off, so that no half-rewired patch is built.
    auto rewire = [&](int from, int to) {
        const auto cord = [&](const char* verb, int source, int sink) {
            return std::string(" \\; pd-main.pd ") + verb + " " + std::to_string(source) + " 0 " +
                   std::to_string(sink) + " 0";
        };
        return "\\; pd dsp 0" + cord("disconnect", from, plain) + cord("disconnect", from, multi) +
               cord("connect", to, plain) + cord("connect", to, multi) + " \\; pd dsp 1";
    };
    // Every 20 ms: look, and the next change.
    const std::string steps[] = {"", rewire(one, both), "", rewire(both, one), "", "\\; pd quit"};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const int later = c.obj("delay " + std::to_string(20 + 20 * static_cast<int>(i)));
        c.connect(lb, 0, later, 0);
        c.connect(later, 0, steps[i].empty() ? look : c.msg(steps[i]), 0);
    }
    const std::string log = run_patch(c.patch());
    SCOPED_TRACE(host_name());
    EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "couldn't create"), 0) << log;
    EXPECT_EQ(count_of(log, "connection failed"), 0) << log;
    // The error names the object, so that Pd can find it; one per object.
    EXPECT_EQ(count_of(log, std::string("error: ") + kRefused), 2) << log;
    std::vector<std::string> seen;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("OUT: ", 0) == 0)
            seen.push_back(line.substr(5));
    const std::string sounding = "0 1 0 0 0 1 0 0", silent = "0 0 0 0 0 0 0 0";
    EXPECT_EQ(seen, std::vector<std::string>({sounding, silent, sounding})) << log;
}

TEST(Multichannel, SignalsOfSeveralChannelsAreRefused)
{
    SKIP_UNLESS_MULTICHANNEL(true);
    // Two channels into the position or the distance inlet of [rondel~ -s 4]
    // and [rondel~ -m -s 4]: one error per object at the DSP build, and
    // silent outputs, although the input is 1 and the outputs' buffers may
    // hold what other signals left there.
    for (int inlet : {1, 2}) {
        Canvas c;
        const int one = c.obj("sig~ 1"), both = c.obj("snake~ in 2");
        const int plain = c.obj("rondel~ -s 4"), multi = c.obj("rondel~ -m -s 4"), split = c.obj("snake~ out 4");
        c.connect(one, 0, both, 0);
        c.connect(one, 0, both, 1);
        for (int obj : {plain, multi}) {
            c.connect(one, 0, obj, 0);
            c.connect(both, 0, obj, inlet);
        }
        c.connect(multi, 0, split, 0);
        const int pack = c.obj("pack f f f f f f f f"), print = c.obj("print OUT"), look = c.obj("t b b b b b b b b");
        c.connect(pack, 0, print, 0);
        for (int k = 0; k < 8; ++k) {
            const int snap = c.obj("snapshot~");
            c.connect(k < 4 ? plain : split, k % 4, snap, 0);
            c.connect(look, k, snap, 0);
            c.connect(snap, 0, pack, k);
        }
        const int lb = c.quit_after(30, true), later = c.obj("delay 20");
        c.connect(lb, 0, later, 0);
        c.connect(later, 0, look, 0);
        const std::string log = run_patch(c.patch());
        SCOPED_TRACE(testing::Message() << "inlet " << inlet + 1 << ", " << host_name());
        EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
        EXPECT_EQ(count_of(log, std::string("error: ") + kRefused), 2) << log;
        EXPECT_EQ(count_of(log, "OUT: 0 0 0 0 0 0 0 0"), 1) << log;
    }
}

TEST(Multichannel, DspRebuildsAndDeletionsWhileRunning)
{
    // A recorded pair, [rondel~ -m 8] and [rondel~ 8], moving all along, while
    // objects with -m are created, wired and deleted in another subpatch (each
    // change rebuilds DSP) and DSP goes off and on: the pair stays equal.
    Scenario s;
    s.objects = {"-m 8", "8"};
    s.source = "noise~";
    s.samples = 8192;
    s.duration = 8192 + 1280;
    s.finite = true;
    s.events = same_moves_for_both();
    const std::string fill = "pd-dyn obj 10 10 noise~; pd-dyn obj 10 40 rondel~ -m 16; pd-dyn obj 10 70 rondel~ -m 3; "
                             "pd-dyn obj 10 100 *~; pd-dyn connect 0 0 1 0; pd-dyn connect 0 0 2 0; "
                             "pd-dyn connect 1 0 3 0; pd-dyn connect 2 0 3 1; pd-dyn obj 10 130 r dyn; "
                             "pd-dyn connect 4 0 1 0; pd-dyn connect 4 0 2 0";
    const std::pair<int, std::string> changes[] = {
        {0, "pd-main.pd obj 600 600 pd dyn"},
        {640, fill},
        {700, "dyn val 0.3"},
        {1300, "pd-dyn clear"},  // deleted mid-ramp of the pair
        {1301, fill},
        {2000, "pd dsp 0"},
        {2100, "pd-dyn clear"},  // deleted while DSP is off
        {2200, fill},
        {2300, "pd dsp 1"},
        {3000, "dyn line 5"},
        {3001, "dyn val 0.9"},
        {3500, "pd-dyn clear"},
        {3600, fill},
        {4000, "pd-dyn clear"},
    };
    for (const auto& [at, text] : changes) {
        // Several messages at one time go out in one box, in order.
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t semi = std::min(text.find("; ", from), text.size());
            const std::string one = text.substr(from, semi - from);
            const std::size_t space = one.find(' ');
            s.events.push_back({at, one.substr(0, space), one.substr(space + 1)});
            from = semi + 2;
        }
    }
    const Recording r = run_split(s);
    SCOPED_TRACE(host_name());
    expect_same_outputs(r, 0, 1);
    for (const auto& obj : r.finite)
        for (const auto& out : obj)
            EXPECT_EQ(std::count(out.begin(), out.end(), 0.0f), 0);
}

}  // namespace

TEST(Multichannel, FlagAfterNIsSaidAndLeftOut)
{
    // As in Pd's own objects a flag after N has no effect: each such object
    // is made as without it (N separate outlets, wired from the last one) and
    // gets one line saying that flags go first. With -verbose the load also
    // says the version, after the banner, which stays as it is.
    const std::pair<std::string, int> cases[] = {{"8 -m", 8}, {"3 -m -m", 3}, {"5 -x", 5}};
    Canvas c;
    for (const auto& [args, n] : cases)
        c.connect(c.obj("rondel~ " + args), n - 1, c.obj("*~"), 0);
    c.quit_after(0, true);
    const std::string log = run_patch(c.patch(), "-verbose");
    SCOPED_TRACE(host_name());
    EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "couldn't create"), 0) << log;
    EXPECT_EQ(count_of(log, "connection failed"), 0) << log;
    EXPECT_EQ(count_of(log, said(RONDEL_FLAG_AFTER_N, "-m") + "\n"), 2) << log;
    EXPECT_EQ(count_of(log, said(RONDEL_FLAG_AFTER_N, "-x") + "\n"), 1) << log;
    EXPECT_EQ(count_of(log, kFallback), 0) << log;
    const std::string version = said(RONDEL_VERSION_LINE, RONDEL_PROJECT_VERSION) + "\n";
    EXPECT_EQ(count_of(log, std::string(kBanner) + "\n"), 1) << log;
    EXPECT_EQ(count_of(log, version), 1) << log;
    EXPECT_LT(log.find(kBanner), log.find(version)) << log;
    Canvas quiet;
    quiet.obj("rondel~ 4");
    quiet.quit_after(0);
    // (Pd 0.51 shows verbose lines on stderr all the same, marked as such.)
    const std::string plain = run_patch(quiet.patch());
    EXPECT_EQ(count_of(plain, said(RONDEL_VERSION_LINE, "")), count_of(plain, "): " + said(RONDEL_VERSION_LINE, "")))
        << "the version line is for -verbose only\n" << plain;
}
