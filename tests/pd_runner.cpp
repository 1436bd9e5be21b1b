#include "pd_runner.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "canvas.hpp"
#include "controls.hpp"
#include "model/rondel_model.hpp"
#include "wav.hpp"

#ifndef RONDEL_PD
#define RONDEL_PD "pd"
#endif
#ifndef RONDEL_PLUGIN_DIR
#define RONDEL_PLUGIN_DIR "."
#endif

namespace rondel::test {

namespace {

std::string escape_semicolons(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == ';' ? std::string("\\;") : std::string(1, c);
    return out;
}

// The runs' files live in one folder per test program ($TMPDIR or /tmp,
// rondel-test-XXXXXX), one folder per test inside it. A test that passes
// takes its folder with it; a failing one keeps its patches and recordings
// and says where they are. Nothing is left once every test has passed.
class ScratchFolders : public testing::EmptyTestEventListener {
public:
    std::string next()
    {
        namespace fs = std::filesystem;
        if (root_.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/rondel-test-XXXXXX";
            if (!mkdtemp(tmpl.data()))
                throw std::runtime_error("cannot make a scratch folder from " + tmpl);
            root_ = tmpl;
        }
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        const fs::path run = fs::path(root_) / (t ? folder(*t) : "outside-tests") / std::to_string(++runs_);
        std::error_code ec;
        fs::create_directories(run, ec);
        if (ec)
            throw std::runtime_error("cannot make " + run.string() + ": " + ec.message());
        return run.string();
    }

    void OnTestEnd(const testing::TestInfo& t) override
    {
        namespace fs = std::filesystem;
        if (root_.empty())
            return;
        const fs::path test = fs::path(root_) / folder(t);
        std::error_code ec;
        if (!fs::exists(test, ec))
            return;
        if (t.result()->Passed())
            fs::remove_all(test, ec);
        else
            std::printf("[ scratch  ] %s kept in %s\n", t.name(), test.c_str());
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (root_.empty() || fs::remove(root_, ec))  // only while empty
            return;
        std::printf("[ scratch  ] kept %s\n", root_.c_str());
        std::fflush(stdout);
    }

private:
    static std::string folder(const testing::TestInfo& t)
    {
        return std::string(t.test_suite_name()) + "." + t.name();
    }

    std::string root_;
    int runs_ = 0;
};

// The tests run under gtest's own main(), so the listener joins while the
// program loads; gtest owns it from then on.
ScratchFolders* const scratch = [] {
    auto* s = new ScratchFolders;
    testing::UnitTest::GetInstance()->listeners().Append(s);
    return s;
}();

}  // namespace

std::string scratch_dir()
{
    return scratch->next();
}

namespace {

// Runs a shell command and returns what it printed, through a file in
// `dir`: Pd under Wine writes its console at once to a file, and waits on
// Wine's server for every write to a pipe. Line ends are "\n" whatever the
// host's (Pd for Windows writes "\r\n"). A failure is marked in the text.
std::string capture(const std::string& cmd, const std::string& dir)
{
    const std::string file = dir + "/console.txt";
    const int status = std::system(("{ " + cmd + "; } >" + file + " 2>&1").c_str());
    std::ifstream in(file, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    out.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n'))
            out += log[i];
    if (status != 0)
        out += "\n" + std::string(kHostFailed) + std::to_string(status) + "]\n";
    return out;
}

}  // namespace

std::string pd_command()
{
    const char* pd = std::getenv("RONDEL_PD");
    if (!pd || !*pd)
        return RONDEL_PD;
    // A relative path still names the same file from the patch's folder.
    char* full = realpath(pd, nullptr);
    const std::string cmd = full ? full : pd;
    std::free(full);
    return cmd;
}

// The plug-in's folder: RONDEL_PLUGIN_DIR from the environment (a build for
// another platform), else this build's.
std::string plugin_dir()
{
    const char* dir = std::getenv("RONDEL_PLUGIN_DIR");
    return dir && *dir ? dir : RONDEL_PLUGIN_DIR;
}

std::string run_patch(const std::string& patch, const std::string& extra, const std::string& environment)
{
    const std::string dir = scratch_dir();
    std::ofstream(dir + "/main.pd") << patch;
    // A wrapper (valgrind, or env with sanitizer runtimes) may come from the environment.
    const char* wrapper = std::getenv("RONDEL_PD_WRAPPER");
    return capture("cd " + dir + " && " + (environment.empty() ? "" : "env " + environment + " ") + "timeout 600 " +
                   (wrapper ? std::string(wrapper) + " " : "") + pd_command() +
                   " -nogui -nosound -batch -noprefs -stderr -path " + plugin_dir() + " " + extra + " -open main.pd",
                   dir);
}

PdVersion host_version()
{
    static const PdVersion v = [] {
        PdVersion r;
        // Asked outside any test's folder: a folder of its own, removed at once.
        namespace fs = std::filesystem;
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/rondel-version-XXXXXX";
        if (!mkdtemp(dir.data()))
            return r;
        const std::string out = capture(pd_command() + " -version", dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
        const std::size_t at = out.find("Pd-");
        if (at != std::string::npos)
            std::sscanf(out.c_str() + at, "Pd-%d.%d", &r.major, &r.minor);
        return r;
    }();
    return v;
}

namespace {

// A word of the creation arguments that is a flag: '-' and no number.
bool is_flag(const std::string& w)
{
    return w[0] == '-' && !std::isdigit(static_cast<unsigned char>(w.size() > 1 ? w[1] : 'x'));
}

}  // namespace

bool has_flag(const std::string& args, const std::string& flag)
{
    std::istringstream words(args);
    for (std::string w; words >> w && is_flag(w);)
        if (w == flag)
            return true;
    return false;
}

int outputs_of(const std::string& args)
{
    std::istringstream words(args);
    std::string w;
    while (words >> w && is_flag(w))
        w.clear();
    return model::output_count(w.empty() ? 0.0f : std::strtof(w.c_str(), nullptr));
}

void expect_digest_in_pd(const char* what, std::uint64_t expected, std::uint64_t (*run)(bool own_buffer, std::string& log))
{
    for (bool own_buffer : {false, true}) {
        SCOPED_TRACE(own_buffer ? "input through [*~ 1]" : "input straight from tabplay~");
        std::string log;
        const std::uint64_t got = run(own_buffer, log);
        EXPECT_EQ(log.find(kHostFailed), std::string::npos) << log;
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(got));
        std::printf("%s: %s%s\n", what, hex, own_buffer ? " (input through [*~ 1])" : "");
        EXPECT_EQ(got, expected) << what << " " << hex << "\n" << log;
    }
}

Recording run_in_pd(const Scenario& s, const std::vector<int>& outlets)
{
    const std::string dir = scratch_dir();
    const std::string wav = dir + "/rec.wav";

    std::vector<std::string> arrays = {"rin"};
    const bool position = !s.position.empty(), distance = !s.distance.empty();
    if (position)
        arrays.push_back("rpos");
    if (distance)
        arrays.push_back("rdist");
    for (std::size_t j = 0; j < s.objects.size(); ++j)
        for (int k = 0; k < outlets[j]; ++k)
            arrays.push_back("r" + std::to_string(j) + "_" + std::to_string(k));
    if (s.finite)
        for (std::size_t j = 0; j < s.objects.size(); ++j)
            for (int k = 0; k < outlets[j]; ++k)
                arrays.push_back("f" + std::to_string(j) + "_" + std::to_string(k));

    // The objects and their recorders live in a subpatch, which may carry its own block size.
    Canvas sub;
    if (!s.block.empty())
        sub.obj("block~ " + s.block);
    int source = sub.obj(s.source);
    if (host_traits().double_samples) {
        // Pd64: the input rounded to 24 significant bits (Veltkamp's split),
        // so that a float holds it, as in every other host.
        const int scaled = sub.obj("*~ 536870913");
        const int diff = sub.obj("-~");
        const int high = sub.obj("-~");
        sub.connect(source, 0, scaled, 0);
        sub.connect(scaled, 0, diff, 0);
        sub.connect(source, 0, diff, 1);
        sub.connect(scaled, 0, high, 0);
        sub.connect(diff, 0, high, 1);
        source = high;
    }
    const int rec = sub.obj("r rec");
    // Each signal recorded as the objects take it.
    auto recorded_source = [&](const std::vector<std::string>& boxes, const std::string& array) {
        int from = boxes.empty() ? source : -1;
        for (const std::string& box : boxes) {
            const int next = sub.obj(box);
            if (from >= 0)
                sub.connect(from, 0, next, 0);
            from = next;
        }
        const int w = sub.obj("tabwrite~ " + array);
        sub.connect(from, 0, w, 0);
        sub.connect(rec, 0, w, 0);
        return from;
    };
    recorded_source({}, "rin");
    const int pos = position ? recorded_source(s.position, "rpos") : -1;
    const int dist = distance ? recorded_source(s.distance, "rdist") : -1;
    // A signal into inlet `inlet` of `obj`, through a [*~ 1] of its own if asked.
    auto feed = [&](int from, int obj, int inlet) {
        if (s.own_buffer) {
            const int copy = sub.obj("*~ 1");  // x * 1 is x exactly
            sub.connect(from, 0, copy, 0);
            from = copy;
        }
        sub.connect(from, 0, obj, inlet);
    };
    for (std::size_t j = 0; j < s.objects.size(); ++j) {
        int obj = sub.obj("rondel~" + (s.objects[j].empty() ? "" : " " + s.objects[j]));
        feed(source, obj, 0);
        if (signal_rate(s.objects[j])) {
            if (position)
                feed(pos, obj, 1);
            if (distance)
                feed(dist, obj, 2);
        }
        for (int i = 0; i < 4; ++i) {
            const int r = sub.obj("r o" + std::to_string(j) + "in" + std::to_string(i));
            sub.connect(r, 0, obj, i);
        }
        if (s.split_multichannel && has_flag(s.objects[j], "-m")) {
            const int split = sub.obj("snake~ out " + std::to_string(outlets[j]));
            sub.connect(obj, 0, split, 0);
            obj = split;
        }
        for (int k = 0; k < outlets[j]; ++k) {
            const std::string tag = std::to_string(j) + "_" + std::to_string(k);
            const int w = sub.obj("tabwrite~ r" + tag);
            sub.connect(obj, k, w, 0);
            sub.connect(rec, 0, w, 0);
            if (s.finite) {
                const int test = sub.obj("expr~ ($v1*0) == 0");
                const int fw = sub.obj("tabwrite~ f" + tag);
                sub.connect(obj, k, test, 0);
                sub.connect(test, 0, fw, 0);
                sub.connect(rec, 0, fw, 0);
            }
        }
    }

    std::string at_load;  // subpatches take their loadbang before the patch that holds them
    for (const Event& e : s.events)
        if (e.at < 0)
            at_load += "; " + e.to + " " + e.message + " ";
    if (!at_load.empty()) {
        const int lb = sub.obj("loadbang");
        const int m = sub.msg(escape_semicolons(at_load));
        sub.connect(lb, 0, m, 0);
    }

    Canvas top;
    const int lb = top.obj("loadbang");
    const int start = top.msg(s.record_at ? "\\; pd dsp 1" : "\\; pd dsp 1 \\; rec bang");
    top.connect(lb, 0, start, 0);
    if (s.record_at) {
        const int d = top.obj("delay " + std::to_string(s.record_at) + " 1 samp");
        const int m = top.msg("\\; rec bang");
        top.connect(lb, 0, d, 0);
        top.connect(d, 0, m, 0);
    }
    for (const std::string& a : arrays)
        top.obj("array define " + a + " " + std::to_string(s.samples));
    std::map<int, std::string> at;  // one message box per time keeps the events in order
    for (const Event& e : s.events) {
        if (e.at < 0)
            continue;
        if (e.message == "nan") {  // no message box can hold one: make it
            const int d = top.obj("delay " + std::to_string(e.at) + " 1 samp");
            const int x = top.obj("expr sqrt(-1)");
            const int snd = top.obj("s " + e.to);
            top.connect(lb, 0, d, 0);
            top.connect(d, 0, x, 0);
            top.connect(x, 0, snd, 0);
        } else {
            at[e.at] += "; " + e.to + " " + e.message + " ";
        }
    }
    for (const auto& [time, text] : at) {
        const int d = top.obj("delay " + std::to_string(time) + " 1 samp");
        const int m = top.msg(escape_semicolons(text));
        top.connect(lb, 0, d, 0);
        top.connect(d, 0, m, 0);
    }
    top.write_and_quit(lb, s.duration ? s.duration : s.record_at + s.samples, wav, arrays);

    const std::string patch = "#N canvas 0 0 800 600 12;\n" + top.text() +
                              "#N canvas 0 0 600 600 dut 0;\n" + sub.text() + "#X restore 400 10 pd dut;\n";
    Recording r;
    r.log = run_patch(patch, "-r " + std::to_string(s.rate) + " " + s.pd_flags, s.environment);
    auto ch = tools::read_float_wav(wav);
    if (ch.size() != arrays.size())
        return r;
    std::size_t next = 0;
    r.input = ch[next++];
    if (position)
        r.position = ch[next++];
    if (distance)
        r.distance = ch[next++];
    r.outlets.resize(s.objects.size());
    for (std::size_t j = 0; j < s.objects.size(); ++j)
        for (int k = 0; k < outlets[j]; ++k)
            r.outlets[j].push_back(ch[next++]);
    if (s.finite) {
        r.finite.resize(s.objects.size());
        for (std::size_t j = 0; j < s.objects.size(); ++j)
            for (int k = 0; k < outlets[j]; ++k)
                r.finite[j].push_back(ch[next++]);
    }
    r.ok = true;
    return r;
}

namespace {

// The smallest float a recording keeps where the host clears tiny values
// (PD_BIGORSMALL on x86: a biased exponent below 64).
constexpr float kSmallestKept = 0x1p-63f;

HostTraits probe_host()
{
    // Constant signals: -0 (0 times -1), a tiny value, the two floats on
    // either side of the x86 limit, and 2^24 + 1 - 2^24, which is 1 only
    // where a signal holds more than a float.
    const float probes[] = {1e-30f, kSmallestKept, std::nextafter(kSmallestKept, 0.0f)};
    Canvas c;
    const int lb = c.obj("loadbang");
    const int start = c.msg("\\; pd dsp 1");
    c.connect(lb, 0, start, 0);
    const std::string dir = scratch_dir();
    std::vector<std::string> arrays;
    for (int j = 0; j < 5; ++j) {
        arrays.push_back("p" + std::to_string(j));
        c.obj("array define p" + std::to_string(j) + " 64");
    }
    std::vector<int> sources;
    const int zero = c.obj("sig~ 0");
    sources.push_back(c.obj("*~ -1"));
    c.connect(zero, 0, sources.back(), 0);
    for (float p : probes) {
        char text[64];
        std::snprintf(text, sizeof text, "sig~ %.9g", static_cast<double>(p));
        sources.push_back(c.obj(text));
    }
    const int wide = c.obj("sig~ 16777217");
    sources.push_back(c.obj("-~ 16777216"));
    c.connect(wide, 0, sources.back(), 0);
    for (int j = 0; j < 5; ++j) {
        const int w = c.obj("tabwrite~ " + arrays[j]);
        c.connect(sources[j], 0, w, 0);
        c.connect(lb, 0, w, 0);
    }
    c.write_and_quit(lb, 256, dir + "/probe.wav", arrays);

    HostTraits rule;
    rule.log = run_patch(c.patch());
    const auto ch = tools::read_float_wav(dir + "/probe.wav");
    if (ch.size() != 5 || ch[0].size() != 64)
        return rule;
    auto kept = [&](int j, float want) {
        return std::bit_cast<std::uint32_t>(ch[j][10]) == std::bit_cast<std::uint32_t>(want);
    };
    auto cleared = [&](int j) { return std::bit_cast<std::uint32_t>(ch[j][10]) == 0u; };
    rule.keeps_negative_zero = kept(0, -0.0f);
    const bool zero_read = rule.keeps_negative_zero || cleared(0);
    if (kept(1, probes[0]) && kept(2, probes[1]) && kept(3, probes[2]))
        rule.keeps_tiny = true;
    else if (cleared(1) && kept(2, probes[1]) && cleared(3))
        rule.keeps_tiny = false;
    else
        return rule;  // neither rule: the tests say so
    rule.double_samples = ch[4][10] == 1.0f;
    rule.known = zero_read && (rule.double_samples || ch[4][10] == 0.0f);
    return rule;
}

}  // namespace

const HostTraits& host_traits()
{
    static const HostTraits traits = probe_host();
    return traits;
}

float HostTraits::recorded(float x) const
{
    if (!keeps_tiny && std::fabs(x) < kSmallestKept)
        return 0.0f;
    if (!keeps_negative_zero && x == 0.0f)
        return 0.0f;
    return x;
}

}  // namespace rondel::test
