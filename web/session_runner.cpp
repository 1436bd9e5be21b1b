// The shared session, and the signal-rate session with -s and -m -s, through
// rondel~ objects that libpd made, compiled to
// WebAssembly and run under node: each object is created in a patch by Pd's
// object maker, its messages reach it through Pd's receivers and inlets, and
// each block of the session's length runs the object's own dsp method and
// perform routine, as Pd's DSP would (Pd's scheduler only runs 64-sample
// ticks; the session has blocks of 0 to 4096 samples).
// Prints the digests and exits 0 where they are the ones every build gives.
// With `--time ROUNDS` it also plays the session ROUNDS more times and says
// how long the objects' perform routines took (to compare vector paths).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "m_pd.h"
extern "C" {
#include "g_canvas.h"
#include "m_imp.h"
#include "z_libpd.h"
#include "z_print_util.h"
void rondel_tilde_setup(void);
// Pd's DSP chain, as canvas_start_dsp builds it and its scheduler runs it.
void ugen_start(void);
void ugen_stop(void);
void dsp_tick(void);
}

#include "outputs.hpp"
#include "patch_lines.hpp"
#include "shared_vectors.hpp"
#include "signal_session.hpp"

namespace {

using rondel::kMaxOutputs;
using rondel::test::Step;

constexpr int kRate = 44100;
double perform_ms;  // time spent in the perform routines

void print_line(const char* line) { std::printf("pd: %s\n", line); }

/// A patch with one [rondel~ FLAGS ARG] and receivers for its message inlet
/// and its three right inlets; returns the canvas, and the object through `object`.
t_pd* make_patch(float arg, t_object*& object, std::initializer_list<const char*> flags = {})
{
    t_binbuf* b = binbuf_new();
    binbuf_addv(b, "ssiiiii;", gensym("#N"), gensym("canvas"), 0, 0, 450, 300, 12);
    binbuf_addv(b, "ssiis", gensym("#X"), gensym("obj"), 10, 40, gensym("rondel~"));
    for (const char* f : flags)
        binbuf_addv(b, "s", gensym(f));
    binbuf_addv(b, "f;", arg);
    const char* receivers[] = {"session-msg", "session-val", "session-dist", "session-line"};
    for (const char* r : receivers)
        binbuf_addv(b, "ssiiss;", gensym("#X"), gensym("obj"), 10, 10, gensym("r"), gensym(r));
    for (int inlet = 0; inlet < 4; ++inlet)
        binbuf_addv(b, "ssiiii;", gensym("#X"), gensym("connect"), 1 + inlet, 0, 0, inlet);
    t_pd* canvas = patch_from_lines(b, "session.pd");
    pd_vmess(canvas, gensym("pop"), "i", 0);
    object = nullptr;
    for (t_gobj* g = reinterpret_cast<t_glist*>(canvas)->gl_list; g; g = g->g_next)
        if (class_getname(pd_class(&g->g_pd)) == std::string_view("rondel~"))
            object = pd_checkobject(&g->g_pd);
    return canvas;
}

void send(const Step& s)
{
    switch (s.kind) {
    case Step::kVal:
    case Step::kDist:
    case Step::kLine:
        libpd_start_message(1);
        libpd_add_float(s.value);
        libpd_finish_message("session-msg", s.kind == Step::kVal ? "val" : s.kind == Step::kDist ? "dist" : "line");
        break;
    case Step::kValInlet: libpd_float("session-val", s.value); break;
    case Step::kDistInlet: libpd_float("session-dist", s.value); break;
    case Step::kLineInlet: libpd_float("session-line", s.value); break;
    case Step::kBlock: break;
    }
}

/// One block of `ins[0].size()` samples of the input signals (the input,
/// and with -s the position and the distance) through the object's dsp
/// method and perform routine; its outputs, one vector each.
std::vector<std::vector<float>> run_block(t_object* object, int outlets, std::vector<std::vector<float>>& ins)
{
    const int n = static_cast<int>(ins[0].size()), inputs = static_cast<int>(ins.size());
    std::vector<std::vector<float>> out(outlets, std::vector<float>(n));
    t_signal signals[3 + kMaxOutputs] = {};
    t_signal* sp[3 + kMaxOutputs];
    for (int k = 0; k < inputs + outlets; ++k) {
        signals[k].s_n = n;
        signals[k].s_vec = k < inputs ? ins[k].data() : out[k - inputs].data();
        signals[k].s_sr = kRate;
        signals[k].s_vecsize = n;
        sp[k] = &signals[k];
    }
    ugen_start();
    mess1(&object->ob_pd, gensym("dsp"), sp);
    const double start = emscripten_get_now();
    dsp_tick();
    perform_ms += emscripten_get_now() - start;
    ugen_stop();
    return out;
}

/// The session once through every object; its digest.
std::uint64_t play_session()
{
    rondel::test::Digest digest;
    std::uint32_t noise = 0x2545f491u;
    for (float arg : rondel::test::kSessionArguments) {
        t_object* object = nullptr;
        t_pd* canvas = make_patch(arg, object);
        if (!object) {
            std::printf("FAIL: no rondel~ %g in the patch\n", arg);
            std::exit(1);
        }
        const int outlets = obj_nsigoutlets(object);
        for (const Step& s : rondel::test::session()) {
            if (s.kind != Step::kBlock) {
                send(s);
                continue;
            }
            std::vector<std::vector<float>> in = {rondel::test::session_input(static_cast<int>(s.value), noise)};
            for (const std::vector<float>& out : run_block(object, outlets, in))
                for (float x : out)
                    digest.add(x);
        }
        pd_free(canvas);
    }
    return digest.value;
}

/// The signal-rate session once through every object, made with -s and
/// `flag` (-m, which this Pd turns into separate outlets), in blocks of many
/// lengths; its digest.
std::uint64_t play_signal_session(const char* flag)
{
    const int blocks[] = {64, 1, 37, 100, 3, 512, 8, 1024, 7, 256};
    return rondel::test::signal_digest([&](int n, const rondel::test::SignalSession& s) {
        t_object* object = nullptr;
        t_pd* canvas = flag ? make_patch(static_cast<float>(n), object, {flag, "-s"})
                            : make_patch(static_cast<float>(n), object, {"-s"});
        std::vector<std::vector<float>> out(n);
        if (!object || obj_nsigoutlets(object) != n || obj_nsiginlets(object) != 3) {
            std::printf("FAIL: no rondel~ -s %d with 3 signal inlets and %d outlets in the patch\n", n, n);
            std::exit(1);
        }
        for (int at = 0, turn = 0; at < rondel::test::kSignalLength; ++turn) {
            const int len = std::min(blocks[turn % std::size(blocks)], rondel::test::kSignalLength - at);
            std::vector<std::vector<float>> ins;
            for (const std::vector<float>* v : {&s.in, &s.pos, &s.dist})
                ins.emplace_back(v->begin() + at, v->begin() + at + len);
            const auto o = run_block(object, n, ins);
            for (int k = 0; k < n; ++k)
                out[k].insert(out[k].end(), o[k].begin(), o[k].end());
            at += len;
        }
        pd_free(canvas);
        return out;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    libpd_set_concatenated_printhook(print_line);
    libpd_set_printhook(libpd_print_concatenator);
    libpd_init();
    libpd_init_audio(1, 2, kRate);
    rondel_tilde_setup();

    const std::uint64_t digest = play_session();
    std::printf("session digest: 0x%016" PRIx64 " (wasm, libpd %d.%d.%d)\n", digest, PD_MAJOR_VERSION,
                PD_MINOR_VERSION, PD_BUGFIX_VERSION);
    if (digest != rondel::test::kSessionDigest) {
        std::printf("FAIL: not the digest every build gives (0x%016" PRIx64 ")\n", rondel::test::kSessionDigest);
        return 1;
    }
    for (const char* flag : {static_cast<const char*>(nullptr), "-m"}) {
        const std::uint64_t signal = play_signal_session(flag);
        std::printf("signal digest: 0x%016" PRIx64 " with %s-s (wasm)\n", signal, flag ? "-m " : "");
        if (signal != rondel::test::kSignalDigest) {
            std::printf("FAIL: not the signal digest every build gives (0x%016" PRIx64 ")\n",
                        rondel::test::kSignalDigest);
            return 1;
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "--time") == 0) {
        const int rounds = std::atoi(argv[2]);
        perform_ms = 0;
        for (int i = 0; i < rounds; ++i)
            if (play_session() != digest)
                return 1;
        std::printf("perform routines: %.1f ms for %d rounds of the session\n", perform_ms, rounds);
    }
    return 0;
}
