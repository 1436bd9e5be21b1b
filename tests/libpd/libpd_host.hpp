// What the project's libpd programs share: a recorder object of their own
// (tap~, which keeps every sample bit for bit, -0 and tiny values included,
// where Pd's own tabsend~ and dac~ would clear them), the shared session and
// the signal-rate session played in the current Pd instance, and a script of messages and ticks that
// moves several objects at once, for the many-thread run.
//
// Built against libpd's headers with PDINSTANCE (Debian's libpd is
// multi-instance), with PD_FLOATSIZE telling which libpd: libpd (32) or
// libpd64 (64).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "m_pd.h"
#include "z_libpd.h"

#include "controls.hpp"
#include "shared_vectors.hpp"
#include "signal_session.hpp"

namespace rondel::libpd {

// ---------------------------------------------------------------------------
// tap~ K: records its input, channel c of a multichannel signal as channel
// K + c, into the Capture of the instance it was made in.

struct Capture {
    std::vector<std::vector<t_sample>> channels;
    void clear()
    {
        for (auto& c : channels)
            c.clear();
    }
};

// Which Capture each instance records into: the objects find theirs when
// they are made, in whatever thread makes them.
inline std::mutex capture_lock;
inline std::map<const void*, Capture*> captures;

inline void record_into(Capture* c)
{
    std::lock_guard<std::mutex> hold(capture_lock);
    captures[libpd_this_instance()] = c;
}

struct Tap {
    t_object obj;
    t_float f;
    int first;
    Capture* capture;
};

inline t_class* tap_class;

extern "C" inline t_int* tap_perform(t_int* w)
{
    auto* x = reinterpret_cast<Tap*>(w[1]);
    auto* in = reinterpret_cast<t_sample*>(w[2]);
    const int n = static_cast<int>(w[3]);
    auto& channel = x->capture->channels[static_cast<std::size_t>(w[4])];
    channel.insert(channel.end(), in, in + n);
    return w + 5;
}

extern "C" inline void tap_dsp(Tap* x, t_signal** sp)
{
    int nchans = 1;
#ifdef CLASS_MULTICHANNEL
    nchans = sp[0]->s_nchans;
#endif
    const std::size_t need = static_cast<std::size_t>(x->first + nchans);
    if (x->capture->channels.size() < need)
        x->capture->channels.resize(need);
    for (int c = 0; c < nchans; ++c)
        dsp_add(tap_perform, 4, x, sp[0]->s_vec + c * sp[0]->s_n, static_cast<t_int>(sp[0]->s_n),
                static_cast<t_int>(x->first + c));
}

extern "C" inline void* tap_new(t_floatarg first)
{
    auto* x = reinterpret_cast<Tap*>(pd_new(tap_class));
    x->first = static_cast<int>(first);
    std::lock_guard<std::mutex> hold(capture_lock);
    x->capture = captures.at(libpd_this_instance());
    return x;
}

/// Once per process, after libpd_init(): Pd's classes serve every instance.
inline void tap_setup()
{
    int flags = CLASS_DEFAULT;
#ifdef CLASS_MULTICHANNEL
    flags |= CLASS_MULTICHANNEL;
#endif
    tap_class = class_new(gensym("tap~"), reinterpret_cast<t_newmethod>(tap_new), nullptr, sizeof(Tap), flags,
                          A_DEFFLOAT, 0);
    CLASS_MAINSIGNALIN(tap_class, Tap, f);
    class_addmethod(tap_class, reinterpret_cast<t_method>(tap_dsp), gensym("dsp"), A_CANT, 0);
}

/// Whether this libpd has multichannel signals (Pd 0.54 on): [rondel~ -m N]
/// has one outlet of N channels there, N outlets elsewhere.
inline bool host_multichannel()
{
#ifdef CLASS_MULTICHANNEL
    return true;
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------
// Opening and closing patches and changing a block size rebuild the DSP chain
// through Pd's once-per-process state (canvas_dspstate is one variable for
// all instances, in 0.53 as in 0.57): an app does these one instance at a
// time. Messages, DSP ticks and off-line blocks run in all instances at once.

inline std::mutex edit_lock;

inline void* open_patch(const std::string& name, const std::string& dir)
{
    std::lock_guard<std::mutex> hold(edit_lock);
    return libpd_openfile(name.c_str(), dir.c_str());
}

inline void close_patch(void* patch)
{
    std::lock_guard<std::mutex> hold(edit_lock);
    libpd_closefile(patch);
}

// ---------------------------------------------------------------------------
// Messages, in the float size of the libpd linked.

inline void send_float(const char* to, float x)
{
#if PD_FLOATSIZE == 64
    libpd_double(to, x);
#else
    libpd_float(to, x);
#endif
}

inline void send_message(const char* to, const char* selector, float x)
{
    libpd_start_message(1);
#if PD_FLOATSIZE == 64
    libpd_add_double(x);
#else
    libpd_add_float(x);
#endif
    libpd_finish_message(to, selector);
}

/// Writes `len` samples into the patch's array `name`, in the host's float size.
inline void write_samples(const char* name, const float* samples, int len)
{
#if PD_FLOATSIZE == 64
    const std::vector<double> wide(samples, samples + len);
    libpd_write_array_double(name, 0, wide.data(), len);
#else
    libpd_write_array(name, 0, samples, len);
#endif
}

/// Runs one block of `len` samples of a session patch (its [block~] is set
/// anew when the length changes; `block` holds the current one) into `capture`.
inline void run_block(int len, int& block, Capture& capture)
{
    if (len != block) {
        std::lock_guard<std::mutex> hold(edit_lock);
        send_message("blk", "set", static_cast<float>(len));
        block = len;
    }
    capture.clear();
    libpd_bang("blk");
}

inline bool write_file(const std::string& path, const std::string& text)
{
    std::ofstream f(path);
    f << text;
    return static_cast<bool>(f);
}

inline std::string box(int y, const std::string& text)
{
    return "#X obj 10 " + std::to_string(y) + " " + text + ";\n";
}

inline std::string cord(int from, int outlet, int to, int inlet)
{
    return "#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " + std::to_string(to) + " " +
           std::to_string(inlet) + ";\n";
}

// ---------------------------------------------------------------------------
// The shared session (tests/shared_vectors.hpp). libpd runs Pd in ticks of 64
// samples and takes messages between ticks, but the session moves the object
// between blocks of any length (1, 3, 37, 100 …). So each object lives in a
// subpatch whose [switch~ L] is set to the next block's length and banged:
// Pd's own way to compute a subpatch off-line, one block of exactly L
// samples through the DSP chain Pd built, with the messages in between.

/// [rondel~ ARGS] for one session object, fed from array `in`, its outputs tapped.
inline std::string session_patch(const std::string& args, int outputs, bool one_outlet)
{
    std::string p = "#N canvas 0 0 450 300 12;\n";
    p += box(10, "array define in 4096");
    p += "#N canvas 0 0 450 300 run 0;\n";
    p += box(10, "switch~ 64");         // 0
    p += box(40, "r blk");              // 1
    p += box(70, "tabreceive~ in");     // 2
    p += box(100, "rondel~ " + args);   // 3
    p += box(130, "r m");               // 4: val, dist, line messages
    p += box(160, "r i1");              // 5: the three float inlets
    p += box(190, "r i2");              // 6
    p += box(220, "r i3");              // 7
    const int outlets = one_outlet ? 1 : outputs;
    for (int k = 0; k < outlets; ++k)
        p += box(250 + 30 * k, "tap~ " + std::to_string(k));
    p += cord(1, 0, 0, 0) + cord(2, 0, 3, 0) + cord(4, 0, 3, 0) + cord(5, 0, 3, 1) + cord(6, 0, 3, 2) +
         cord(7, 0, 3, 3);
    for (int k = 0; k < outlets; ++k)
        p += cord(3, k, 8 + k, 0);
    p += "#X restore 10 40 pd run;\n";
    return p;
}

struct SessionResult {
    std::uint64_t digest = 0;
    std::string error;  ///< empty when every block gave every output's samples
};

/// Plays the session on each session object in turn in the current instance,
/// which DSP must be on in, with files in `dir`; digests every output sample
/// (Pd64's rounded to float, as every row's digest is taken).
inline SessionResult play_session(const std::string& dir, bool multi)
{
    SessionResult r;
    test::Digest digest;
    Capture capture;
    record_into(&capture);
    std::uint32_t noise = 0x2545f491u;
    for (float arg : test::kSessionArguments) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(arg));
        const int n = output_count(arg);
        const bool one_outlet = multi && host_multichannel();
        if (!write_file(dir + "/session.pd", session_patch((multi ? "-m " : "") + std::string(number), n, one_outlet))) {
            r.error = "cannot write " + dir + "/session.pd";
            return r;
        }
        void* patch = open_patch("session.pd", dir);
        if (!patch) {
            r.error = "cannot open " + dir + "/session.pd";
            return r;
        }
        int block = 64;
        for (const test::Step& s : test::session()) {
            switch (s.kind) {
            case test::Step::kVal: send_message("m", "val", s.value); break;
            case test::Step::kDist: send_message("m", "dist", s.value); break;
            case test::Step::kLine: send_message("m", "line", s.value); break;
            case test::Step::kValInlet: send_float("i1", s.value); break;
            case test::Step::kDistInlet: send_float("i2", s.value); break;
            case test::Step::kLineInlet: send_float("i3", s.value); break;
            case test::Step::kDspOff:
            case test::Step::kDspOn: break;  // each change of block size below rebuilds DSP already
            case test::Step::kBlock: {
                const int len = static_cast<int>(s.value);
                const std::vector<float> in = test::session_input(len, noise);
                if (len == 0)
                    break;  // no samples, nothing moves ([switch~ 0] would take the parent's 64)
                write_samples("in", in.data(), len);
                run_block(len, block, capture);
                if (capture.channels.size() != static_cast<std::size_t>(n)) {
                    r.error = "[rondel~ " + std::string(multi ? "-m " : "") + number + "]: " +
                              std::to_string(capture.channels.size()) + " outputs recorded, not " + std::to_string(n);
                    close_patch(patch);
                    return r;
                }
                for (const auto& channel : capture.channels) {
                    if (channel.size() != static_cast<std::size_t>(len)) {
                        r.error = "a block of " + std::to_string(len) + " gave " + std::to_string(channel.size()) +
                                  " samples";
                        close_patch(patch);
                        return r;
                    }
                    for (t_sample x : channel)
                        digest.add(static_cast<float>(x));
                }
                break;
            }
            }
        }
        close_patch(patch);
        capture.channels.clear();
    }
    r.digest = digest.value;
    return r;
}

// ---------------------------------------------------------------------------
// The signal-rate session (tests/signal_session.hpp), in blocks of many
// lengths as the shared session is played: each block's stretch of the
// three signals written into arrays, which [tabreceive~]s play into the
// object, made with -s (and -m where `multi`).

/// Plays the signal-rate session on each of its objects in turn in the
/// current instance, which DSP must be on in; digests every output sample.
inline SessionResult play_signal_session(const std::string& dir, bool multi)
{
    SessionResult r;
    Capture capture;
    record_into(&capture);
    const test::SignalSession session = test::signal_session();
    const int blocks[] = {64, 1, 37, 100, 3, 512, 8, 1024, 7, 256};
    r.digest = test::signal_digest([&](int n, const test::SignalSession&) {
        std::vector<std::vector<float>> out(n);
        const bool one_outlet = multi && host_multichannel();
        const std::string args = std::string(multi ? "-m " : "") + "-s " + std::to_string(n);
        std::string p = "#N canvas 0 0 450 300 12;\n";
        for (const char* a : {"in", "pos", "dist"})
            p += box(10, std::string("array define ") + a + " 1024");
        p += "#N canvas 0 0 450 300 run 0;\n";
        p += box(10, "switch~ 64");        // 0
        p += box(40, "r blk");             // 1
        p += box(70, "tabreceive~ in");    // 2
        p += box(70, "tabreceive~ pos");   // 3
        p += box(70, "tabreceive~ dist");  // 4
        p += box(100, "rondel~ " + args);  // 5
        for (int k = 0; k < (one_outlet ? 1 : n); ++k)
            p += box(130 + 30 * k, "tap~ " + std::to_string(k));
        p += cord(1, 0, 0, 0) + cord(2, 0, 5, 0) + cord(3, 0, 5, 1) + cord(4, 0, 5, 2);
        for (int k = 0; k < (one_outlet ? 1 : n); ++k)
            p += cord(5, k, 6 + k, 0);
        p += "#X restore 10 40 pd run;\n";
        void* patch = write_file(dir + "/signals.pd", p) ? open_patch("signals.pd", dir) : nullptr;
        if (!patch) {
            r.error = "cannot write or open " + dir + "/signals.pd";
            return out;
        }
        int block = 64;
        for (int at = 0, turn = 0; at < test::kSignalLength && r.error.empty(); ++turn) {
            const int len = std::min(blocks[turn % std::size(blocks)], test::kSignalLength - at);
            for (const auto& [name, v] : {std::pair{"in", &session.in}, std::pair{"pos", &session.pos},
                                          std::pair{"dist", &session.dist}}) {
                write_samples(name, v->data() + at, len);
            }
            run_block(len, block, capture);
            if (capture.channels.size() != static_cast<std::size_t>(n)) {
                r.error = "[rondel~ " + args + "]: " + std::to_string(capture.channels.size()) + " outputs recorded";
                break;
            }
            for (int k = 0; k < n; ++k) {
                if (capture.channels[k].size() != static_cast<std::size_t>(len))
                    r.error = "a block of " + std::to_string(len) + " gave " +
                              std::to_string(capture.channels[k].size()) + " samples";
                for (t_sample x : capture.channels[k])
                    out[k].push_back(static_cast<float>(x));
            }
            at += len;
        }
        close_patch(patch);
        capture.channels.clear();
        return out;
    });
    return r;
}

// ---------------------------------------------------------------------------
// Moves in ticks: objects of several N (one with -m) fed by adc~, moved by
// val, dist and line messages between 64-sample ticks, all outputs tapped.
// The values depend on the instance's number, so that one instance seeing
// another's state would show.

inline const std::vector<std::string> kMovedObjects = {"2", "5", "-m 8", "16", "3.7"};

inline int moved_outputs(const std::string& args)
{
    return output_count(std::stof(args.rfind("-m", 0) == 0 ? args.substr(3) : args));
}

inline std::string moves_patch()
{
    std::string p = "#N canvas 0 0 450 300 12;\n";
    std::string cords;
    p += box(10, "adc~ 1");  // 0
    int next = 1, channel = 0;
    for (std::size_t j = 0; j < kMovedObjects.size(); ++j) {
        const std::string& args = kMovedObjects[j];
        const bool multi = args.rfind("-m", 0) == 0;
        const int n = moved_outputs(args);
        const int obj = next++;
        p += box(40, "rondel~ " + args);
        const int r = next++;
        p += box(70, "r m" + std::to_string(j));
        cords += cord(0, 0, obj, 0) + cord(r, 0, obj, 0);
        const int outlets = multi && host_multichannel() ? 1 : n;
        for (int k = 0; k < outlets; ++k) {
            p += box(100, "tap~ " + std::to_string(channel + k));
            cords += cord(obj, k, next++, 0);
        }
        channel += n;
    }
    return p + cords;
}

/// Every tapped sample of `ticks` ticks of moves for instance number `who`,
/// in the current instance (whose Capture is `capture`), channel by channel.
inline std::vector<std::vector<t_sample>> play_moves(const std::string& dir, int who, int ticks, Capture& capture,
                                                     std::string& error)
{
    record_into(&capture);
    capture.channels.clear();
    if (!write_file(dir + "/moves.pd", moves_patch())) {
        error = "cannot write " + dir + "/moves.pd";
        return {};
    }
    void* patch = open_patch("moves.pd", dir);
    if (!patch) {
        error = "cannot open " + dir + "/moves.pd";
        return {};
    }
    std::vector<t_sample> in(static_cast<std::size_t>(libpd_blocksize())), out(in.size());
    std::uint32_t noise = 0x9e3779b9u * static_cast<std::uint32_t>(who + 1);
    for (int t = 0; t < ticks; ++t) {
        for (std::size_t j = 0; j < kMovedObjects.size(); ++j) {
            const std::string to = "m" + std::to_string(j);
            const int phase = t + 7 * static_cast<int>(j) + 13 * who;
            if (phase % 5 == 0)
                send_message(to.c_str(), "val", std::fmod(0.0173f * static_cast<float>(phase) + 0.11f * who, 3.0f));
            if (phase % 17 == 0)
                send_message(to.c_str(), "dist", static_cast<float>((phase / 17) % 5) * 0.25f);
            if (phase % 23 == 0)
                send_message(to.c_str(), "line", static_cast<float>((phase * 7 + who) % 60));
        }
        for (auto& s : in) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            s = static_cast<t_sample>(static_cast<float>(noise >> 8) * 0x1p-23f - 1.0f);
        }
#if PD_FLOATSIZE == 64
        libpd_process_double(1, in.data(), out.data());
#else
        libpd_process_float(1, in.data(), out.data());
#endif
    }
    close_patch(patch);
    std::vector<std::vector<t_sample>> taken = std::move(capture.channels);
    capture.channels.clear();
    std::size_t outputs = 0;
    for (const std::string& args : kMovedObjects)
        outputs += static_cast<std::size_t>(moved_outputs(args));
    // Every output sounds at some time: an object not made leaves its taps silent.
    bool whole = taken.size() == outputs;
    for (const auto& c : taken) {
        bool sounds = false;
        for (t_sample x : c)
            sounds = sounds || x != 0;
        whole = whole && sounds && c.size() == static_cast<std::size_t>(ticks) * in.size();
    }
    if (!whole)
        error = ": " + std::to_string(taken.size()) + " outputs recorded, not " + std::to_string(outputs) +
                ", or not every tick, or one silent throughout";
    return taken;
}

/// Turns DSP on in the current instance, one input and one output at 44100 Hz.
inline void start_dsp()
{
    libpd_init_audio(1, 1, 44100);
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
}

}  // namespace rondel::libpd
