// What the object's messages, creation argument and signals turn into: the
// number of outputs, the stored position and distance, ramp lengths in
// samples, and the position and distance of a sample of signal.
// Every value a patch can send, NaN and infinities included, maps to a state
// in which the outputs stay finite for finite input.
#pragma once

#include <cmath>
#include <cstdint>

#include "outputs.hpp"

namespace rondel {

/// Longest ramp, in samples: R + 1 still fits a signed 32-bit integer.
constexpr std::int32_t kMaxRamp = 2147483646;

/// A message argument as the object keeps it: the float nearest to it, as a
/// 32-bit Pd stores it; past the float range (Pd64) infinity of its sign.
inline float message_float(double arg)
{
    constexpr double kOverflow = 0x1.ffffffp+127;  // halfway from the largest float to 2^128: rounds up
    if (arg >= kOverflow)
        return HUGE_VALF;
    if (arg <= -kOverflow)
        return -HUGE_VALF;
    return static_cast<float>(arg);
}

/// A signal sample as the controls take it: the nearest float (Pd64's
/// doubles are rounded on arrival, as message arguments are).
template <typename Sample>
inline float signal_float(Sample s)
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
inline float wrap_position(float p)
{
    if (!(std::fabs(p) < 0x1p23f))
        return 0.0f;
    float f = p - static_cast<float>(static_cast<std::int32_t>(p));  // exact: -1 < f < 1
    if (f < 0.0f)
        f += 1.0f;  // the one rounding
    return f < 1.0f ? f : 0.0f;
}

/// Number of outputs for a creation argument: 2 … 16, fraction dropped; NaN gives 2.
inline int output_count(float arg)
{
    if (!(arg >= 2.0f))  // also NaN
        return 2;
    if (arg > static_cast<float>(kMaxOutputs))
        return kMaxOutputs;
    return static_cast<int>(arg);
}

/// Stored position for a `val` argument: never negative; NaN and infinities give 0.
inline float clamp_position(float p)
{
    if (!std::isfinite(p) || p < 0.0f)
        return 0.0f;
    return p;
}

/// Stored distance for a `dist` argument: 0 … 1; NaN gives 0.
inline float clamp_distance(float d)
{
    if (d > 1.0f)
        d = 1.0f;
    if (d < 0.0f || d != d)
        d = 0.0f;
    return d;
}

/// A sample count from a double, truncated toward zero, bounded to 0 … kMaxRamp; NaN gives 0.
inline std::int32_t bounded_samples(double samples)
{
    if (!(samples > 0.0))
        return 0;
    if (samples >= static_cast<double>(kMaxRamp))
        return kMaxRamp;
    return static_cast<std::int32_t>(samples);
}

/// Sample rate as the object keeps it: whole hertz, never negative.
inline std::int32_t whole_rate(float sr)
{
    return bounded_samples(static_cast<double>(sr));
}

/// Ramp time of a new object, in milliseconds.
constexpr float kDefaultLine = 50.0f;

/// Ramp length in samples for a time in milliseconds: sr × ms / 1000, truncated.
inline std::int32_t ramp_length(std::int32_t sr, float ms)
{
    return bounded_samples(static_cast<double>(sr) * static_cast<double>(ms) / 1000.0);
}

/// Ramp length of a new object: 50 ms, that is sr / 20 rounded down.
inline std::int32_t default_ramp(std::int32_t sr)
{
    return ramp_length(sr, kDefaultLine);
}

/// The samples a running ramp has left before its snap, `count` at the rate
/// `from`, counted anew at the rate `to`: the same time, truncated.
inline std::int32_t rescaled_ramp(std::int32_t count, std::int32_t from, std::int32_t to)
{
    if (from <= 0)
        return count;
    return bounded_samples(static_cast<double>(count) * static_cast<double>(to) / static_cast<double>(from));
}

}  // namespace rondel
