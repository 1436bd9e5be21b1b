// The Windows plug-in, loaded with LoadLibrary into a program whose pd.dll is
// the stand-in host, driven like Pd drives it, and compared with the vectors
// the Linux tests use. Run under Wine: wine64 windows_run.exe
// Built on Linux with tests/macho/ (RONDEL_MACHO_RUN, the file name), the
// same run loads a slice of the macOS plug-in with the Mach-O loader there.
#ifdef RONDEL_MACHO_RUN
#include "macho_load.hpp"
#else
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls.hpp"
#include "shared_vectors.hpp"
#include "signal_session.hpp"
#include "said.hpp"
#include "standin.h"

using namespace rondel::test;

namespace {

int passed = 0, failed = 0;

const char* const kBanner = RONDEL_BANNER;

void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

std::uint32_t bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

t_atom float_atom(float f)
{
    t_atom a;
    a.a_type = A_FLOAT;
    a.a_w.w_float = f;
    return a;
}

t_atom symbol_atom(const char* s)
{
    t_atom a;
    a.a_type = A_SYMBOL;
    a.a_w.w_symbol = gensym(s);
    return a;
}

// One object with its signals, as the host would wire it.
struct Box {
    void* obj;
    int n;       // outputs
    bool multi;  // made with -m in a host with multichannel signals: one outlet of n channels
    int inputs;  // signal inlets: 1, or 3 with -s (input, position, distance)
    int block = -1, channels = 0;
    std::vector<t_sample*> in_vecs;
    std::vector<t_signal*> own;  // inputs, then one signal per outlet
    std::vector<t_signal*> sp;

    Box(t_class* c, float arg, bool flag = false, bool signals = false)
        : obj(create(c, arg, flag, signals)), n(rondel::output_count(arg)), multi(flag && standin_multichannel()),
          inputs(signals ? 3 : 1)
    {
    }

    static void* create(t_class* c, float arg, bool flag, bool signals)
    {
        std::vector<t_atom> a;
        if (flag)
            a.push_back(symbol_atom("-m"));
        if (signals)
            a.push_back(symbol_atom("-s"));
        a.push_back(float_atom(arg));
        return standin_create(c, static_cast<int>(a.size()), a.data());
    }

    // One block of `in`; the position and distance inlets, if any, play
    // their constants, as the host plays an unconnected signal inlet's.
    std::vector<std::vector<float>> run(const std::vector<float>& in, int alias = -1, int in_channels = 1)
    {
        std::vector<std::vector<float>> signals = {in};
        for (int i = 1; i < inputs; ++i) {
            t_float f = 0;
            check(standin_inlet_constant(obj, i, &f), "signal inlet " + std::to_string(i + 1) + " has a constant");
            signals.emplace_back(in.size(), static_cast<float>(f));
        }
        return run_signals(signals, alias, in_channels);
    }

    // Runs one block of the signals (the input on every input channel), each
    // in its own buffer or, from output `alias` (counted from 0) on, in an
    // output's (the host with multichannel signals hands a freed input's
    // vector on to that output).
    std::vector<std::vector<float>> run_signals(const std::vector<std::vector<float>>& signals, int alias = -1,
                                                int in_channels = 1)
    {
        const int len = static_cast<int>(signals[0].size());
        const int outlets = multi ? 1 : n;
        if (len != block || in_channels != channels) {  // the host rebuilds the chain when the block size changes
            block = len;
            channels = in_channels;
            own.assign(inputs + outlets, nullptr);
            in_vecs.clear();
            for (int i = 0; i < inputs; ++i) {
                own[i] = standin_signal(len, i ? 1 : channels);
                in_vecs.push_back(own[i]->s_vec);
            }
            for (int k = 0; k < outlets; ++k)
                own[inputs + k] = standin_signal(len, 1);
        }
        sp = own;
        for (int i = 0; i < inputs; ++i) {
            own[i]->s_vec = in_vecs[i];
            // Never two different signals in one buffer: each input its own output.
            if (alias >= 0 && !multi && i < n) {
                const int k = (alias + i) % n;
                own[i]->s_vec = own[inputs + k]->s_vec;
                if (standin_multichannel())
                    standin_reuse(k, own[i]->s_vec);
            }
            for (int ch = 0; ch < (i ? 1 : channels); ++ch)  // exact for doubles (Pd64) too
                std::copy(signals[i].begin(), signals[i].end(), own[i]->s_vec + ch * len);
        }
        check(standin_dsp(obj, sp.data()), "the dsp method adds a routine");
        standin_run();
        std::vector<std::vector<float>> out(n);  // Pd64's samples rounded to float
        for (int k = 0; k < n; ++k) {
            const t_sample* v = multi ? sp[inputs]->s_vec + k * len : sp[inputs + k]->s_vec;
            out[k].assign(v, v + len);
        }
        return out;
    }
};

}  // namespace

#ifdef RONDEL_MACHO_RUN
const char* const kRun = "darwin run";
#else
const char* const kRun = "windows run";
#endif

int main()
{
    standin_set_samplerate(44100);
#ifdef RONDEL_MACHO_RUN
    std::string error;
    auto setup = macho_load(RONDEL_MACHO_RUN, error);
    check(setup != nullptr, std::string(RONDEL_MACHO_RUN) + " loaded, rondel_tilde_setup in its exports" +
                                (error.empty() ? "" : ": " + error));
#else
    HMODULE dll = LoadLibraryA("rondel~.dll");
    check(dll != nullptr, "LoadLibrary rondel~.dll");
    if (!dll) {
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    auto setup = reinterpret_cast<void (*)()>(GetProcAddress(dll, "rondel_tilde_setup"));
    check(setup != nullptr, "rondel_tilde_setup is exported");
#endif
    if (!setup) {
        std::printf("%s: %d passed, %d failed\n", kRun, passed, failed);
        return 1;
    }
    setup();
    check(std::string(standin_posts()) == std::string(kBanner) + "\n", "banner posted once");
    t_class* c = standin_find_class("rondel~");
    check(c != nullptr, "class rondel~ registered");
    if (!c)
        return 1;
    int onset;
    const char* help;
    size_t size;
    standin_class_info(c, &onset, &help, &size);
    check(onset > 0 && static_cast<size_t>(onset) < size, "main signal inlet registered inside the record");
    check(help && std::string(help) == "rondel~", "help symbol rondel~");
    const bool mc = standin_multichannel();
    std::printf("stand-in host %s multichannel signals\n", mc ? "with" : "without");
    check(((standin_class_flags(c) & 0x10) != 0) == mc, "the class is multichannel where the host has it");

    // Outlets and inlets for creation arguments.
    const std::pair<float, int> counts[] = {{0, 2}, {1, 2}, {-3, 2}, {2.5f, 2}, {15.9f, 15}, {16.5f, 16}, {17, 16},
                                            {std::nanf(""), 2}};
    for (auto [arg, n] : counts)
        for (bool flag : {false, true}) {
            Box b(c, arg, flag);
            const std::string what = std::string(flag ? "-m " : "") + std::to_string(arg);
            check(b.obj && b.n == n && standin_signal_outlets(b.obj) == (b.multi ? 1 : n), "outlets for " + what);
            check(standin_extra_inlets(b.obj) == 3, "three float inlets for " + what);
        }
    const std::string fallback = std::string(RONDEL_FALLBACK) + "\n";
    check(std::string(standin_posts()).find(fallback) == (mc ? std::string::npos : std::strlen(kBanner) + 1) &&
              std::string(standin_posts()).rfind(fallback) == std::string(standin_posts()).find(fallback),
          mc ? "no word about -m" : "-m without multichannel signals said once, after the banner");
    {
        t_atom a[] = {symbol_atom("-x"), float_atom(4)};
        check(!standin_create(c, 2, a) && std::string(standin_posts()).find("error: " + said(RONDEL_UNKNOWN_FLAG, "-x")) !=
                                               std::string::npos,
              "an unknown flag is refused");
    }

    // Worked targets, read off the outputs of a constant 1 after an immediate move.
    for (const WorkedCase& w : kWorkedTargets) {
        Box b(c, static_cast<float>(w.n));
        standin_message(b.obj, "line", true, 0);
        standin_message(b.obj, "dist", true, w.dist);
        standin_message(b.obj, "val", true, w.pos);
        const auto out = b.run(std::vector<float>(8, 1.0f));
        bool same = b.n == w.n;
        for (int k = 0; same && k < w.n; ++k)
            same = bits(out[k][0]) == bits(w.expected[k]) && bits(out[k][7]) == bits(w.expected[k]);
        check(same, "worked targets N = " + std::to_string(w.n) + ", position " + std::to_string(w.pos) +
                        ", dist " + std::to_string(w.dist));
    }

    // The ramp rule: R = 3 gives four steps, the last one the snap.
    {
        Box b(c, 2);
        standin_message(b.obj, "line", true, 0);
        standin_message(b.obj, "val", true, 0.5f);  // output 2 only
        b.run(std::vector<float>(4, 1.0f));
        standin_message(b.obj, "line", true, 3.0f * 1000 / 44100 + 1e-6f);
        standin_message(b.obj, "val", true, 0);
        const auto out = b.run(std::vector<float>(6, 1.0f));
        check(out[0] == std::vector<float>({0.25f, 0.5f, 0.75f, 1, 1, 1}), "R = 3: 0.25, 0.5, 0.75, 1, then 1");
    }

    // The shared session, every output sample digested, once with the input
    // in its own buffer and once sharing an output's buffer, for [rondel~ N]
    // and for [rondel~ -m N].
    for (bool flag : {false, true})
        for (int shared = 0; shared < 2; ++shared) {
            Digest digest;
            std::uint32_t noise = 0x2545f491u;
            for (float arg : kSessionArguments) {
                Box b(c, arg, flag);
                int turn = 0;
                for (const Step& s : session()) {
                    switch (s.kind) {
                    case Step::kVal: standin_message(b.obj, "val", true, s.value); break;
                    case Step::kDist: standin_message(b.obj, "dist", true, s.value); break;
                    case Step::kLine: standin_message(b.obj, "line", true, s.value); break;
                    case Step::kValInlet: standin_inlet_float(b.obj, 1, s.value); break;
                    case Step::kDistInlet: standin_inlet_float(b.obj, 2, s.value); break;
                    case Step::kLineInlet: standin_inlet_float(b.obj, 3, s.value); break;
                    case Step::kBlock: {
                        const int alias = shared ? turn++ % b.n : -1;
                        for (const auto& out : b.run(session_input(static_cast<int>(s.value), noise), alias))
                            for (float x : out)
                                digest.add(x);
                        break;
                    }
                    }
                }
            }
            char hex[32];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.value));
            std::printf("session digest: 0x%s%s%s\n", hex, flag ? " with -m" : "",
                        shared ? " (input sharing an output's buffer)" : "");
            check(digest.value == kSessionDigest, std::string("session digest ") + hex + (flag ? " with -m" : "") +
                                                      (shared ? " (input sharing an output's buffer)" : ""));
        }

    // -s: two signal inlets whose constants are a new object's position and
    // distance, set by `val` and `dist`; `line` does nothing and says so once.
    {
        Box b(c, 4, false, true);
        t_float pos = -1, dist = -1;
        check(standin_extra_inlets(b.obj) == 3 && standin_inlet_constant(b.obj, 1, &pos) &&
                  standin_inlet_constant(b.obj, 2, &dist) && pos == 0 && dist == 1,
              "-s: position and distance inlets take signals, first constants 0 and 1");
        standin_message(b.obj, "val", true, 0.25f);
        standin_message(b.obj, "dist", true, 0.5f);
        check(standin_inlet_constant(b.obj, 1, &pos) && standin_inlet_constant(b.obj, 2, &dist) && pos == 0.25f &&
                  dist == 0.5f,
              "-s: val and dist set the inlets' constants");
        const std::size_t before = std::string(standin_posts()).size();
        standin_message(b.obj, "line", true, 20);
        standin_inlet_float(b.obj, 3, 30);
        check(std::string(standin_posts()).substr(before) == std::string(RONDEL_LINE_IGNORED) + "\n",
              "-s: line said once");
        const auto out = b.run(std::vector<float>(8, 1.0f));
        float want[4];
        rondel::kTargetRoutines[4](0.25f, 0.5f, want);
        bool same = true;
        for (int k = 0; k < 4; ++k)
            same = same && bits(out[k][7]) == bits(want[k]);
        check(same, "-s: the constants' gains are the message path's");
    }

    // The signal-rate session, in blocks of many lengths, its signals in
    // buffers of their own and in the outputs', for -s and -m -s.
    for (bool flag : {false, true})
        for (bool shared : {false, true}) {
            const int blocks[] = {64, 1, 37, 100, 3, 512, 8, 1024, 7, 256};
            const std::uint64_t digest = signal_digest([&](int n, const SignalSession& s) {
                Box b(c, static_cast<float>(n), flag, true);
                std::vector<std::vector<float>> out(n);
                for (int at = 0, turn = 0; at < kSignalLength; ++turn) {
                    const int len = std::min(blocks[turn % std::size(blocks)], kSignalLength - at);
                    auto slice = [&](const std::vector<float>& v) {
                        return std::vector<float>(v.begin() + at, v.begin() + at + len);
                    };
                    const auto o = b.run_signals({slice(s.in), slice(s.pos), slice(s.dist)}, shared ? turn % n : -1);
                    for (int k = 0; k < n; ++k)
                        out[k].insert(out[k].end(), o[k].begin(), o[k].end());
                    at += len;
                }
                return out;
            });
            char hex[32];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
            const std::string what = std::string("signal digest 0x") + hex + (flag ? " with -m -s" : " with -s") +
                                     (shared ? " (signals sharing outputs' buffers)" : "");
            std::printf("%s\n", what.c_str());
            check(digest == kSignalDigest, what);
        }

    // Two channels in: refused with one error, outputs silent although the
    // host handed them vectors that held something else.
    if (mc)
        for (bool flag : {false, true}) {
            Box b(c, 4, flag);
            const std::size_t before = std::string(standin_posts()).size();
            bool silent = true;
            for (const auto& out : b.run(std::vector<float>(64, 1.0f), -1, 2))
                for (float x : out)
                    silent = silent && bits(x) == 0;
            const std::string said = std::string(standin_posts()).substr(before);
            check(silent && said == "error: " + rondel::test::said(RONDEL_REFUSED, 2) + "\n",
                  std::string("two input channels refused") + (flag ? " with -m" : ""));
        }

    std::printf("%s: %d passed, %d failed\n", kRun, passed, failed);
    return failed ? 1 : 0;
}
