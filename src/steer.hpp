// Steering by signals: a block of input spread over N outputs with the
// position and the distance given as signals, one pair per sample. Each
// sample's gains are the targets the message path computes for the same two
// floats (circle_targets after the controls' clamps); nothing is ramped.
//
// Any of the input, the position, the distance and the outputs may share one
// buffer: every step reads all of its inputs before it writes an output.
#pragma once

#include <cmath>
#include <cstdint>

#include "controls.hpp"
#include "gain_law.hpp"
#include "ramp_lanes.hpp"

namespace rondel {

/// A signal sample as the controls take it: the nearest float (Pd64's
/// doubles are rounded on arrival, as message arguments are).
template <typename Sample>
RONDEL_INLINE float signal_float(Sample s)
{
    if constexpr (sizeof(Sample) == sizeof(float))
        return s;
    else
        return message_float(s);
}

/// The position a signal sample stands for: its fraction of a turn, the
/// exact p - floor(p) rounded once to float, so that a negative position
/// wraps (-0.25 is 0.75); a fraction that rounds up to 1 is 0. NaN, the
/// infinities and every float from 2^23 on (all whole numbers) give 0.
RONDEL_INLINE float wrap_position(float p)
{
    if (!(std::fabs(p) < 0x1p23f))
        return 0.0f;
    float f = p - static_cast<float>(static_cast<std::int32_t>(p));  // exact: -1 < f < 1
    if (f < 0.0f)
        f += 1.0f;  // the one rounding
    return f < 1.0f ? f : 0.0f;
}

/// Spreads `n` samples of `in` over out[0 … N-1] with the gains of the
/// position pos[i] and the distance dist[i] at every sample i, on the lanes L.
/// Keeps no state; any of the buffers may be the same memory.
template <int N, typename Sample, class L>
RONDEL_INLINE void steer_block(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int n)
{
    static_assert(N >= 2 && N <= kMaxOutputs, "2 to 16 outputs");
    for (int i = 0; i < n; ++i) {
        const Sample x = in[i];
        const float p = wrap_position(signal_float(pos[i]));
        const float d = clamp_distance(signal_float(dist[i]));
        float g[N];
        circle_targets<N>(p, d, g);
        for (int k = 0; k < N; ++k)
            out[k][i] = x * static_cast<Sample>(g[k]);
    }
}

}  // namespace rondel
