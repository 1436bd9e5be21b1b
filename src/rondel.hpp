// One rondel~ without its host: what a new object starts as, what its
// messages and a change of sample rate do, and its blocks of signal. The Pd
// glue, the tests' model, the fuzzer and the benchmarks all use this one.
//
// It has no constructor, so that it can live in memory that the host
// allocates and clears (pd_new runs none): init() gives it its first state.
#pragma once

#include <cstdint>

#include "controls.hpp"
#include "gain_ramp.hpp"
#include "per_count.hpp"
#include "steer.hpp"

namespace rondel {

/// A source on a circle of N loudspeakers, its gains and their ramp.
struct Rondel {
    RampState ramp;          ///< the gains and their ramp
    float pos;               ///< position in turns, never negative
    float dist;              ///< 0 centre … 1 on the circle
    float ms;                ///< ramp time for the next move, milliseconds
    std::int32_t sr;         ///< rate the signal runs at, whole Hz
    std::int32_t next_ramp;  ///< ramp length for the next move, samples
    int n_out;               ///< number of outputs, 2 … 16

    /// A new object for a creation argument N at the host's sample rate: on
    /// the circle at position 0, with output 1 carrying the input; the first
    /// countdown (50 ms) lands where it already stands.
    void init(double n_arg, double host_rate)
    {
        ramp = RampState{};
        ramp.gain[0] = ramp.start[0] = ramp.target[0] = 1.0f;
        n_out = output_count(message_float(n_arg));
        pos = 0.0f;
        dist = 1.0f;
        ms = kDefaultLine;
        sr = whole_rate(message_float(host_rate));
        next_ramp = ramp.count = ramp.length = default_ramp(sr);
    }

    /// `val`: a new position, and a ramp to its gains.
    void val(double p)
    {
        pos = clamp_position(message_float(p));
        move();
    }

    /// `dist`: a new distance from the centre, and a ramp to its gains.
    void distance(double d)
    {
        dist = clamp_distance(message_float(d));
        move();
    }

    /// `line`: the ramp time of the moves to come.
    void line(double time)
    {
        ms = message_float(time);
        next_ramp = ramp_length(sr, ms);
    }

    /// The rate the signal runs at, as each DSP build tells it. A running
    /// ramp goes on from the gains it has reached to the same targets, over
    /// the time it had left, counted at the new rate.
    void rate(double host_rate)
    {
        const std::int32_t r = whole_rate(message_float(host_rate));
        if (r == sr)
            return;
        if (ramp.running())
            ramp.restart(rescaled_ramp(ramp.count, sr, r));
        next_ramp = ramp_length(r, ms);
        sr = r;
    }

    /// One block of `n` samples of `in` spread over out[0 … N-1] on the
    /// vector lanes L; `in` may share its memory with one of the outputs.
    template <int N, typename Sample, class L>
    RONDEL_INLINE void process(const Sample* in, Sample* const* out, int n)
    {
        ramp_block<N, Sample, L>(in, out, n, ramp);
    }

    /// One block steered by signals (steer.hpp): at every sample the gains
    /// of pos[i] and dist[i], with no ramp; the object's state is not used.
    /// Any of the buffers may share its memory with another.
    template <int N, typename Sample, class L>
    static RONDEL_INLINE void steer(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out,
                                    int n)
    {
        steer_block<N, Sample, L>(in, pos, dist, out, n);
    }

private:
    void move()
    {
        if (n_out < 2 || n_out > kMaxOutputs)
            return;
        kTargetRoutines[n_out](pos, dist, ramp.target);
        ramp.restart(next_ramp, n_out);
    }
};

}  // namespace rondel
