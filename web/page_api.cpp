// What the page calls: libpd with rondel~ compiled in, one patch at a time.
// The patch (made anew for each N):
//   [adc~ 1] -> [rondel~ N] -> [dac~ 1 ... N]            the sound, one output each
//   [sig~ 1] -> [rondel~ N] -> [dac~ 17 ... 16+N]        the gains themselves
//   [r rondel] -> both rondel~ (val, dist and line messages)
// so the gains the page shows are the object's own, sample by sample, and
// both objects move together. To rotate, the patch is made with
// [rondel~ -s N] instead, whose position is a signal:
//   [r rondel-rotate] -> [phasor~] -> [+~] <- [sig~] <- [r rondel-offset]
//   [+~] -> inlet 2 of both rondel~
// the phasor's turns per second from the page, the offset where the page
// drags the source to. The page runs the patch in 128-frame quanta (Web
// Audio's), two of Pd's 64-sample ticks each.
#include <cmath>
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
int sample_rate;
int boxes;             // in the patch before its two [dac~]
float rotation;        // turns per second; 0: the patch moved by messages
double phase;          // where the [phasor~] stands, followed here for the page to draw
float offset;          // added to the phasor's turns
float distance = 1;    // while rotating, the distance the objects were sent

void print_line(const char* line) { std::printf("%s\n", line); }

t_pd* make_patch(float n, bool rotating)
{
    t_binbuf* b = binbuf_new();
    auto obj = [b](const char* fmt, auto... args) {
        binbuf_addv(b, fmt, gensym("#X"), gensym("obj"), 10, 10, args...);
    };
    auto rondel = [&] {
        if (rotating)
            obj("ssiissf;", gensym("rondel~"), gensym("-s"), n);
        else
            obj("ssiisf;", gensym("rondel~"), n);
    };
    binbuf_addv(b, "ssiiiii;", gensym("#N"), gensym("canvas"), 0, 0, 450, 300, 12);
    obj("ssiisi;", gensym("adc~"), 1);               // 0
    rondel();                                        // 1
    obj("ssiisi;", gensym("sig~"), 1);               // 2
    rondel();                                        // 3
    obj("ssiiss;", gensym("r"), gensym("rondel"));   // 4
    auto connect = [b](int from, int outlet, int to, int inlet) {
        binbuf_addv(b, "ssiiii;", gensym("#X"), gensym("connect"), from, outlet, to, inlet);
    };
    connect(0, 0, 1, 0);
    connect(2, 0, 3, 0);
    connect(4, 0, 1, 0);
    connect(4, 0, 3, 0);
    boxes = 5;
    if (rotating) {
        obj("ssiiss;", gensym("r"), gensym("rondel-rotate"));  // 5
        obj("ssiis;", gensym("phasor~"));                      // 6
        obj("ssiiss;", gensym("r"), gensym("rondel-offset"));  // 7
        obj("ssiis;", gensym("sig~"));                         // 8
        obj("ssiis;", gensym("+~"));                           // 9
        connect(5, 0, 6, 0);
        connect(7, 0, 8, 0);
        connect(6, 0, 9, 0);
        connect(8, 0, 9, 1);
        connect(9, 0, 1, 1);
        connect(9, 0, 3, 1);
        boxes = 10;
    }
    return patch_from_lines(b, "rondel.pd");
}

// The position as the page draws it while rotating: turns, 0 ... 1.
float rotated_position()
{
    const double p = phase + offset;
    return static_cast<float>(p - std::floor(p));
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
    sample_rate = rate;
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    return 0;
}

/// A new patch for [rondel~ n], or, where `turns` is not 0, for [rondel~ -s n]
/// turning that many turns a second from the position the page stood at;
/// the number of outputs the object made (0: none made).
EMSCRIPTEN_KEEPALIVE int rondel_web_open(float n, float turns)
{
    const float from = sound ? (rotation != 0 ? rotated_position() : sound->x_rondel.pos) : 0;
    const float sound_distance = sound ? (rotation != 0 ? distance : sound->x_rondel.dist) : 1;
    if (patch)
        pd_free(patch);
    sound = nullptr;
    rotation = std::isfinite(turns) ? turns : 0;
    phase = 0;
    offset = from;
    distance = sound_distance;
    patch = make_patch(n, rotation != 0);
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
    // [dac~ 1 ... N] and [dac~ 17 ... 16+N] after the patch's boxes, made for
    // the outputs the object has (2 ... 16, whatever number it was given)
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
                     (t_float)(boxes + which), (t_float)k);
    }
    pd_vmess(patch, gensym("pop"), "i", 0);
    if (rotation != 0) {
        libpd_float("rondel-rotate", rotation);
        libpd_float("rondel-offset", offset);
    }
    return outputs;
}

/// A new speed for a rotating patch, in turns per second.
EMSCRIPTEN_KEEPALIVE void rondel_web_rotate(float turns)
{
    if (rotation == 0 || !std::isfinite(turns) || turns == 0)
        return;
    rotation = turns;
    libpd_float("rondel-rotate", turns);
}

/// A message to both objects: 0 val, 1 dist, 2 line. While rotating, `val`
/// puts the rotation where the page says, and `line` has no ramp to set.
EMSCRIPTEN_KEEPALIVE void rondel_web_message(int which, float value)
{
    static const char* const selectors[] = {"val", "dist", "line"};
    if (which < 0 || which > 2)
        return;
    if (rotation != 0 && which == 1)
        distance = rondel::clamp_distance(rondel::message_float(value));
    if (rotation != 0 && which != 1) {
        if (which == 0 && std::isfinite(value)) {
            offset = static_cast<float>(value - phase);
            libpd_float("rondel-offset", offset);
        }
        return;
    }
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
EMSCRIPTEN_KEEPALIVE void rondel_web_process()
{
    libpd_process_float(kFrames / 64, input, output);
    if (rotation != 0 && sample_rate > 0) {
        phase += static_cast<double>(rotation) * kFrames / sample_rate;
        phase -= std::floor(phase);
    }
}

/// The object's stored position (turns, never negative), or while rotating
/// where the rotation stands; and the distance (0 ... 1).
EMSCRIPTEN_KEEPALIVE float rondel_web_position()
{
    return !sound ? 0 : rotation != 0 ? rotated_position() : sound->x_rondel.pos;
}
EMSCRIPTEN_KEEPALIVE float rondel_web_distance()
{
    return !sound ? 0 : rotation != 0 ? distance : sound->x_rondel.dist;
}
}
