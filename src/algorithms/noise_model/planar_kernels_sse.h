/*
 * Gives the row-kernel templates eight 16-bit lanes in one SSE register and the arithmetic they
 * call on them. Steps that outgrow 16 bits go through Wide: a widening, interleaving or
 * multiply-add function splits the lanes into halves, 32-bit arithmetic follows, and a narrowing
 * function packs both halves back in the original order. Lanes carry no signedness, so each
 * function fixes its own reading of the bits and callers must keep values in the range it expects.
 */
#pragma once
// The 128-bit lanes of the per-plane denoiser's kernels, shared by the SSE2
// and the SSE4.1 translation units (each includes it once, compiled with its
// own flags; everything here has internal linkage). Where SSE4.1 (or SSSE3)
// has an instruction for a step, the SSE2 build forms the same values from
// SSE2 ones; the comments say why each stand-in is exact.
#include "algorithms/noise_model/planar_kernels_x86.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

namespace planar {
namespace {

// Eight lanes in one register.
struct Lanes {
    __m128i v;

    // Eight 32-bit lanes: 0 .. 3 in low, 4 .. 7 in high.
    struct Wide {
        __m128i low, high;
        static Wide splat(int32_t value) { return {_mm_set1_epi32(value), _mm_set1_epi32(value)}; }
    };

    static constexpr int32_t kCount = 8;
    // Fewer than eight leftover blocks or samples go to the scalar table.
    static constexpr SimdLevel kRest = SimdLevel::Scalar;
#ifdef __SSE4_1__
    static constexpr bool kShufflesBytes = true;
    static Lanes broadcast(const uint8_t* p)
    {
        return load(p);
    }
#else
    // Selects CompareLookup, so broadcast and shuffleBytes are not needed in this build.
    static constexpr bool kShufflesBytes = false;
#endif

    static Lanes load(const void* p)
    {
        return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
    }
    static Lanes splat(int16_t value)
    {
        return {_mm_set1_epi16(value)};
    }
    static Lanes zero()
    {
        return {_mm_setzero_si128()};
    }
    // Reads exactly eight bytes, one frame count per lane, and zero-extends them.
    static Lanes loadBytes(const uint8_t* p)
    {
        return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_setzero_si128())};
    }
    // Reads four block weights and repeats each, w0 w0 w1 w1 and so on, so both samples of a block
    // blend alike.
    static Lanes loadDoubled(const int16_t* p)
    {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return {_mm_unpacklo_epi16(v, v)};
    }
};

inline void store(void* p, const Lanes& a)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), a.v);
}

// Writes only eight bytes. Packing clamps to 0 .. 255, which leaves frame counts of at most 15
// unchanged.
inline void storeBytes(uint8_t* p, const Lanes& a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a.v, _mm_setzero_si128()));
}

inline void storeDoubled(uint16_t* p, const Lanes& a)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(a.v, a.v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi16(a.v, a.v));
}

inline Lanes add(const Lanes& a, const Lanes& b)
{
    return {_mm_add_epi16(a.v, b.v)};
}

inline Lanes subtract(const Lanes& a, const Lanes& b)
{
    return {_mm_sub_epi16(a.v, b.v)};
}

inline Lanes addSaturated(const Lanes& a, const Lanes& b)
{
    return {_mm_adds_epi16(a.v, b.v)};
}

// Stops at 0 instead of wrapping, which supplies the max(0, ...) of the spatial weight: 16 - 20
// gives 0.
inline Lanes subtractUnsigned(const Lanes& a, const Lanes& b)
{
    return {_mm_subs_epu16(a.v, b.v)};
}

inline Lanes magnitude(const Lanes& a)
{
#ifdef __SSE4_1__
    return {_mm_abs_epi16(a.v)};
#else
    return {_mm_max_epi16(a.v, _mm_sub_epi16(_mm_setzero_si128(), a.v))};
#endif
}

inline Lanes minimum(const Lanes& a, const Lanes& b)
{
    return {_mm_min_epi16(a.v, b.v)};
}

inline Lanes lesser(const Lanes& a, const Lanes& b)
{
#ifdef __SSE4_1__
    return {_mm_min_epu16(a.v, b.v)};
#else
    // Subtracts only the excess of a over b: 12 and 8 give 12 - 4 = 8, 5 and 8 give 5 - 0 = 5.
    return {_mm_sub_epi16(a.v, _mm_subs_epu16(a.v, b.v))};
#endif
}

// The comparison is signed, so a lane above 32767 would count as negative. True lanes become all
// ones, ready for use as masks.
inline Lanes greater(const Lanes& a, const Lanes& b)
{
    return {_mm_cmpgt_epi16(a.v, b.v)};
}

inline Lanes equal(const Lanes& a, const Lanes& b)
{
    return {_mm_cmpeq_epi16(a.v, b.v)};
}

inline Lanes bitAnd(const Lanes& a, const Lanes& b)
{
    return {_mm_and_si128(a.v, b.v)};
}

inline Lanes bitOr(const Lanes& a, const Lanes& b)
{
    return {_mm_or_si128(a.v, b.v)};
}

// The first argument is the one inverted: lanes set in mask become 0, the others keep a.
inline Lanes andNot(const Lanes& mask, const Lanes& a)
{
    return {_mm_andnot_si128(mask.v, a.v)};
}

template <int n> Lanes shiftLeft(const Lanes& a)
{
    return {_mm_slli_epi16(a.v, n)};
}

template <int n> Lanes shiftRight(const Lanes& a)
{
    return {_mm_srli_epi16(a.v, n)};
}

inline Lanes shiftRight(const Lanes& a, int count)
{
    return {_mm_srl_epi16(a.v, _mm_cvtsi32_si128(count))};
}

inline Lanes lowProduct(const Lanes& a, const Lanes& b)
{
    return {_mm_mullo_epi16(a.v, b.v)};
}

// Unsigned, because spatial gains reach 65535 and a signed product would take the larger ones as
// negative.
inline Lanes highProduct(const Lanes& a, const Lanes& b)
{
    return {_mm_mulhi_epu16(a.v, b.v)};
}

// For |d| < 2^15 and 0 <= w < 2^15 (the result is within |d| and fits again).
inline Lanes roundingProduct(const Lanes& d, const Lanes& w)
{
#ifdef __SSE4_1__
    return {_mm_mulhrs_epi16(d.v, w.v)};
#else
    // The low and high halves interleave into full signed 32-bit products. The arithmetic shift
    // then rounds halves upward: with w = 16384, d = 3 gives 65536 >> 15 = 2 and d = -3 gives
    // -32768 >> 15 = -1.
    const __m128i low = _mm_mullo_epi16(d.v, w.v), high = _mm_mulhi_epi16(d.v, w.v);
    const __m128i half = _mm_set1_epi32(16384);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), 15);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), 15);
    return {_mm_packs_epi32(first, second)};
#endif
}

// Every pair's sum lies in the 16-bit signed range (the SSE2 path saturates
// where hadd would wrap, which no sum here reaches).
inline Lanes pairSums(const Lanes& a, const Lanes& b)
{
#ifdef __SSE4_1__
    return {_mm_hadd_epi16(a.v, b.v)};
#else
    const __m128i ones = _mm_set1_epi16(1);
    // Multiplying by one makes the multiply-add a plain sum of neighbours, a's four sums first,
    // then b's.
    return {_mm_packs_epi32(_mm_madd_epi16(a.v, ones), _mm_madd_epi16(b.v, ones))};
#endif
}

#ifdef __SSE4_1__
inline Lanes shuffleBytes(const Lanes& table, const Lanes& indices)
{
    return {_mm_shuffle_epi8(table.v, indices.v)};
}
#endif

// Zero-extends, so the lanes must hold unsigned values.
inline Lanes::Wide widened(const Lanes& a)
{
    return {_mm_unpacklo_epi16(a.v, _mm_setzero_si128()),
            _mm_unpackhi_epi16(a.v, _mm_setzero_si128())};
}

// Joins the halves from lowProduct and highProduct into whole 32-bit products.
inline Lanes::Wide interleaved(const Lanes& low, const Lanes& high)
{
    return {_mm_unpacklo_epi16(low.v, high.v), _mm_unpackhi_epi16(low.v, high.v)};
}

// Each 32-bit lane gets a0 * v0 + a1 * v1: weights 16 and 4 on samples 100 and 200 give 2400. The
// multiply-add is signed, so all inputs must stay below 32768.
inline Lanes::Wide pairProducts(const Lanes& a0, const Lanes& v0, const Lanes& a1, const Lanes& v1)
{
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a0.v, a1.v), _mm_unpacklo_epi16(v0.v, v1.v)),
            _mm_madd_epi16(_mm_unpackhi_epi16(a0.v, a1.v), _mm_unpackhi_epi16(v0.v, v1.v))};
}

inline Lanes::Wide add(const Lanes::Wide& a, const Lanes::Wide& b)
{
    return {_mm_add_epi32(a.low, b.low), _mm_add_epi32(a.high, b.high)};
}

template <int n> Lanes::Wide shiftLeft(const Lanes::Wide& a)
{
    return {_mm_slli_epi32(a.low, n), _mm_slli_epi32(a.high, n)};
}

template <int n> Lanes::Wide shiftRight(const Lanes::Wide& a)
{
    return {_mm_srli_epi32(a.low, n), _mm_srli_epi32(a.high, n)};
}

// Saturation matters in the temporal test: d = 16380 with reciprocal 32768 gives 131040 after the
// shift, which clamps to 32767 and then to 64, where wrapping could yield a small value.
inline Lanes narrowSigned(const Lanes::Wide& a)
{
    return {_mm_packs_epi32(a.low, a.high)};
}

// Signed and unsigned saturation agree on lanes of 0 .. 32767.
inline Lanes narrowPositive(const Lanes::Wide& a)
{
#ifdef __SSE4_1__
    return {_mm_packus_epi32(a.low, a.high)};
#else
    return {_mm_packs_epi32(a.low, a.high)};
#endif
}

// Truncation is the floor for these non-negative values. The denominator cannot be 0, as the
// centre alone adds 16 to the weights. A sum of 1610 over weight 16 arrives as 3236 / 32 and gives
// 101.
inline Lanes::Wide quotients(const Lanes::Wide& numerator, const Lanes::Wide& denominator)
{
    return {_mm_cvttps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(numerator.low), _mm_cvtepi32_ps(denominator.low))),
            _mm_cvttps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(numerator.high), _mm_cvtepi32_ps(denominator.high)))};
}

} // namespace
} // namespace planar
