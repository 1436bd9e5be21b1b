// What the CPU runs, read by the compiler's own CPU-feature check rather
// than by the plug-in's: the tests' yardstick for the plug-in's choice.
#pragma once

namespace rondel::test {

/// Whether this CPU and its operating system run AVX2 code, as the
/// compiler's runtime finds out (it checks the system's register saving too).
inline bool cpu_runs_avx2()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace rondel::test
