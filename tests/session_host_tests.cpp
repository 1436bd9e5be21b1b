// The shared session played through the real host: every object of the
// session fed its own stretch of the session's input, every message placed
// between the samples the session puts it between, every output sample
// digested as the unit tests digest the kernel's, and the digest compared
// with tests/session_digest.txt.
//
// Pd takes messages only between ticks of 64 samples, and the session moves
// between any two samples. So the objects run in a subpatch downsampled by
// 64 with a block of one sample, in a host running at 64 times 44100 Hz: the
// subpatch runs at 44100 Hz, one sample per tick, and a message sent before
// tick t lands before the subpatch's sample t. The outputs are read with
// snapshot~ into arrays rather than with tabwrite~, which on x86 clears -0
// and tiny values: the digest needs every sample's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "object_model.hpp"
#include "pd_runner.hpp"
#include "shared_vectors.hpp"
#include "wav.hpp"

using namespace rondel;
using namespace rondel::test;

namespace {

constexpr int kSubRate = 44100;
constexpr int kTick = 64;  // the host's samples per subpatch sample

std::string number(float f)
{
    if (std::isinf(f))
        return f > 0 ? "1e999" : "-1e999";  // read as infinities, in either float size
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(f));  // a double: exact in Pd64 too
    return text;
}

// Runs the session once on all its objects; `own_buffer` feeds each object
// through a [*~ 1] of its own, whose buffer Pd may hand on to an outlet.
// Returns the digest of the recorded outputs, in the session's order.
std::uint64_t session_in_pd(bool own_buffer, std::string& log)
{
    const std::vector<Step> steps = session();
    int length = 0;
    for (const Step& s : steps)
        if (s.kind == Step::kBlock)
            length += static_cast<int>(s.value);

    std::vector<int> outputs;
    for (float arg : kSessionArguments)
        outputs.push_back(output_count(arg));

    Canvas sub;
    sub.obj("block~ 1 1 " + std::to_string(1.0 / kTick));
    const int load = sub.obj("loadbang");
    const int tick = sub.obj("r tick");
    std::uint32_t noise = 0x2545f491u;
    std::vector<std::string> arrays;
    for (std::size_t j = 0; j < kSessionArguments.size(); ++j) {
        const std::string input = "n" + std::to_string(j);
        std::string values = input + " 0";
        for (float x : session_input(length, noise))
            values += " " + number(x);
        sub.obj("array define " + input + " " + std::to_string(length));
        const int fill = sub.msg("\\; " + values);
        const int play = sub.obj("tabplay~ " + input);
        sub.connect(load, 0, fill, 0);  // loadbang's order: filled, then started
        sub.connect(load, 0, play, 0);
        int source = play;
        if (own_buffer) {
            source = sub.obj("*~ 1");  // x * 1 is x exactly
            sub.connect(play, 0, source, 0);
        }
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.9g", static_cast<double>(kSessionArguments[j]));
        const int obj = sub.obj(std::string("rondel~ ") + arg);
        sub.connect(source, 0, obj, 0);
        for (int i = 0; i < 4; ++i)
            sub.connect(sub.obj("r o" + std::to_string(j) + "in" + std::to_string(i)), 0, obj, i);
        for (int k = 0; k < outputs[j]; ++k) {
            const std::string a = "r" + std::to_string(j) + "_" + std::to_string(k);
            arrays.push_back(a);
            const int snap = sub.obj("snapshot~"), write = sub.obj("tabwrite " + a);
            sub.connect(obj, k, snap, 0);
            sub.connect(tick, 0, snap, 0);
            sub.connect(snap, 0, write, 0);
            sub.connect(sub.obj("r index"), 0, write, 1);
        }
    }

    Canvas top;
    const int lb = top.obj("loadbang");
    top.connect(lb, 0, top.msg("\\; pd dsp 1"), 0);
    for (const std::string& a : arrays)
        top.obj("array define " + a + " " + std::to_string(length));
    // Before every tick the subpatch's last sample is read: the one of tick
    // t - 1 goes to index t - 1 (tick 0's read of nothing lands on index 0
    // and is overwritten).
    tick_clock(top, lb, kTick);

    // The session's messages, in its order, each before the sample it precedes.
    std::map<int, std::vector<std::pair<std::string, std::string>>> at;  // time: (receiver, message)
    int now = 0;
    for (const Step& s : steps) {
        if (s.kind == Step::kBlock) {
            now += static_cast<int>(s.value);
            continue;
        }
        if (s.kind == Step::kDspOff || s.kind == Step::kDspOn) {
            at[now].push_back({"pd", s.kind == Step::kDspOn ? "dsp 1" : "dsp 0"});
            continue;
        }
        for (std::size_t j = 0; j < kSessionArguments.size(); ++j) {
            const std::string o = "o" + std::to_string(j) + "in";
            switch (s.kind) {
            case Step::kVal: at[now].push_back({o + "0", "val"}); break;
            case Step::kDist: at[now].push_back({o + "0", "dist"}); break;
            case Step::kLine: at[now].push_back({o + "0", "line"}); break;
            case Step::kValInlet: at[now].push_back({o + "1", ""}); break;
            case Step::kDistInlet: at[now].push_back({o + "2", ""}); break;
            case Step::kLineInlet: at[now].push_back({o + "3", ""}); break;
            default: break;
            }
            at[now].back().second += (at[now].back().second.empty() ? "" : " ") +
                                      (std::isnan(s.value) ? std::string("nan") : number(s.value));
        }
    }
    for (const auto& [time, messages] : at) {
        const int when = top.obj("delay " + std::to_string(time * kTick) + " 1 samp");
        top.connect(lb, 0, when, 0);
        // A trigger fires right to left: the first message on its last outlet.
        std::string bangs = "t";
        for (std::size_t i = 0; i < messages.size(); ++i)
            bangs += " b";
        const int seq = top.obj(bangs);
        top.connect(when, 0, seq, 0);
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const auto& [to, message] = messages[i];
            const int outlet = static_cast<int>(messages.size() - 1 - i);
            const std::size_t nan = message.find("nan");
            if (nan == std::string::npos) {
                top.connect(seq, outlet, top.msg("\\; " + to + " " + message), 0);
                continue;
            }
            // No message box holds a NaN: it is made, and its selector put before it.
            const int make = top.obj("expr sqrt(-1)");
            top.connect(seq, outlet, make, 0);
            int last = make;
            if (nan > 0) {
                const int prepend = top.obj("list prepend " + message.substr(0, nan - 1)), trim = top.obj("list trim");
                top.connect(make, 0, prepend, 0);
                top.connect(prepend, 0, trim, 0);
                last = trim;
            }
            top.connect(last, 0, top.obj("s " + to), 0);
        }
    }

    const std::string wav = scratch_dir() + "/session.wav";
    top.write_and_quit(lb, length * kTick + kTick / 2, wav, arrays);
    const std::string patch = "#N canvas 0 0 800 600 12;\n" + top.text() + "#N canvas 0 0 600 600 session 0;\n" +
                              sub.text() + "#X restore 400 10 pd session;\n";
    log = run_patch(patch, "-r " + std::to_string(kSubRate * kTick));

    const auto recorded = tools::read_float_wav(wav);
    if (recorded.size() != arrays.size())
        return 0;
    Digest digest;
    std::size_t first = 0;  // the object's first recording
    for (std::size_t j = 0; j < kSessionArguments.size(); ++j) {
        int start = 0;
        for (const Step& s : steps) {
            if (s.kind != Step::kBlock)
                continue;
            const int n = static_cast<int>(s.value);
            for (int k = 0; k < outputs[j]; ++k)
                for (int i = 0; i < n; ++i)
                    digest.add(recorded[first + k][start + i]);
            start += n;
        }
        first += outputs[j];
    }
    return digest.value;
}

TEST(Host, SharedSessionGivesTheSharedDigest)
{
    expect_digest_in_pd("session digest", kSessionDigest, session_in_pd);
}

}  // namespace
