// A model of rondel~ written from what the README promises, apart from the
// plug-in's sources (it includes nothing of src/): what the messages and the
// creation argument turn into, the gain law, the ramp lengths, the ramp rule
// with its snap, and the ramp's response to a change of rate. Every value
// the object rounds to a float is worked out here exactly and rounded once
// (three steps that the object takes in double may instead be taken in
// double: see Route); the in-host tests and the unit tests take their
// expected samples from it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "exact.hpp"

namespace rondel::model {

/// Most outputs an object has.
constexpr int kMaxOutputs = 16;

/// Longest ramp the object counts, in samples (the README's figure).
constexpr std::int64_t kLongestRamp = 2147483646;

/// How the model rounds the three steps that the object takes in double
/// precision before its one rounding to float: the half-turn point plus a
/// loudspeaker's offset, the root times the distance factor, and a ramp's
/// start + j·step. `exact` rounds the exact value once; `in_double` takes the
/// steps in double as the README's ramp rule says ("in double precision and
/// rounded to a float once"). The two differ next to halfway points between
/// floats (ties of the ramp's line, ramps of more than about 2^27 samples,
/// positions below 2^-53, distances just below 1): see docs/testing.md.
enum class Route { exact, in_double };

/// The route the tests hold the object to.
inline constexpr Route kRoute = Route::in_double;

// ----------------------------------------------------------------- controls

/// A message argument as a 32-bit Pd keeps it: the nearest float; past the
/// float range, infinity of its sign.
inline float message_float(double arg)
{
    if (std::isnan(arg) || std::isinf(arg))
        return static_cast<float>(arg);
    return exact::to_float(exact::Binary::of(arg));
}

/// Number of outputs for a creation argument: below 2 (or none, or NaN) 2,
/// above 16 16, fractions dropped.
inline int output_count(float arg)
{
    if (!(arg >= 2.0f))
        return 2;
    if (arg >= 16.0f)
        return 16;
    return static_cast<int>(std::floor(arg));
}

/// The position a `val` leaves: negative, NaN and infinite positions act as 0.
inline float stored_position(float p)
{
    return std::isnan(p) || std::isinf(p) || p < 0.0f ? 0.0f : p;
}

/// The distance a `dist` leaves: clamped to 0 … 1; NaN acts as 0 (the centre).
inline float stored_distance(float d)
{
    if (std::isnan(d) || d < 0.0f)
        return 0.0f;
    return d > 1.0f ? 1.0f : d;
}

/// Whole samples of a count in double, rounded down, 0 … the longest ramp; NaN gives 0.
inline std::int64_t bounded(const exact::Binary& x, std::uint32_t divisor)
{
    return exact::floor_div(x, divisor, kLongestRamp);
}

/// The rate the object counts at for a signal rate: whole hertz, rounded down.
inline std::int64_t whole_rate(float rate)
{
    if (std::isnan(rate) || rate <= 0.0f)
        return 0;
    if (std::isinf(rate))
        return kLongestRamp;
    return bounded(exact::Binary::of(rate), 1);
}

/// Ramp length R for a time in milliseconds: rate × ms / 1000, rounded down;
/// negative or NaN times give 0, times past the longest ramp the longest.
inline std::int64_t ramp_length(std::int64_t rate, float ms)
{
    if (std::isnan(ms) || ms <= 0.0f)
        return 0;
    if (std::isinf(ms))
        return rate > 0 ? kLongestRamp : 0;
    return bounded(exact::Binary::whole(rate) * exact::Binary::of(ms), 1000);
}

/// Samples a running ramp has before its snap after the rate changes from
/// `from` to `to`: the same time, rounded down (unchanged if `from` is 0).
inline std::int64_t rescaled(std::int64_t left, std::int64_t from, std::int64_t to)
{
    if (from <= 0)
        return left;
    const auto v = static_cast<std::uint64_t>(left) * static_cast<std::uint64_t>(to) / static_cast<std::uint64_t>(from);
    return v < static_cast<std::uint64_t>(kLongestRamp) ? static_cast<std::int64_t>(v) : kLongestRamp;
}

// ----------------------------------------------------------------- gain law

/// Gains of N loudspeakers (2 … 16) for a stored position (finite, not
/// negative) and distance (0 … 1). Loudspeaker k (from 0) sits at k/N turns
/// and is reached from the half-turn point c = frac(position) + 0.5 by the
/// signed multiple m of e = float(1/N): -k for k <= N/2, else N - k. Each
/// step rounds once to a float: the offset |m|·e, the argument c + m·e, the
/// circular distance d = |frac(argument) - 0.5|, then
///   N >= 3: p = N·d, t = 1 - p·dist, gain = sqrt(t) · (dist/2 + 1/2);
///   N = 2:  t = 1 - 2d·dist, gain = sqrt(t · (dist/2 + 1/2));
/// t below 0 counts as 0. Entries past N are 0.
inline std::array<float, kMaxOutputs> gains(int n, float position, float distance, Route route = kRoute)
{
    using exact::Binary;
    std::array<float, kMaxOutputs> g{};
    const auto fraction = [](const Binary& x) {  // x - floor(x), for x a float
        const float f = exact::to_float(x);
        return x - Binary::of(std::floor(f));
    };
    const Binary half = Binary::of(0.5), one = Binary::of(1.0), dist = Binary::of(distance);
    const Binary c = fraction(Binary::of(position)) + half;
    const Binary e = Binary::of(exact::to_float(Binary::of(1.0), static_cast<std::uint32_t>(n)));
    const Binary a = dist * half + half;
    for (int k = 0; k < n; ++k) {
        const int m = k <= n / 2 ? -k : n - k;
        const Binary span = Binary::of(exact::to_float(Binary::whole(m < 0 ? -m : m) * e));
        const Binary arg = Binary::of(
            route == Route::exact ? exact::to_float(m < 0 ? c - span : c + span)
                                  : static_cast<float>(static_cast<double>(exact::to_float(c - half)) + 0.5 +
                                                       (m < 0 ? -1.0 : 1.0) * exact::to_float(span)));
        Binary d = fraction(arg) - half;
        d.negative = false;
        d = Binary::of(exact::to_float(d));
        if (n == 2) {
            float t = exact::to_float(one - (d + d) * dist);
            if (t < 0.0f)
                t = 0.0f;
            g[k] = route == Route::exact ? exact::root_to_float(Binary::of(t) * a)
                                         : static_cast<float>(std::sqrt(static_cast<double>(t) * (distance / 2.0 + 0.5)));
        } else {
            const Binary p = Binary::of(exact::to_float(Binary::whole(n) * d));
            float t = exact::to_float(one - p * dist);
            if (t < 0.0f)
                t = 0.0f;
            g[k] = route == Route::exact
                       ? exact::root_to_float(Binary::of(t) * a * a)
                       : static_cast<float>(std::sqrt(static_cast<double>(t)) * (distance / 2.0 + 0.5));
        }
    }
    return g;
}

// ----------------------------------------------------------------- ramp rule

/// Gain of sample j (1 … R) of a ramp of length R from `start` to `target`:
/// start + j·(target − start)/(R + 1), rounded once to a float (`in_double`:
/// the step (target − start)/(R + 1), j times it and the sum each in double).
inline float ramp_gain(float start, float target, std::int64_t j, std::int64_t r, Route route = kRoute)
{
    using exact::Binary;
    if (route == Route::in_double)
        return static_cast<float>(static_cast<double>(start) +
                                  static_cast<double>(j) * ((static_cast<double>(target) - start) / static_cast<double>(r + 1)));
    const Binary s = Binary::of(start);
    const Binary steps = Binary::whole(r + 1);
    return exact::to_float(s * steps + (Binary::of(target) - s) * Binary::whole(j), static_cast<std::uint32_t>(r + 1));
}

/// One object as the README describes it.
class Object {
public:
    /// A new object for creation argument `n_arg` in a host at `host_rate`:
    /// position 0 on the circle, line 50 ms, output 1 carrying the input.
    Object(double n_arg, double host_rate, Route route = kRoute)
        : n_(output_count(message_float(n_arg))), rate_(whole_rate(message_float(host_rate))), route_(route)
    {
        gain_[0] = start_[0] = target_[0] = 1.0f;
        next_ = ramp_length(rate_, ms_);
    }

    int outputs() const { return n_; }
    float gain(int k) const { return gain_[k]; }

    void val(double p)
    {
        pos_ = stored_position(message_float(p));
        move();
    }
    void dist(double d)
    {
        dist_ = stored_distance(message_float(d));
        move();
    }
    /// The ramp time of the moves to come; a ramp under way keeps its own.
    void line(double ms)
    {
        ms_ = message_float(ms);
        next_ = ramp_length(rate_, ms_);
    }
    /// The rate the signal runs at, told at each DSP build: a ramp under way
    /// goes on from the gains reached to the same targets over the time it
    /// had left, counted at the new rate.
    void rate(double host_rate)
    {
        const std::int64_t r = whole_rate(message_float(host_rate));
        if (r == rate_)
            return;
        if (moving())
            restart(rescaled(length_ - done_, rate_, r));
        next_ = ramp_length(r, ms_);
        rate_ = r;
    }

    /// One sample: each output's gain for it (the input times the gain is the output).
    void step()
    {
        if (landed_)
            return;
        ++done_;
        if (done_ == length_ + 1) {
            for (int k = 0; k < n_; ++k)
                gain_[k] = start_[k] = target_[k];
            landed_ = true;
            return;
        }
        for (int k = 0; k < n_; ++k)
            if (start_[k] != target_[k])
                gain_[k] = ramp_gain(start_[k], target_[k], done_, length_, route_);
    }

    /// A block of input; out[k][i] = in[i] × gain, rounded once to the sample type.
    template <typename Sample>
    void process(const Sample* in, Sample* const* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            const Sample x = in[i];
            step();
            for (int k = 0; k < n_; ++k)
                out[k][i] = times(x, gain_[k]);
        }
    }

    /// Outputs for a block of input.
    template <typename Sample = float>
    std::vector<std::vector<Sample>> process(const std::vector<Sample>& in)
    {
        std::vector<std::vector<Sample>> out(n_, std::vector<Sample>(in.size()));
        Sample* ptrs[kMaxOutputs];
        for (int k = 0; k < n_; ++k)
            ptrs[k] = out[k].data();
        process(in.data(), ptrs, static_cast<int>(in.size()));
        return out;
    }

private:
    // The product of two floats is exact in double: one rounding to float.
    static float times(float x, float g) { return static_cast<float>(static_cast<double>(x) * g); }
    static double times(double x, float g) { return x * static_cast<double>(g); }

    bool moving() const
    {
        if (landed_)
            return false;
        for (int k = 0; k < n_; ++k)
            if (start_[k] != target_[k])
                return true;
        return false;
    }

    void move()
    {
        const auto t = gains(n_, pos_, dist_, route_);
        for (int k = 0; k < n_; ++k)
            target_[k] = t[k];
        restart(next_);
    }

    void restart(std::int64_t r)
    {
        for (int k = 0; k < n_; ++k)
            start_[k] = gain_[k];
        length_ = r;
        done_ = 0;
        landed_ = false;
    }

    int n_;
    std::int64_t rate_;
    Route route_;
    float pos_ = 0.0f, dist_ = 1.0f, ms_ = 50.0f;
    std::int64_t next_ = 0;    // R of the next move
    std::int64_t length_ = 0;  // R of the ramp under way
    std::int64_t done_ = 0;    // its samples so far
    bool landed_ = true;
    float gain_[kMaxOutputs] = {}, start_[kMaxOutputs] = {}, target_[kMaxOutputs] = {};
};

}  // namespace rondel::model
