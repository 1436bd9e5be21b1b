// Steering by signals: a block of input spread over N outputs with the
// position and the distance given as signals, one pair per sample. Each
// sample's gains are the targets the message path computes for the same two
// floats (circle_targets after the controls' clamps); nothing is ramped.
//
// The kernel is written once over the steering lanes (steer_lanes.hpp):
// the lanes hold consecutive samples; what depends on the sample alone (its
// position, distance and distance factor) is worked out once per step for
// all N outputs.
//
// Any of the input, the position, the distance and the outputs may share one
// buffer: every step reads all of its inputs before it writes an output.
#pragma once

#include <utility>

#include "controls.hpp"
#include "gain_law.hpp"
#include "steer_lanes.hpp"

namespace rondel {

namespace detail {

// Loudspeaker K's samples of one step: x times the gains of the step's
// position (w, and centre = w + 0.5 in double) and distance.
template <int N, int K, class S, typename Sample>
RONDEL_INLINE void steer_output(Sample* out, typename S::Samples x, typename S::F w, typename S::D centre,
                                typename S::F dc, typename S::D ndc, typename S::D factor)
{
    using F = typename S::F;
    // Two loudspeakers: the second one's argument is the position itself.
    F arg;
    if constexpr (N == 2 && K == 1)
        arg = w;
    else
        arg = S::narrow(S::add(centre, S::dsplat(argument_offset(N, K))));
    const F p = S::fmul(S::fsplat(static_cast<float>(N)), S::half_turn(arg));  // for N = 2, d + d
    const typename S::D t = S::clamped_one_minus(p, dc, ndc);
    // spat2 has the factor inside the root, spat outside.
    F g;
    if constexpr (N == 2)
        g = S::narrow(S::sqrt(S::mul(t, factor)));
    else
        g = S::narrow(S::mul(S::sqrt(t), factor));
    S::store(out, S::times(x, g));
}

// One step of S::width samples from sample i on, for every output.
template <int N, class S, typename Sample, int... K>
RONDEL_INLINE void steer_step(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int i,
                              std::integer_sequence<int, K...>)
{
    using F = typename S::F;
    using D = typename S::D;
    const typename S::Samples x = S::load(in + i);
    const F w = S::wrap(S::floats(pos + i));
    const F dc = S::clamp(S::floats(dist + i));
    const D dw = S::widen(dc);
    const D centre = S::add(S::widen(w), S::dsplat(0.5));
    const D ndc = S::mul(dw, S::dsplat(-1.0));
    const D factor = S::add(S::mul(dw, S::dsplat(0.5)), S::dsplat(0.5));  // distance_factor
    (steer_output<N, K, S>(out[K] + i, x, w, centre, dc, ndc, factor), ...);
}

}  // namespace detail

/// Spreads `n` samples of `in` over out[0 … N-1] with the gains of the
/// position pos[i] and the distance dist[i] at every sample i, on the lanes L
/// (ramp_lanes.hpp; their steering lanes do the work). Keeps no state; any
/// of the buffers may be the same memory.
template <int N, typename Sample, class L>
RONDEL_INLINE void steer_block(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int n)
{
    static_assert(N >= 2 && N <= kMaxOutputs, "2 to 16 outputs");
    using S = typename lanes::SteerOf<L>::type;
    int i = 0;
    constexpr auto outputs = std::make_integer_sequence<int, N>{};
    for (; i + S::width <= n; i += S::width)
        detail::steer_step<N, S>(in, pos, dist, out, i, outputs);
    for (; i < n; ++i)
        detail::steer_step<N, lanes::PortableSteer<Sample>>(in, pos, dist, out, i, outputs);
}

}  // namespace rondel
