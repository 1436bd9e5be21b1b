// The shared session through rondel~ objects that libpd made, compiled to
// WebAssembly and run under node: each object is created in a patch by Pd's
// object maker, its messages reach it through Pd's receivers and inlets, and
// each block of the session's length runs the object's own dsp method and
// perform routine, as Pd's DSP would (Pd's scheduler only runs 64-sample
// ticks; the session has blocks of 0 to 4096 samples).
// Prints the digest and exits 0 where it is the one every build gives.
// With `--time ROUNDS` it also plays the session ROUNDS more times and says
// how long the objects' perform routines took (to compare vector paths).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

using rondel::kMaxOutputs;
using rondel::test::Step;

constexpr int kRate = 44100;
double perform_ms;  // time spent in the perform routines

void print_line(const char* line) { std::printf("pd: %s\n", line); }

/// A patch with one rondel~ and receivers for its message inlet and its
/// three right inlets; returns the canvas, and the object through `object`.
t_pd* make_patch(float arg, t_object*& object)
{
    t_binbuf* b = binbuf_new();
    binbuf_addv(b, "ssiiiii;", gensym("#N"), gensym("canvas"), 0, 0, 450, 300, 12);
    binbuf_addv(b, "ssiisf;", gensym("#X"), gensym("obj"), 10, 40, gensym("rondel~"), arg);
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
    case Step::kBlock:
    case Step::kDspOff:
    case Step::kDspOn: break;  // the dsp method runs before every block here
    }
}

/// One block of `in.size()` samples through the object's dsp method and
/// perform routine; its outputs, one vector each.
std::vector<std::vector<float>> run_block(t_object* object, int outlets, std::vector<float>& in)
{
    const int n = static_cast<int>(in.size());
    std::vector<std::vector<float>> out(outlets, std::vector<float>(n));
    t_signal signals[1 + kMaxOutputs] = {};
    t_signal* sp[1 + kMaxOutputs];
    for (int k = 0; k <= outlets; ++k) {
        signals[k].s_n = n;
        signals[k].s_vec = k == 0 ? in.data() : out[k - 1].data();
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
            std::vector<float> in = rondel::test::session_input(static_cast<int>(s.value), noise);
            for (const std::vector<float>& out : run_block(object, outlets, in))
                for (float x : out)
                    digest.add(x);
        }
        pd_free(canvas);
    }
    return digest.value;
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
