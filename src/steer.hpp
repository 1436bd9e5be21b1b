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

#include "controls.hpp"
#include "gain_law.hpp"
#include "steer_lanes.hpp"

namespace rondel {

namespace detail {

// One step of S::width samples from sample i on.
template <int N, class S, typename Sample>
RONDEL_INLINE void steer_step(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int i)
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
    for (int k = 0; k < N; ++k) {
        // Two loudspeakers: the second one's argument is the position itself.
        const F arg = N == 2 && k == 1 ? w : S::narrow(S::add(centre, S::dsplat(argument_offset(N, k))));
        const F p = S::fmul(S::fsplat(static_cast<float>(N)), S::half_turn(arg));  // for N = 2, d + d
        const D t = S::clamped_one_minus(p, dc, ndc);
        // spat2 has the factor inside the root, spat outside.
        const F g = N == 2 ? S::narrow(S::sqrt(S::mul(t, factor))) : S::narrow(S::mul(S::sqrt(t), factor));
        S::store(out[k] + i, S::times(x, g));
    }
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
    for (; i + S::width <= n; i += S::width)
        detail::steer_step<N, S>(in, pos, dist, out, i);
    for (; i < n; ++i)
        detail::steer_step<N, lanes::PortableSteer<Sample>>(in, pos, dist, out, i);
}

}  // namespace rondel
