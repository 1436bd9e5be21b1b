// The fast kernel on every vector path this build has, chosen by a run-time
// output count, for tests that sweep N and paths.
#pragma once

#include <array>
#include <type_traits>
#include <vector>

#include "cpu_features.hpp"
#include "gain_ramp.hpp"
#include "per_count.hpp"
#include "simd.hpp"

namespace rondel::test {

template <typename Sample>
using BlockRoutine = void (*)(const Sample* in, Sample* const* out, int n, RampState& st);

template <typename Sample>
using BlockRoutines = std::array<BlockRoutine<Sample>, kMaxOutputs + 1>;

/// ramp_block on the lanes L for every N.
template <class L, typename Sample = float>
inline constexpr BlockRoutines<Sample> kBlockRoutinesOn = per_count<BlockRoutine<Sample>>([](auto c) {
    return static_cast<BlockRoutine<Sample>>([](const Sample* in, Sample* const* out, int n, RampState& st) {
        ramp_block<decltype(c)::value, Sample, L>(in, out, n, st);
    });
});

#if defined(__i386__) || defined(__x86_64__)
/// Built in a file of its own with AVX2 enabled; only for CPUs that have it.
extern const BlockRoutines<float> kBlockRoutinesAvx2;
extern const BlockRoutines<double> kBlockRoutinesAvx2Double;
template <typename Sample>
inline const BlockRoutines<Sample>& avx2_routines()
{
    if constexpr (std::is_same_v<Sample, float>)
        return kBlockRoutinesAvx2;
    else
        return kBlockRoutinesAvx2Double;
}
#endif

/// One path's routines and its name.
template <typename Sample>
struct PathOf {
    Simd simd;
    const BlockRoutines<Sample>* routines;
};
using Path = PathOf<float>;

/// Every path of this sample type that this build has and this CPU runs,
/// narrow to wide. Whether the CPU runs AVX2 is read independently of the
/// plug-in's own check, so that a check that stops finding AVX2 cannot drop
/// the AVX2 path from the tests.
template <typename Sample>
inline std::vector<PathOf<Sample>> paths()
{
    std::vector<PathOf<Sample>> p = {{Simd::portable, &kBlockRoutinesOn<lanes::Portable<Sample>, Sample>}};
#if RONDEL_HAVE_SSE2
    p.push_back({Simd::sse2, &kBlockRoutinesOn<lanes::Sse2<Sample>, Sample>});
#endif
#if RONDEL_HAVE_NEON
    p.push_back({Simd::neon, &kBlockRoutinesOn<lanes::Neon<Sample>, Sample>});
#endif
#if defined(__i386__) || defined(__x86_64__)
    if (cpu_runs_avx2())
        p.push_back({Simd::avx2, &avx2_routines<Sample>()});
#endif
    return p;
}

/// Every path of float samples.
inline std::vector<Path> float_paths() { return paths<float>(); }

}  // namespace rondel::test
