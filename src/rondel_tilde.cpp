// rondel~: one signal spread over N outputs, loudspeakers evenly placed on a
// circle. Position (turns), distance from the centre and ramp time (ms) are
// set by messages or by the three right inlets; every move ramps the gains
// linearly, sample by sample, from where they stand to the new targets.
// With -m (Pd 0.54 on) the N outputs leave as one multichannel outlet. With
// -s the position and distance are signals, which set the gains at every
// sample without a ramp.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__APPLE__)
#include <dlfcn.h>
#endif

#include "rondel_tilde.h"
#include "messages.h"

#include "simd.hpp"

#if defined(_WIN32)
#define RONDEL_EXPORT __declspec(dllexport)
#else
#define RONDEL_EXPORT __attribute__((visibility("default")))
#endif

static t_class *rondel_class;

/* ---------------------- host functions -------------------------- */

    /* Multichannel signals came with Pd 0.54. The functions for them are
    looked up when the class is set up, never linked, so that one plug-in
    loads in every Pd; null where the host lacks them. */
#ifndef CLASS_MULTICHANNEL
#define CLASS_MULTICHANNEL 0x10
#endif

typedef void (*t_rondel_setmultiout)(t_signal **sig, int nchans);

#if !defined(_WIN32) && !defined(__APPLE__)
    /* on ELF systems a weak reference: the loader binds it to the host's
    function, or to null where the host has none, and the plug-in needs no
    dlsym (which moved to glibc 2.34's libc and would pin that version) */
extern "C" void signal_setmultiout(t_signal **sig, int nchans)
    __attribute__((weak));
#endif

static struct
{
    t_rondel_setmultiout h_setmultiout; /* replaces an output signal */
} rondel_host;

    /* head of a signal from Pd 0.54 on: the channel count follows the
    sample rate, where older hosts keep the reference count */
typedef struct _rondel_mcsignal
{
    int s_length;
    t_sample *s_vec;
    t_float s_sr;
    int s_nchans;
} t_rondel_mcsignal;

    /* only for hosts that have multichannel signals */
static int rondel_nchans(const t_signal *sig)
{
    int nchans;
    memcpy(&nchans, (const char *)sig + offsetof(t_rondel_mcsignal, s_nchans),
        sizeof(nchans));
    return (nchans);
}

static void rondel_findhost(void)
{
#if defined(_WIN32)
    HMODULE pd = GetModuleHandleA("pd.dll");
    rondel_host.h_setmultiout = (t_rondel_setmultiout)(pd ?
        GetProcAddress(pd, "signal_setmultiout") : 0);
#elif defined(__APPLE__)
    rondel_host.h_setmultiout =
        (t_rondel_setmultiout)dlsym(RTLD_DEFAULT, "signal_setmultiout");
#else
    rondel_host.h_setmultiout = signal_setmultiout;
#endif
}

/* -------------------------- signal ------------------------------ */

static const t_rondel_performers *rondel_performers_cpu;  /* set at setup */

static void rondel_dsp(t_rondel *x, t_signal **sp)
{
    int n = sp[0]->s_n, nout = x->x_rondel.n_out, nin = x->x_signals ? 3 : 1;
    t_signal **out = sp + nin;
    t_int vec[kMaxOutputs + 5];
        /* ramp times follow the rate the signal runs at, which a
        subpatch's resampling or a new sample rate changes */
    x->x_rondel.rate(sp[0]->s_sr);
    if (nout < 2 || nout > kMaxOutputs)
        return;
        /* a multichannel class makes its own output signals: one of N
        channels with -m, else N of one channel each */
    if (rondel_host.h_setmultiout)
    {
        if (x->x_multi)
            rondel_host.h_setmultiout(&out[0], nout);
        else for (int k = 0; k < nout; k++)
            rondel_host.h_setmultiout(&out[k], 1);
            /* like Pd's own filters: one signal to place, one channel,
            one position and one distance */
        for (int i = 0; i < nin; i++)
        {
            int nchans = rondel_nchans(sp[i]);
            if (nchans != 1)
            {
                pd_error(x, RONDEL_REFUSED, nchans);
                for (int k = 0; k < (x->x_multi ? 1 : nout); k++)
                    dsp_add_zero(out[k]->s_vec, (x->x_multi ? nout : 1) * n);
                return;
            }
        }
    }
    int v = 0;
        /* -s needs no record: the signals are the whole state */
    if (!x->x_signals)
        vec[v++] = (t_int)x;
    for (int i = 0; i < nin; i++)
        vec[v++] = (t_int)sp[i]->s_vec;
        /* with -m the channels lie one after the other in one vector */
    for (int k = 0; k < nout; k++)
        vec[v++] = (t_int)(x->x_multi ? out[0]->s_vec + k * n : out[k]->s_vec);
    vec[v++] = (t_int)n;
    dsp_addv((x->x_signals ? rondel_performers_cpu->p_steer :
        rondel_performers_cpu->p_ramp)[nout], v, vec);
}

    /* the widest vector path this CPU runs; RONDEL_SIMD may ask for a
    narrower one (to compare paths), and pd -verbose tells which it is.
    Chosen once, at setup: the CPU is the same for every Pd instance of the
    process, and setup runs once, before any instance can create an object */
static void rondel_choosesimd(void)
{
#if RONDEL_DISPATCH
    static constexpr auto sse2 = rondel_performers<rondel::lanes::Sse2<t_sample>>;
    rondel::Simd s = rondel::x86_path(getenv("RONDEL_SIMD"));
    rondel_performers_cpu = s == rondel::Simd::avx2 ?
        &rondel_performers_avx2 : &sse2;
#elif RONDEL_NEON
    static constexpr auto neon = rondel_performers<rondel::lanes::Neon<t_sample>>;
    rondel::Simd s = rondel::Simd::neon;
    rondel_performers_cpu = &neon;
#else
    static constexpr auto portable =
        rondel_performers<rondel::lanes::Portable<t_sample>>;
    rondel::Simd s = rondel::Simd::portable;
    rondel_performers_cpu = &portable;
#endif
    logpost(NULL, PD_VERBOSE, RONDEL_PATH_CHOSEN, rondel::simd_name(s));
}

/* ------------------------- control ------------------------------ */

    /* a move: new targets, and a ramp towards them from wherever the
    gains stand now; with -s the constant of the position inlet, used while
    no signal is connected there */
static void rondel_floatval(t_rondel *x, t_floatarg f)
{
    if (x->x_signals)
        pd_float((t_pd *)x->x_posin, f);
    else x->x_rondel.val(f);
}

static void rondel_floatdist(t_rondel *x, t_floatarg f)
{
    if (x->x_signals)
        pd_float((t_pd *)x->x_distin, f);
    else x->x_rondel.distance(f);
}

    /* the ramp time of the moves to come, in ms (the name is the
    object's own since its first version); with -s there is no ramp, which
    the object says once */
static void rondel_intline(t_rondel *x, t_floatarg f)
{
    if (x->x_signals)
    {
        if (!x->x_saidline)
            post(RONDEL_LINE_IGNORED);
        x->x_saidline = 1;
        return;
    }
    x->x_rondel.line(f);
}

/* ------------------------ lifecycle ----------------------------- */

    /* -m without multichannel signals said once per process: whether the
    host has them is a fact of the Pd binary, the same for every instance a
    multi-instance host runs; the flag is exchanged atomically, so that
    instances creating objects on several threads at once say it once */
static int rondel_fellback;

    /* [rondel~ [-m] [-s] [N]]: flags first, in any order, as Pd's own
    objects take them; anything after N is ignored */
static void *rondel_new(t_symbol *s, int argc, t_atom *argv)
{
    int multi = 0, signals = 0;
    t_float f = 0;
    (void)s;
    while (argc && argv->a_type == A_SYMBOL &&
        argv->a_w.w_symbol->s_name[0] == '-')
    {
        if (!strcmp(argv->a_w.w_symbol->s_name, "-m"))
            multi = 1;
        else if (!strcmp(argv->a_w.w_symbol->s_name, "-s"))
            signals = 1;
        else
        {
            pd_error(0, RONDEL_UNKNOWN_FLAG, argv->a_w.w_symbol->s_name);
            return (0);
        }
        argc--, argv++;
    }
    if (argc && argv->a_type != A_FLOAT)
    {
        pd_error(0, RONDEL_NOT_A_NUMBER);
        return (0);
    }
    if (argc)
        f = argv->a_w.w_float;
        /* a flag after N is left out, as Pd's own objects do, but said */
    for (int i = 1; i < argc; i++)
    {
        if (argv[i].a_type == A_SYMBOL &&
            argv[i].a_w.w_symbol->s_name[0] == '-')
        {
            post(RONDEL_FLAG_AFTER_N, argv[i].a_w.w_symbol->s_name);
            break;
        }
    }
    if (multi && !rondel_host.h_setmultiout)
    {
        if (!__atomic_exchange_n(&rondel_fellback, 1, __ATOMIC_RELAXED))
            post(RONDEL_FALLBACK);
        multi = 0;
    }
    t_rondel *x = (t_rondel *)pd_new(rondel_class);
        /* with -s, signal inlets whose first constants are a new
        object's position and distance */
    if (signals)
    {
        x->x_posin = signalinlet_new(&x->x_obj, 0);
        x->x_distin = signalinlet_new(&x->x_obj, 1);
    }
    else
    {
        inlet_new(&x->x_obj, &x->x_obj.ob_pd, gensym("float"), gensym("val"));
        inlet_new(&x->x_obj, &x->x_obj.ob_pd, gensym("float"), gensym("dist"));
    }
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, gensym("float"), gensym("line"));
        /* the rate DSP will run at is known at the first dsp call; until
        then, the host's */
    x->x_rondel.init(f, sys_getsr());
    x->x_multi = multi;
    x->x_signals = signals;
        /* the symbol by name, not Pd's variable s_signal: a multi-instance
        Pd (libpd in apps) keeps its built-in symbols in each instance and
        exports no such variable, so one plug-in loads in every host */
    t_symbol *signal = gensym("signal");
    for (int k = 0; k < (multi ? 1 : x->x_rondel.n_out); k++)
        outlet_new(&x->x_obj, signal);
    return (x);
}

#if defined(_WIN64) && PD_FLOATSIZE == 32
    /* Pd 0.53 for Windows looks for rondel~.m_amd64 before any other name,
    in a Pd with 64-bit floats too, which refuses this file's class. The
    package holds the Pd64 plug-in beside it: that one sets up the class.
    The host is asked first with a class of no name, which a Pd of the other
    float size refuses without a word (a named one it refuses aloud). */
static bool rondel_pd64_beside(void)
{
    if (class_new(0, 0, 0, sizeof(t_pd), CLASS_PD, A_NULL))
        return false;
    HMODULE self;
    wchar_t path[MAX_PATH];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        (LPCWSTR)(void *)&rondel_pd64_beside, &self))
            return false;
    const wchar_t pd64[] = L".windows-amd64-64.dll";
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    wchar_t *dot = n && n < MAX_PATH ? wcsrchr(path, L'.') : 0;
    if (!dot || (dot - path) + sizeof(pd64) / sizeof(*pd64) > MAX_PATH)
        return false;
    wcscpy(dot, pd64);
    HMODULE plugin = LoadLibraryW(path);
    void (*setup)(void) = plugin ? (void (*)(void))(void *)GetProcAddress(plugin,
        "rondel_tilde_setup") : 0;
    if (!setup)
        return false;
    setup();
    return true;
}
#endif

extern "C" RONDEL_EXPORT void rondel_tilde_setup(void)
{
#if defined(_WIN64) && PD_FLOATSIZE == 32
    if (rondel_pd64_beside())
        return;
#endif
    rondel_findhost();
    rondel_class = class_new(gensym("rondel~"), (t_newmethod)rondel_new, 0,
        sizeof(t_rondel),
        rondel_host.h_setmultiout ? CLASS_MULTICHANNEL : CLASS_DEFAULT,
        A_GIMME, 0);
        /* a host of the other float size refuses the class and says so
        itself: nothing more to set up, and no banner */
    if (!rondel_class)
        return;
    class_addmethod(rondel_class, (t_method)rondel_floatval, gensym("val"),
        A_DEFFLOAT, 0);
    class_addmethod(rondel_class, (t_method)rondel_floatdist, gensym("dist"),
        A_DEFFLOAT, 0);
    class_addmethod(rondel_class, (t_method)rondel_intline, gensym("line"),
        A_DEFFLOAT, 0);
    CLASS_MAINSIGNALIN(rondel_class, t_rondel, x_f);
    class_addmethod(rondel_class, (t_method)rondel_dsp, gensym("dsp"), A_CANT, 0);
    class_sethelpsymbol(rondel_class, gensym("rondel~"));
    rondel_choosesimd();
    post(RONDEL_BANNER);
    logpost(NULL, PD_VERBOSE, RONDEL_VERSION_LINE, RONDEL_VERSION);
}
