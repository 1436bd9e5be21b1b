// The lanes the ramp kernel runs on: how many samples one step handles and
// how a step loads, multiplies and stores them, for each instruction set.
// The kernel is written once over these; each layer only maps its handful
// of operations onto the machine.
//
// Every layer computes the same thing lane by lane, so every path gives the
// same bits: a ramp gain is float(start + j * step), the product and the sum
// in double precision, in that order, rounded to float once; a sample is
// input times gain, in the precision of the sample type (a double sample
// takes the float gain widened, which is exact).
//
// The vector layers are templates over the sample type: float for Pd, double
// for Pd64.
#pragma once

#include "exact_float.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define RONDEL_HAVE_SSE2 1
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#define RONDEL_HAVE_AVX2 1
#endif
// AArch64 only: ARMv7's NEON has no double lanes and flushes subnormals.
#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define RONDEL_HAVE_NEON 1
#endif

#if defined(__GNUC__)
#define RONDEL_INLINE inline __attribute__((always_inline))
#else
#define RONDEL_INLINE inline
#endif

namespace rondel::lanes {

/// One sample at a time, in plain C++: every CPU, every sample type.
template <typename Sample>
struct Portable {
    static constexpr int width = 1;     ///< samples per step
    using Samples = Sample;             ///< one step's samples
    using Double = double;              ///< a double in every lane
    using Counts = double;              ///< one step's sample numbers j

    static RONDEL_INLINE Samples load(const Sample* p) { return *p; }
    static RONDEL_INLINE void store(Sample* p, Samples v) { *p = v; }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return x * g; }
    /// A gain in every lane, as a sample.
    static RONDEL_INLINE Samples gain(float g) { return static_cast<Sample>(g); }
    static RONDEL_INLINE Double wide(double x) { return x; }
    /// Sample numbers j, j + 1, … of one step.
    static RONDEL_INLINE Counts counts(double j) { return j; }
    static RONDEL_INLINE Counts next(Counts j) { return j + 1.0; }
    /// float(start + j * step) in every lane, as samples.
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        return static_cast<Sample>(static_cast<float>(start + j * step));
    }
};

#if RONDEL_HAVE_SSE2
/// SSE2, the baseline of every x86-64 CPU.
template <typename Sample>
struct Sse2;

/// Four float samples per step.
template <>
struct Sse2<float> {
    static constexpr int width = 4;
    using Samples = __m128;
    using Double = __m128d;
    struct Counts {
        __m128d lo, hi;
    };

    static RONDEL_INLINE Samples load(const float* p) { return _mm_loadu_ps(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { _mm_storeu_ps(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return _mm_mul_ps(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return _mm_set1_ps(g); }
    static RONDEL_INLINE Double wide(double x) { return _mm_set1_pd(x); }
    static RONDEL_INLINE Counts counts(double j) { return {_mm_set_pd(j + 1, j), _mm_set_pd(j + 3, j + 2)}; }
    static RONDEL_INLINE Counts next(Counts j)
    {
        const __m128d w = _mm_set1_pd(4.0);
        return {_mm_add_pd(j.lo, w), _mm_add_pd(j.hi, w)};
    }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(j.lo, step)));
        const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(j.hi, step)));
        return _mm_movelh_ps(lo, hi);
    }
};

/// Two double samples per step.
template <>
struct Sse2<double> {
    static constexpr int width = 2;
    using Samples = __m128d;
    using Double = __m128d;
    using Counts = __m128d;

    static RONDEL_INLINE Samples load(const double* p) { return _mm_loadu_pd(p); }
    static RONDEL_INLINE void store(double* p, Samples v) { _mm_storeu_pd(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return _mm_mul_pd(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return _mm_set1_pd(g); }
    static RONDEL_INLINE Double wide(double x) { return _mm_set1_pd(x); }
    static RONDEL_INLINE Counts counts(double j) { return _mm_set_pd(j + 1, j); }
    static RONDEL_INLINE Counts next(Counts j) { return _mm_add_pd(j, _mm_set1_pd(2.0)); }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(j, step))));
    }
};
#endif

#if RONDEL_HAVE_AVX2
/// AVX2: chosen at run time where the CPU has it.
template <typename Sample>
struct Avx2;

/// Eight float samples per step.
template <>
struct Avx2<float> {
    static constexpr int width = 8;
    using Samples = __m256;
    using Double = __m256d;
    struct Counts {
        __m256d lo, hi;
    };

    static RONDEL_INLINE Samples load(const float* p) { return _mm256_loadu_ps(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { _mm256_storeu_ps(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return _mm256_mul_ps(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return _mm256_set1_ps(g); }
    static RONDEL_INLINE Double wide(double x) { return _mm256_set1_pd(x); }
    static RONDEL_INLINE Counts counts(double j)
    {
        return {_mm256_set_pd(j + 3, j + 2, j + 1, j), _mm256_set_pd(j + 7, j + 6, j + 5, j + 4)};
    }
    static RONDEL_INLINE Counts next(Counts j)
    {
        const __m256d w = _mm256_set1_pd(8.0);
        return {_mm256_add_pd(j.lo, w), _mm256_add_pd(j.hi, w)};
    }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(j.lo, step)));
        const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(j.hi, step)));
        return _mm256_set_m128(hi, lo);
    }
};

/// Four double samples per step.
template <>
struct Avx2<double> {
    static constexpr int width = 4;
    using Samples = __m256d;
    using Double = __m256d;
    using Counts = __m256d;

    static RONDEL_INLINE Samples load(const double* p) { return _mm256_loadu_pd(p); }
    static RONDEL_INLINE void store(double* p, Samples v) { _mm256_storeu_pd(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return _mm256_mul_pd(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return _mm256_set1_pd(g); }
    static RONDEL_INLINE Double wide(double x) { return _mm256_set1_pd(x); }
    static RONDEL_INLINE Counts counts(double j) { return _mm256_set_pd(j + 3, j + 2, j + 1, j); }
    static RONDEL_INLINE Counts next(Counts j) { return _mm256_add_pd(j, _mm256_set1_pd(4.0)); }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(j, step))));
    }
};
#endif

#if RONDEL_HAVE_NEON
/// NEON of AArch64, on every arm64 CPU. Its arithmetic follows the same
/// rounding and subnormal settings (FPCR) as the scalar code.
template <typename Sample>
struct Neon;

/// Four float samples per step: the line in two pairs of doubles, narrowed
/// into one vector of floats.
template <>
struct Neon<float> {
    static constexpr int width = 4;
    using Samples = float32x4_t;
    using Double = float64x2_t;
    struct Counts {
        float64x2_t lo, hi;
    };

    static RONDEL_INLINE Samples load(const float* p) { return vld1q_f32(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { vst1q_f32(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return vmulq_f32(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return vdupq_n_f32(g); }
    static RONDEL_INLINE Double wide(double x) { return vdupq_n_f64(x); }
    static RONDEL_INLINE Counts counts(double j)
    {
        const double lo[2] = {j, j + 1}, hi[2] = {j + 2, j + 3};
        return {vld1q_f64(lo), vld1q_f64(hi)};
    }
    static RONDEL_INLINE Counts next(Counts j)
    {
        const float64x2_t w = vdupq_n_f64(4.0);
        return {vaddq_f64(j.lo, w), vaddq_f64(j.hi, w)};
    }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        const float32x2_t lo = vcvt_f32_f64(vaddq_f64(start, vmulq_f64(j.lo, step)));
        return vcvt_high_f32_f64(lo, vaddq_f64(start, vmulq_f64(j.hi, step)));
    }
};

/// Two double samples per step.
template <>
struct Neon<double> {
    static constexpr int width = 2;
    using Samples = float64x2_t;
    using Double = float64x2_t;
    using Counts = float64x2_t;

    static RONDEL_INLINE Samples load(const double* p) { return vld1q_f64(p); }
    static RONDEL_INLINE void store(double* p, Samples v) { vst1q_f64(p, v); }
    static RONDEL_INLINE Samples times(Samples x, Samples g) { return vmulq_f64(x, g); }
    static RONDEL_INLINE Samples gain(float g) { return vdupq_n_f64(g); }
    static RONDEL_INLINE Double wide(double x) { return vdupq_n_f64(x); }
    static RONDEL_INLINE Counts counts(double j)
    {
        const double c[2] = {j, j + 1};
        return vld1q_f64(c);
    }
    static RONDEL_INLINE Counts next(Counts j) { return vaddq_f64(j, vdupq_n_f64(2.0)); }
    static RONDEL_INLINE Samples line(Double start, Double step, Counts j)
    {
        return vcvt_f64_f32(vcvt_f32_f64(vaddq_f64(start, vmulq_f64(j, step))));
    }
};
#endif

}  // namespace rondel::lanes
