/* rondel~'s record and its perform routine, shared by the plug-in's main
file and the file that builds the perform routines for wider vectors. */

#pragma once

#include <array>

#include "m_pd.h"

#include "per_count.hpp"
#include "rondel.hpp"

using rondel::kMaxOutputs;

typedef struct _rondel
{
    t_object x_obj;
    rondel::Rondel x_rondel;        /* position, distance, gains and ramp */
    int x_multi;                    /* outputs as one N-channel outlet */
    int x_signals;                  /* -s: position and distance are signals */
    int x_saidline;                 /* -s: line's no-op has been said */
    t_inlet *x_posin;               /* -s: the position and distance inlets, */
    t_inlet *x_distin;              /* whose floats are their constant signals */
    t_float x_f;                    /* main inlet's scalar */
} t_rondel;

    /* The perform routines have no stack canary: hardened builds
    (-fstack-protector-strong, as Debian's) would check one with a call on
    its failure path, and these routines make no call; their one array,
    out[N], is filled up to a constant N. */
#define RONDEL_PERFORM __attribute__((no_stack_protector)) static t_int *

    /* one block: the input spread over N outputs on the vector lanes L */
template <int N, class L>
RONDEL_PERFORM rondel_perform(t_int *w)
{
    t_rondel *x = (t_rondel *)(w[1]);
    const t_sample *in = (t_sample *)(w[2]);
    t_sample *out[N];
    for (int k = 0; k < N; k++)
        out[k] = (t_sample *)(w[3 + k]);
    int n = (int)(w[N + 3]);
    x->x_rondel.process<N, t_sample, L>(in, out, n);
    return (w + N + 4);
}

    /* one block with -s: each sample's gains from that sample's position
    and distance signals; nothing kept between blocks */
template <int N, class L>
RONDEL_PERFORM rondel_perform_steer(t_int *w)
{
    const t_sample *in = (t_sample *)(w[1]);
    const t_sample *pos = (t_sample *)(w[2]);
    const t_sample *dist = (t_sample *)(w[3]);
    t_sample *out[N];
    for (int k = 0; k < N; k++)
        out[k] = (t_sample *)(w[4 + k]);
    int n = (int)(w[N + 4]);
    rondel::Rondel::steer<N, t_sample, L>(in, pos, dist, out, n);
    return (w + N + 5);
}

typedef std::array<t_perfroutine, kMaxOutputs + 1> t_rondel_table;

    /* the perform routines of one vector path, by N */
typedef struct _rondel_performers
{
    t_rondel_table p_ramp;          /* messages move the gains */
    t_rondel_table p_steer;         /* -s: signals move them */
} t_rondel_performers;

    /* the perform routines for every N on the lanes L */
template <class L>
static constexpr t_rondel_performers rondel_performers = {
    rondel::per_count<t_perfroutine>([](auto n) -> t_perfroutine {
        return &rondel_perform<decltype(n)::value, L>; }),
    rondel::per_count<t_perfroutine>([](auto n) -> t_perfroutine {
        return &rondel_perform_steer<decltype(n)::value, L>; }),
};

    /* the build says which lanes the plug-in carries: RONDEL_DISPATCH on
    x86 (either float size), SSE2 everywhere and AVX2 where the CPU has it,
    chosen at load, the AVX2 routines built in their own file with AVX2
    enabled; RONDEL_NEON on arm64, whose every CPU has NEON; otherwise the
    portable lanes */
#if RONDEL_DISPATCH
extern const t_rondel_performers rondel_performers_avx2;
#endif
