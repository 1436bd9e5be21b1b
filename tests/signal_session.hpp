// The signal-rate session every build and every host must reproduce bit for
// bit: objects made with -s, all fed one input, one position and one
// distance signal (rotations both ways, sways, random values and the odd
// ones: NaN, infinities, huge, subnormal, negative), every output digested.
// Each sample stands alone (-s keeps no state), so the digest does not depend
// on how a host cuts the session into blocks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "controls.hpp"
#include "gain_law.hpp"
#include "per_count.hpp"
#include "shared_vectors.hpp"

namespace rondel::test {

/// Creation arguments of the session's objects, each made with -s.
inline const std::vector<float> kSignalArguments = {2, 3.7f, 4, 5, 8, 13, 16.5f};

/// Samples in the session.
constexpr int kSignalLength = 4096;

/// The three signals of the session.
struct SignalSession {
    std::vector<float> in, pos, dist;
};

/// Positions that must act as the law says (NaN and infinities as 0, from
/// 2^23 on whole turns, negative ones wrapped).
inline const std::vector<float> kOddPositions = {
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    0x1p23f, -0x1p23f, 8388607.5f, -8388607.5f, 1e30f, -1e30f, std::numeric_limits<float>::max(),
    -1e-10f, -0.25f, -0.0f, 0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::denorm_min(),
    0x1.fffffep-1f, -0x1p-25f, -0x1p-24f, -0x1.000002p-25f, 1.0f, -1.0f, -0.75f, 2.125f, -3.875f, 1048576.25f,
};

/// Distances that must be clamped to 0 … 1 (NaN as 0).
inline const std::vector<float> kOddDistances = {
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), -0.0f, 0.0f, 1e-40f, -1e-40f, 0x1.000002p+0f, 0x1.fffffep-1f,
    2.0f, -1.0f, 1e30f, -1e30f, 0.5f, 1.0f, 0x1p-24f,
};

/// The session: four stretches of 1024 samples. A rotation from -1 to +1
/// turn on the circle; a sway around 0 whose distance rises from the centre;
/// random positions in [-4, 4) and distances in [-0.25, 1.25); random bit
/// patterns for both (NaN, infinities, huge and subnormal values among
/// them), every fourth sample an odd value of the tables above.
inline SignalSession signal_session()
{
    SignalSession s;
    std::uint32_t noise = 0x2545f491u, state = 0x6d2b79f5u;
    s.in = session_input(kSignalLength, noise);
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto any_float = [&] {  // any bit pattern (std::bit_cast is missing from Emscripten's library)
        const std::uint32_t bits = next();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    for (int i = 0; i < kSignalLength; ++i) {
        const int j = i % 1024;
        float p = 0, d = 1;
        switch (i / 1024) {
        case 0: p = static_cast<float>(j) * 0x1p-9f - 1.0f; break;
        case 1: {
            const int tri = j % 256 < 128 ? j % 256 : 256 - j % 256;  // 0 … 128 … 0
            p = static_cast<float>(tri - 64) * 0x1p-8f;
            d = static_cast<float>(j) * 0x1p-10f;
            break;
        }
        case 2:
            p = static_cast<float>(static_cast<std::int32_t>(next()) >> 8) * 0x1p-21f;
            d = static_cast<float>(next() >> 8) * 0x1.8p-24f - 0.25f;
            break;
        default:
            p = any_float();
            d = any_float();
            if (j % 4 == 0) {
                p = kOddPositions[(j / 4) % kOddPositions.size()];
                d = kOddDistances[(j / 4) % kOddDistances.size()];
            }
        }
        s.pos.push_back(p);
        s.dist.push_back(d);
    }
    return s;
}

/// A position signal as the object counts it, worked out apart from the
/// object's code: the exact p - floor(p), which one float subtraction rounds
/// once (1, from a tiny negative p, is 0); NaN and infinities 0.
inline float wrapped_position(float p)
{
    if (!std::isfinite(p))
        return 0.0f;
    const float w = p - std::floor(p);
    return w < 1.0f ? w : 0.0f;
}

/// Output k of [rondel~ -s N] for one sample: the input times the gain that
/// `val` and `dist` messages of the same floats settle on.
inline float steered_sample(int n, int k, float in, float pos, float dist)
{
    float gain[kMaxOutputs];
    kTargetRoutines[n](wrapped_position(pos), clamp_distance(dist), gain);
    return in * gain[k];
}

/// Digest of every output sample, object by object (kSignalArguments) and
/// output by output, in time order; `outputs(n, session)` returns the N
/// outputs of one object over the whole session.
template <typename Outputs>
std::uint64_t signal_digest(Outputs outputs)
{
    const SignalSession s = signal_session();
    Digest digest;
    for (float arg : kSignalArguments)
        for (const std::vector<float>& out : outputs(output_count(arg), s))
            for (float x : out)
                digest.add(x);
    return digest.value;
}

/// What every build gives for the session: tests/signal_digest.txt, which the build passes in.
inline constexpr std::uint64_t kSignalDigest = RONDEL_SIGNAL_DIGEST;

}  // namespace rondel::test
