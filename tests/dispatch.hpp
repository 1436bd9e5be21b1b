// The kernels (the ramp block and the block steered by signals) on every
// vector path this build has, chosen by a run-time output count, for the
// tests and the benchmarks that sweep N and paths.
#pragma once

#include <array>
#include <type_traits>
#include <vector>

#include "cpu_features.hpp"
#include "gain_ramp.hpp"
#include "per_count.hpp"
#include "simd.hpp"
#include "steer.hpp"

namespace rondel::test {

template <typename Sample>
using BlockRoutine = void (*)(const Sample* in, Sample* const* out, int n, RampState& st);

template <typename Sample>
using BlockRoutines = std::array<BlockRoutine<Sample>, kMaxOutputs + 1>;

template <typename Sample>
using SteerRoutine = void (*)(const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int n);

template <typename Sample>
using SteerRoutines = std::array<SteerRoutine<Sample>, kMaxOutputs + 1>;

/// Every kernel of one path, for every N.
template <typename Sample>
struct Kernels {
    BlockRoutines<Sample> block;  ///< ramp_block
    SteerRoutines<Sample> steer;  ///< steer_block
};

/// The kernels on the lanes L: the one place that lists them.
template <class L, typename Sample = float>
inline constexpr Kernels<Sample> kKernelsOn = {
    per_count<BlockRoutine<Sample>>([](auto c) {
        return static_cast<BlockRoutine<Sample>>([](const Sample* in, Sample* const* out, int n, RampState& st) {
            ramp_block<decltype(c)::value, Sample, L>(in, out, n, st);
        });
    }),
    per_count<SteerRoutine<Sample>>([](auto c) {
        return static_cast<SteerRoutine<Sample>>(
            [](const Sample* in, const Sample* pos, const Sample* dist, Sample* const* out, int n) {
                steer_block<decltype(c)::value, Sample, L>(in, pos, dist, out, n);
            });
    }),
};

/// ramp_block on the lanes L for every N.
template <class L, typename Sample = float>
inline constexpr const BlockRoutines<Sample>& kBlockRoutinesOn = kKernelsOn<L, Sample>.block;

#if defined(__i386__) || defined(__x86_64__)
/// Built in a file of its own with AVX2 enabled; only for CPUs that have it.
extern const Kernels<float> kKernelsAvx2;
extern const Kernels<double> kKernelsAvx2Double;
template <typename Sample>
inline const Kernels<Sample>& avx2_kernels()
{
    if constexpr (std::is_same_v<Sample, float>)
        return kKernelsAvx2;
    else
        return kKernelsAvx2Double;
}
#endif

/// One path's routines and its name.
template <typename Sample>
struct PathOf {
    Simd simd;
    const BlockRoutines<Sample>* routines;
    const SteerRoutines<Sample>* steer;

    PathOf(Simd s, const Kernels<Sample>& k) : simd(s), routines(&k.block), steer(&k.steer) {}
};
using Path = PathOf<float>;

/// Every path of this sample type that this build has and this CPU runs,
/// narrow to wide. Whether the CPU runs AVX2 is read independently of the
/// plug-in's own check, so that a check that stops finding AVX2 cannot drop
/// the AVX2 path from the tests.
template <typename Sample>
inline std::vector<PathOf<Sample>> paths()
{
    std::vector<PathOf<Sample>> p = {{Simd::portable, kKernelsOn<lanes::Portable<Sample>, Sample>}};
#if RONDEL_HAVE_SSE2
    p.push_back({Simd::sse2, kKernelsOn<lanes::Sse2<Sample>, Sample>});
#endif
#if RONDEL_HAVE_NEON
    p.push_back({Simd::neon, kKernelsOn<lanes::Neon<Sample>, Sample>});
#endif
#if defined(__i386__) || defined(__x86_64__)
    if (cpu_runs_avx2())
        p.push_back({Simd::avx2, avx2_kernels<Sample>()});
#endif
    return p;
}

/// Every path of float samples.
inline std::vector<Path> float_paths() { return paths<float>(); }

}  // namespace rondel::test
