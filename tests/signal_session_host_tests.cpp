// The signal-rate session (signal_session.hpp) played through the real host:
// its three signals read from a float WAV file into arrays and played into
// every session object, every output sample read back with its bits and
// digested, against tests/signal_digest.txt.
//
// Recording with tabwrite~ would clear -0 and tiny values on x86, so the
// objects run in a subpatch downsampled by 64 with a block of one sample, in
// a host at 64 times 44100 Hz, and each sample is read with snapshot~ before
// the next tick, as the shared session's host test reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "pd_runner.hpp"
#include "signal_session.hpp"
#include "wav.hpp"

using namespace rondel;
using namespace rondel::test;

namespace {

constexpr int kTick = 64;  // the host's samples per subpatch sample

// Runs the session on all its objects; `own_buffer` feeds each object its
// signals through [*~ 1]s of its own, whose buffers Pd may hand on to outlets.
std::uint64_t signal_session_in_pd(bool own_buffer, std::string& log)
{
    const SignalSession session = signal_session();
    const std::string dir = scratch_dir(), signals = dir + "/signals.wav", wav = dir + "/outputs.wav";
    if (!tools::write_float_wav(signals, {session.in, session.pos, session.dist})) {
        log = "cannot write " + signals;
        return 0;
    }
    const std::string length = std::to_string(kSignalLength);

    Canvas sub;
    sub.obj("block~ 1 1 " + std::to_string(1.0 / kTick));
    const int load = sub.obj("loadbang"), order = sub.obj("t b b");
    sub.connect(load, 0, order, 0);
    const int read = sub.msg("read " + signals + " sin spos sdist"), filer = sub.obj("soundfiler");
    sub.connect(order, 1, read, 0);  // read first, then played
    sub.connect(read, 0, filer, 0);
    int play[3];
    for (int i = 0; i < 3; ++i) {
        const std::string name = i == 0 ? "sin" : i == 1 ? "spos" : "sdist";
        sub.obj("array define " + name + " " + length);
        play[i] = sub.obj("tabplay~ " + name);
        sub.connect(order, 0, play[i], 0);
    }
    const int tick = sub.obj("r tick"), index = sub.obj("r index");
    std::vector<std::string> arrays;
    for (std::size_t j = 0; j < kSignalArguments.size(); ++j) {
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.9g", static_cast<double>(kSignalArguments[j]));
        const int obj = sub.obj(std::string("rondel~ -s ") + arg);
        for (int i = 0; i < 3; ++i) {
            int from = play[i];
            if (own_buffer) {
                from = sub.obj("*~ 1");  // x * 1 is x exactly
                sub.connect(play[i], 0, from, 0);
            }
            sub.connect(from, 0, obj, i);
        }
        for (int k = 0; k < output_count(kSignalArguments[j]); ++k) {
            const std::string a = "r" + std::to_string(j) + "_" + std::to_string(k);
            arrays.push_back(a);
            const int snap = sub.obj("snapshot~"), write = sub.obj("tabwrite " + a);
            sub.connect(obj, k, snap, 0);
            sub.connect(tick, 0, snap, 0);
            sub.connect(snap, 0, write, 0);
            sub.connect(index, 0, write, 1);
        }
    }

    // Before every tick the subpatch's last sample is read: the one of tick
    // t - 1 goes to index t - 1. The arrays are written out before the
    // next tick, whose index would land on the last sample.
    Canvas top;
    const int lb = top.obj("loadbang");
    top.connect(lb, 0, top.msg("\\; pd dsp 1"), 0);
    for (const std::string& a : arrays)
        top.obj("array define " + a + " " + length);
    tick_clock(top, lb, kTick);
    top.write_and_quit(lb, kSignalLength * kTick + kTick / 2, wav, arrays);
    const std::string patch = "#N canvas 0 0 800 600 12;\n" + top.text() + "#N canvas 0 0 600 600 session 0;\n" +
                              sub.text() + "#X restore 400 10 pd session;\n";
    log = run_patch(patch, "-r " + std::to_string(44100 * kTick));

    const auto recorded = tools::read_float_wav(wav);
    if (recorded.size() != arrays.size())
        return 0;
    std::size_t next_array = 0;
    return signal_digest([&](int n, const SignalSession&) {
        std::vector<std::vector<float>> out;
        for (int k = 0; k < n; ++k)
            out.push_back(recorded[next_array++]);
        return out;
    });
}

TEST(Host, SignalSessionGivesTheSignalDigest)
{
    expect_digest_in_pd("signal digest", kSignalDigest, signal_session_in_pd);
}

}  // namespace
