// What the page calls: libpd with rondel~ compiled in, one patch at a time.
// The patch (made anew for each N):
//   [adc~ 1] -> [rondel~ N] -> [dac~ 1 ... N]            the sound, one output each
//   [sig~ 1] -> [rondel~ N] -> [dac~ 17 ... 16+N]        the gains themselves
//   [r rondel] -> both rondel~ (val, dist and line messages)
// so the gains the page shows are the object's own, sample by sample, and
// both objects move together. The page runs it in 128-frame quanta (Web
// Audio's), two of Pd's 64-sample ticks each.
#include <cstdio>
#include <string_view>

#include <emscripten/emscripten.h>

#include "m_pd.h"
extern "C" {
#include "g_canvas.h"
#include "z_libpd.h"
#include "z_print_util.h"
void rondel_tilde_setup(void);
}

#include "patch_lines.hpp"
#include "rondel_tilde.h"

namespace {

constexpr int kFrames = 128;
constexpr int kChannels = 2 * kMaxOutputs;
constexpr int kGainChannel = kMaxOutputs;  // first channel of the gains

float input[kFrames];
float output[kFrames * kChannels];
t_pd* patch;
t_rondel* sound;

void print_line(const char* line) { std::printf("%s\n", line); }

t_pd* make_patch(float n)
{
    t_binbuf* b = binbuf_new();
    auto obj = [b](const char* fmt, auto... args) {
        binbuf_addv(b, fmt, gensym("#X"), gensym("obj"), 10, 10, args...);
    };
    binbuf_addv(b, "ssiiiii;", gensym("#N"), gensym("canvas"), 0, 0, 450, 300, 12);
    obj("ssiisi;", gensym("adc~"), 1);               // 0
    obj("ssiisf;", gensym("rondel~"), n);            // 1
    obj("ssiisi;", gensym("sig~"), 1);               // 2
    obj("ssiisf;", gensym("rondel~"), n);            // 3
    obj("ssiiss;", gensym("r"), gensym("rondel"));   // 4
    auto connect = [b](int from, int outlet, int to, int inlet) {
        binbuf_addv(b, "ssiiii;", gensym("#X"), gensym("connect"), from, outlet, to, inlet);
    };
    connect(0, 0, 1, 0);
    connect(2, 0, 3, 0);
    connect(4, 0, 1, 0);
    connect(4, 0, 3, 0);
    return patch_from_lines(b, "rondel.pd");
}

}  // namespace

extern "C" {

/// Starts Pd at the page's sample rate; 0 when it runs.
EMSCRIPTEN_KEEPALIVE int rondel_web_init(int rate)
{
    libpd_set_concatenated_printhook(print_line);
    libpd_set_printhook(libpd_print_concatenator);
    if (libpd_init() != 0)
        return -1;
    rondel_tilde_setup();
    if (libpd_init_audio(1, kChannels, rate) != 0)
        return -1;
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    return 0;
}

/// A new patch for [rondel~ n]; the number of outputs the object made (0: none made).
EMSCRIPTEN_KEEPALIVE int rondel_web_open(float n)
{
    if (patch)
        pd_free(patch);
    sound = nullptr;
    patch = make_patch(n);
    t_rondel* objects[2] = {};
    int found = 0;
    for (t_gobj* g = reinterpret_cast<t_glist*>(patch)->gl_list; g; g = g->g_next)
        if (found < 2 && class_getname(pd_class(&g->g_pd)) == std::string_view("rondel~"))
            objects[found++] = reinterpret_cast<t_rondel*>(g);
    if (found < 2) {
        pd_vmess(patch, gensym("pop"), "i", 0);
        return 0;
    }
    sound = objects[0];
    const int outputs = sound->x_rondel.n_out;
    // [dac~ 1 ... N] and [dac~ 17 ... 16+N] as objects 5 and 6, made for the
    // outputs the object has (2 ... 16, whatever number it was given)
    for (int which = 0; which < 2; ++which) {
        t_atom args[2 + kMaxOutputs + 1];
        int argc = 0;
        SETFLOAT(&args[argc], 10), argc++;
        SETFLOAT(&args[argc], 200), argc++;
        SETSYMBOL(&args[argc], gensym("dac~")), argc++;
        for (int k = 0; k < outputs; ++k)
            SETFLOAT(&args[argc], 1 + k + which * kGainChannel), argc++;
        pd_typedmess(patch, gensym("obj"), argc, args);
        for (int k = 0; k < outputs; ++k)
            pd_vmess(patch, gensym("connect"), "ffff", (t_float)(1 + 2 * which), (t_float)k,
                     (t_float)(5 + which), (t_float)k);
    }
    pd_vmess(patch, gensym("pop"), "i", 0);
    return outputs;
}

/// A message to both objects: 0 val, 1 dist, 2 line.
EMSCRIPTEN_KEEPALIVE void rondel_web_message(int which, float value)
{
    static const char* const selectors[] = {"val", "dist", "line"};
    if (which < 0 || which > 2)
        return;
    libpd_start_message(1);
    libpd_add_float(value);
    libpd_finish_message("rondel", selectors[which]);
}

EMSCRIPTEN_KEEPALIVE float* rondel_web_input() { return input; }
EMSCRIPTEN_KEEPALIVE float* rondel_web_output() { return output; }
EMSCRIPTEN_KEEPALIVE int rondel_web_frames() { return kFrames; }
EMSCRIPTEN_KEEPALIVE int rondel_web_channels() { return kChannels; }

/// One quantum: the input through the patch, the outputs interleaved, the
/// sound on channels 0 ... N-1, the gains from channel 16 on.
EMSCRIPTEN_KEEPALIVE void rondel_web_process() { libpd_process_float(kFrames / 64, input, output); }

/// The object's stored position (turns, never negative) and distance (0 ... 1).
EMSCRIPTEN_KEEPALIVE float rondel_web_position() { return sound ? sound->x_rondel.pos : 0; }
EMSCRIPTEN_KEEPALIVE float rondel_web_distance() { return sound ? sound->x_rondel.dist : 0; }

/// The gain the object holds for output k, that of the last sample it made
/// (a new object's before its first block).
EMSCRIPTEN_KEEPALIVE float rondel_web_gain(int k)
{
    return sound && k >= 0 && k < sound->x_rondel.n_out ? sound->x_rondel.ramp.gain[k] : 0;
}
}
