// The lanes the steering kernel (steer.hpp) runs on, for each instruction
// set: a step of `width` samples, its signals as floats (F) and as doubles
// (D), and the handful of operations the gain law takes on them.
//
// Every layer computes what the scalar law computes, lane by lane, with the
// same roundings: float steps in float lanes, double steps in double lanes,
// and a rounding to float wherever the law converts. 1 - p·q, rounded once
// to float, is the one step taken another way: with a fused multiply-subtract
// where every CPU of the layer has one (AArch64); otherwise in double, where
// the product is exact and the difference r rounds once more, which changes
// the float only where r lies exactly halfway between two floats. Steps with
// such a lane (rare) take the subtraction's error (Fast2Sum: the product is at
// most 1 wherever the result is not clamped to 0) and round r to odd with
// integer operations on its bits.
//
// The sample type only changes the loads and the stores: float for Pd,
// double for Pd64; a double signal is rounded to float on arrival.
#pragma once

#include "controls.hpp"
#include "gain_law.hpp"
#include "ramp_lanes.hpp"

namespace rondel::lanes {

/// One sample at a time, in plain C++: every CPU, every sample type.
template <typename Sample>
struct PortableSteer {
    static constexpr int width = 1;  ///< samples per step
    using Samples = Sample;          ///< one step's samples
    using F = float;                 ///< one step's floats
    using D = double;                ///< one step's doubles

    static RONDEL_INLINE Samples load(const Sample* p) { return *p; }
    static RONDEL_INLINE void store(Sample* p, Samples v) { *p = v; }
    /// Samples times float gains.
    static RONDEL_INLINE Samples times(Samples x, F g) { return x * static_cast<Sample>(g); }
    /// A signal as floats, as the controls take it.
    static RONDEL_INLINE F floats(const Sample* p) { return signal_float(*p); }
    /// The position of a signal float (controls.hpp wrap_position).
    static RONDEL_INLINE F wrap(F p) { return wrap_position(p); }
    /// The distance of a signal float (controls.hpp clamp_distance).
    static RONDEL_INLINE F clamp(F d) { return clamp_distance(d); }
    /// |frac(arg) - 0.5| for 0 <= arg < 2 (gain_law.hpp half_turn_distance).
    static RONDEL_INLINE F half_turn(F arg) { return detail::half_turn_distance(arg); }
    static RONDEL_INLINE F fsplat(float x) { return x; }
    static RONDEL_INLINE F fmul(F a, F b) { return a * b; }
    static RONDEL_INLINE D widen(F f) { return f; }
    /// Rounded to float.
    static RONDEL_INLINE F narrow(D d) { return static_cast<float>(d); }
    static RONDEL_INLINE D dsplat(double x) { return x; }
    static RONDEL_INLINE D add(D a, D b) { return a + b; }
    static RONDEL_INLINE D mul(D a, D b) { return a * b; }
    static RONDEL_INLINE D sqrt(D a) { return std::sqrt(a); }
    /// max(0, float(1 - p·q)), the product and the difference exact before
    /// the one rounding, as a double; nq is -q as a double.
    static RONDEL_INLINE D clamped_one_minus(F p, F q, D nq)
    {
        (void)nq;
        const float t = detail::one_minus_product(p, q);
        return t < 0.0f ? 0.0 : static_cast<double>(t);
    }
};

#if RONDEL_HAVE_SSE2
/// SSE2: four samples a step, their doubles in two halves.
struct Sse2Law {
    static constexpr int width = 4;
    using F = __m128;
    struct D {
        __m128d lo, hi;
    };

    static RONDEL_INLINE F fsplat(float x) { return _mm_set1_ps(x); }
    static RONDEL_INLINE F fmul(F a, F b) { return _mm_mul_ps(a, b); }
    static RONDEL_INLINE D widen(F f) { return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))}; }
    static RONDEL_INLINE F narrow(D d) { return _mm_movelh_ps(_mm_cvtpd_ps(d.lo), _mm_cvtpd_ps(d.hi)); }
    static RONDEL_INLINE D dsplat(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
    static RONDEL_INLINE D add(D a, D b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
    static RONDEL_INLINE D mul(D a, D b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
    static RONDEL_INLINE D sqrt(D a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }

    static RONDEL_INLINE F wrap(F p)
    {
        // Whole part by truncation (|p| < 2^23 here); p - whole is exact, and
        // adding 1 to a negative fraction is the one rounding.
        const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
        const __m128 abs = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
        const __m128 in_range = _mm_cmplt_ps(abs, _mm_set1_ps(0x1p23f));  // false for NaN
        __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(_mm_cvttps_epi32(p)));
        f = _mm_add_ps(f, _mm_and_ps(_mm_cmplt_ps(f, zero), one));
        return _mm_and_ps(_mm_and_ps(in_range, _mm_cmplt_ps(f, one)), f);
    }
    static RONDEL_INLINE F clamp(F d)
    {
        // MAXPS gives its second operand when the first is NaN.
        return _mm_min_ps(_mm_max_ps(d, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    }
    static RONDEL_INLINE F half_turn(F arg)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 f = _mm_sub_ps(arg, _mm_and_ps(_mm_cmpge_ps(arg, one), one));
        return _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(f, _mm_set1_ps(0.5f)));
    }
    // r = 1 - p·q rounded to double, from np = -p·q (exact), rounded to odd.
    static RONDEL_INLINE __m128d to_odd(__m128d r, __m128d np)
    {
        const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
        const __m128d e = _mm_sub_pd(np, _mm_sub_pd(r, one));  // 1 - p·q - r, exact
        // r - 1 ulp if e < 0, then the lowest bit set if e != 0.
        const __m128i bits = _mm_add_epi64(_mm_castpd_si128(r), _mm_castpd_si128(_mm_cmplt_pd(e, zero)));
        return _mm_castsi128_pd(_mm_or_si128(bits, _mm_srli_epi64(_mm_castpd_si128(_mm_cmpneq_pd(e, zero)), 63)));
    }
    // Lanes where r lies halfway between two floats: its low 29 bits are 1 followed by 28 zeros.
    static RONDEL_INLINE __m128i halfway(__m128d r)
    {
        const __m128i low = _mm_and_si128(_mm_castpd_si128(r), _mm_set_epi32(0, 0x1fffffff, 0, 0x1fffffff));
        return _mm_cmpeq_epi32(low, _mm_set_epi32(-1, 0x10000000, -1, 0x10000000));  // high words never equal
    }
    static RONDEL_INLINE __m128d clamped(__m128d r) { return _mm_max_pd(_mm_cvtps_pd(_mm_cvtpd_ps(r)), _mm_setzero_pd()); }
    static RONDEL_INLINE D clamped_one_minus(F p, F q, D nq)
    {
        (void)q;
        const D w = widen(p);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d np_lo = _mm_mul_pd(w.lo, nq.lo), np_hi = _mm_mul_pd(w.hi, nq.hi);  // exact
        __m128d lo = _mm_add_pd(one, np_lo), hi = _mm_add_pd(one, np_hi);
        // Rounding r to float rounds twice only where r is halfway: rare, so
        // rounded to odd only then.
        if (_mm_movemask_epi8(_mm_or_si128(halfway(lo), halfway(hi))) != 0) [[unlikely]] {
            lo = to_odd(lo, np_lo);
            hi = to_odd(hi, np_hi);
        }
        return {clamped(lo), clamped(hi)};
    }
};

/// The SSE2 steering lanes for samples of type Sample.
template <typename Sample>
struct Sse2Steer;

/// Four float samples a step.
template <>
struct Sse2Steer<float> : Sse2Law {
    using Samples = __m128;
    static RONDEL_INLINE Samples load(const float* p) { return _mm_loadu_ps(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { _mm_storeu_ps(p, v); }
    static RONDEL_INLINE Samples times(Samples x, F g) { return _mm_mul_ps(x, g); }
    static RONDEL_INLINE F floats(const float* p) { return _mm_loadu_ps(p); }
};

/// Four double samples a step, in two halves.
template <>
struct Sse2Steer<double> : Sse2Law {
    struct Samples {
        __m128d lo, hi;
    };
    static RONDEL_INLINE Samples load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static RONDEL_INLINE void store(double* p, Samples v)
    {
        _mm_storeu_pd(p, v.lo);
        _mm_storeu_pd(p + 2, v.hi);
    }
    static RONDEL_INLINE Samples times(Samples x, F g)
    {
        const D w = widen(g);
        return {_mm_mul_pd(x.lo, w.lo), _mm_mul_pd(x.hi, w.hi)};
    }
    // CVTPD2PS rounds to nearest and overflows to infinity, as message_float does.
    static RONDEL_INLINE F floats(const double* p) { return narrow({_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}); }
};
#endif

#if RONDEL_HAVE_AVX2
/// AVX2: eight samples a step, their doubles in two halves.
struct Avx2Law {
    static constexpr int width = 8;
    using F = __m256;
    struct D {
        __m256d lo, hi;
    };

    static RONDEL_INLINE F fsplat(float x) { return _mm256_set1_ps(x); }
    static RONDEL_INLINE F fmul(F a, F b) { return _mm256_mul_ps(a, b); }
    static RONDEL_INLINE D widen(F f)
    {
        return {_mm256_cvtps_pd(_mm256_castps256_ps128(f)), _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1))};
    }
    static RONDEL_INLINE F narrow(D d) { return _mm256_set_m128(_mm256_cvtpd_ps(d.hi), _mm256_cvtpd_ps(d.lo)); }
    static RONDEL_INLINE D dsplat(double x) { return {_mm256_set1_pd(x), _mm256_set1_pd(x)}; }
    static RONDEL_INLINE D add(D a, D b) { return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)}; }
    static RONDEL_INLINE D mul(D a, D b) { return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
    static RONDEL_INLINE D sqrt(D a) { return {_mm256_sqrt_pd(a.lo), _mm256_sqrt_pd(a.hi)}; }

    static RONDEL_INLINE F wrap(F p)
    {
        // p - floor(p) is the one rounding; NaN, infinities (inf - inf) and
        // a fraction that rounds to 1 fail the test and give 0.
        const __m256 f = _mm256_sub_ps(p, _mm256_floor_ps(p));
        return _mm256_and_ps(_mm256_cmp_ps(f, _mm256_set1_ps(1.0f), _CMP_LT_OQ), f);
    }
    static RONDEL_INLINE F clamp(F d)
    {
        // VMAXPS gives its second operand when the first is NaN.
        return _mm256_min_ps(_mm256_max_ps(d, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    }
    static RONDEL_INLINE F half_turn(F arg)
    {
        // From 1 on, frac(arg) - 0.5 = arg - 1.5: the same exact value, the same one rounding.
        const __m256 past = _mm256_cmp_ps(arg, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
        const __m256 half = _mm256_blendv_ps(_mm256_set1_ps(0.5f), _mm256_set1_ps(1.5f), past);
        return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(arg, half));
    }
    // r = 1 - p·q rounded to double, from np = -p·q (exact), rounded to odd.
    static RONDEL_INLINE __m256d to_odd(__m256d r, __m256d np)
    {
        const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
        const __m256d e = _mm256_sub_pd(np, _mm256_sub_pd(r, one));  // 1 - p·q - r, exact
        // r - 1 ulp if e < 0, then the lowest bit set if e != 0.
        const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(r), _mm256_castpd_si256(_mm256_cmp_pd(e, zero, _CMP_LT_OQ)));
        return _mm256_castsi256_pd(_mm256_or_si256(bits, _mm256_srli_epi64(_mm256_castpd_si256(_mm256_cmp_pd(e, zero, _CMP_NEQ_OQ)), 63)));
    }
    // Lanes where r lies halfway between two floats: its low 29 bits are 1 followed by 28 zeros.
    static RONDEL_INLINE __m256i halfway(__m256d r)
    {
        const __m256i low = _mm256_and_si256(_mm256_castpd_si256(r), _mm256_set1_epi64x(0x1fffffff));
        return _mm256_cmpeq_epi64(low, _mm256_set1_epi64x(0x10000000));
    }
    static RONDEL_INLINE __m256d clamped(__m256d r) { return _mm256_max_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(r)), _mm256_setzero_pd()); }
    static RONDEL_INLINE D clamped_one_minus(F p, F q, D nq)
    {
        (void)q;
        const D w = widen(p);
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d np_lo = _mm256_mul_pd(w.lo, nq.lo), np_hi = _mm256_mul_pd(w.hi, nq.hi);  // exact
        __m256d lo = _mm256_add_pd(one, np_lo), hi = _mm256_add_pd(one, np_hi);
        // Rounding r to float rounds twice only where r is halfway: rare, so
        // rounded to odd only then.
        const __m256i half = _mm256_or_si256(halfway(lo), halfway(hi));
        if (!_mm256_testz_si256(half, half)) [[unlikely]] {
            lo = to_odd(lo, np_lo);
            hi = to_odd(hi, np_hi);
        }
        return {clamped(lo), clamped(hi)};
    }
};

/// The AVX2 steering lanes for samples of type Sample.
template <typename Sample>
struct Avx2Steer;

/// Eight float samples a step.
template <>
struct Avx2Steer<float> : Avx2Law {
    using Samples = __m256;
    static RONDEL_INLINE Samples load(const float* p) { return _mm256_loadu_ps(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { _mm256_storeu_ps(p, v); }
    static RONDEL_INLINE Samples times(Samples x, F g) { return _mm256_mul_ps(x, g); }
    static RONDEL_INLINE F floats(const float* p) { return _mm256_loadu_ps(p); }
};

/// Eight double samples a step, in two halves.
template <>
struct Avx2Steer<double> : Avx2Law {
    struct Samples {
        __m256d lo, hi;
    };
    static RONDEL_INLINE Samples load(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
    static RONDEL_INLINE void store(double* p, Samples v)
    {
        _mm256_storeu_pd(p, v.lo);
        _mm256_storeu_pd(p + 4, v.hi);
    }
    static RONDEL_INLINE Samples times(Samples x, F g)
    {
        const D w = widen(g);
        return {_mm256_mul_pd(x.lo, w.lo), _mm256_mul_pd(x.hi, w.hi)};
    }
    // VCVTPD2PS rounds to nearest and overflows to infinity, as message_float does.
    static RONDEL_INLINE F floats(const double* p) { return narrow({_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}); }
};
#endif

#if RONDEL_HAVE_NEON
/// NEON of AArch64: four samples a step, their doubles in two halves.
struct NeonLaw {
    static constexpr int width = 4;
    using F = float32x4_t;
    struct D {
        float64x2_t lo, hi;
    };

    static RONDEL_INLINE F fsplat(float x) { return vdupq_n_f32(x); }
    static RONDEL_INLINE F fmul(F a, F b) { return vmulq_f32(a, b); }
    static RONDEL_INLINE D widen(F f) { return {vcvt_f64_f32(vget_low_f32(f)), vcvt_high_f64_f32(f)}; }
    static RONDEL_INLINE F narrow(D d) { return vcvt_high_f32_f64(vcvt_f32_f64(d.lo), d.hi); }
    static RONDEL_INLINE D dsplat(double x) { return {vdupq_n_f64(x), vdupq_n_f64(x)}; }
    static RONDEL_INLINE D add(D a, D b) { return {vaddq_f64(a.lo, b.lo), vaddq_f64(a.hi, b.hi)}; }
    static RONDEL_INLINE D mul(D a, D b) { return {vmulq_f64(a.lo, b.lo), vmulq_f64(a.hi, b.hi)}; }
    static RONDEL_INLINE D sqrt(D a) { return {vsqrtq_f64(a.lo), vsqrtq_f64(a.hi)}; }

    static RONDEL_INLINE F wrap(F p)
    {
        // p - floor(p) is the one rounding; NaN, infinities (inf - inf) and
        // a fraction that rounds to 1 fail the test and give 0.
        const float32x4_t f = vsubq_f32(p, vrndmq_f32(p));
        return vreinterpretq_f32_u32(vandq_u32(vcltq_f32(f, vdupq_n_f32(1.0f)), vreinterpretq_u32_f32(f)));
    }
    static RONDEL_INLINE F clamp(F d)
    {
        // Above 0 is told from the bits, as whole numbers: from 1 to those
        // of +inf; never NaN, whose bits lie above them or carry the sign.
        // Not a float comparison: clang turns (d > 0 ? d : 0) into FMAXNM,
        // which gives NaN for a signalling NaN.
        const int32x4_t bits = vreinterpretq_s32_f32(d);
        const uint32x4_t positive = vandq_u32(vcgtq_s32(bits, vdupq_n_s32(0)), vcleq_s32(bits, vdupq_n_s32(0x7f800000)));
        const float32x4_t d0 = vreinterpretq_f32_u32(vandq_u32(positive, vreinterpretq_u32_f32(d)));
        return vminq_f32(d0, vdupq_n_f32(1.0f));
    }
    static RONDEL_INLINE F half_turn(F arg)
    {
        const float32x4_t one = vdupq_n_f32(1.0f);
        const uint32x4_t past = vcgeq_f32(arg, one);
        const float32x4_t f = vsubq_f32(arg, vreinterpretq_f32_u32(vandq_u32(past, vreinterpretq_u32_f32(one))));
        return vabsq_f32(vsubq_f32(f, vdupq_n_f32(0.5f)));
    }
    /// FMLS: 1 - p·q with one rounding.
    static RONDEL_INLINE D clamped_one_minus(F p, F q, D nq)
    {
        (void)nq;
        return widen(vmaxq_f32(vfmsq_f32(vdupq_n_f32(1.0f), p, q), vdupq_n_f32(0.0f)));
    }
};

/// The NEON steering lanes for samples of type Sample.
template <typename Sample>
struct NeonSteer;

/// Four float samples a step.
template <>
struct NeonSteer<float> : NeonLaw {
    using Samples = float32x4_t;
    static RONDEL_INLINE Samples load(const float* p) { return vld1q_f32(p); }
    static RONDEL_INLINE void store(float* p, Samples v) { vst1q_f32(p, v); }
    static RONDEL_INLINE Samples times(Samples x, F g) { return vmulq_f32(x, g); }
    static RONDEL_INLINE F floats(const float* p) { return vld1q_f32(p); }
};

/// Four double samples a step, in two halves.
template <>
struct NeonSteer<double> : NeonLaw {
    struct Samples {
        float64x2_t lo, hi;
    };
    static RONDEL_INLINE Samples load(const double* p) { return {vld1q_f64(p), vld1q_f64(p + 2)}; }
    static RONDEL_INLINE void store(double* p, Samples v)
    {
        vst1q_f64(p, v.lo);
        vst1q_f64(p + 2, v.hi);
    }
    static RONDEL_INLINE Samples times(Samples x, F g)
    {
        const D w = widen(g);
        return {vmulq_f64(x.lo, w.lo), vmulq_f64(x.hi, w.hi)};
    }
    // FCVTN rounds to nearest and overflows to infinity, as message_float does.
    static RONDEL_INLINE F floats(const double* p) { return narrow({vld1q_f64(p), vld1q_f64(p + 2)}); }
};
#endif

/// The steering lanes of the ramp lanes L: the same instruction set and sample type.
template <class L>
struct SteerOf;
template <typename Sample>
struct SteerOf<Portable<Sample>> {
    using type = PortableSteer<Sample>;
};
#if RONDEL_HAVE_SSE2
template <typename Sample>
struct SteerOf<Sse2<Sample>> {
    using type = Sse2Steer<Sample>;
};
#endif
#if RONDEL_HAVE_AVX2
template <typename Sample>
struct SteerOf<Avx2<Sample>> {
    using type = Avx2Steer<Sample>;
};
#endif
#if RONDEL_HAVE_NEON
template <typename Sample>
struct SteerOf<Neon<Sample>> {
    using type = NeonSteer<Sample>;
};
#endif

}  // namespace rondel::lanes
