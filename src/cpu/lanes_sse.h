#pragma once
// The 128-bit lanes of the x86 kernels, shared by the SSE2 and the SSE4.1
// translation units and, as the half of the 256-bit lanes, by the AVX2 ones
// (each includes it once, compiled with its own flags; everything here has
// internal linkage). The vocabulary is described in cpu/lanes.h. Where
// SSE4.1 (or SSSE3) has an instruction for a step, the SSE2 build forms the
// same values from SSE2 ones; the comments say why each stand-in is exact.
#include "cpu/lanes.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace simd {
namespace {

// Eight 16-bit lanes in one register.
struct Lanes128 {
    __m128i v;

    // Eight 32-bit lanes: 0 .. 3 in low, 4 .. 7 in high.
    struct Wide {
        __m128i low, high;
        static Wide splat(int32_t value) { return {_mm_set1_epi32(value), _mm_set1_epi32(value)}; }
    };

    // Four 32-bit lanes in one register.
    struct Int32 {
        __m128i v;
        static constexpr int32_t kCount = 4;
        static Int32 load(const void* p)
        {
            return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
        }
        // Lanes 0 and 1 from 8 bytes, the others 0.
        static Int32 loadLow(const void* p)
        {
            return {_mm_loadl_epi64(static_cast<const __m128i*>(p))};
        }
        static Int32 splat(int32_t value) { return {_mm_set1_epi32(value)}; }
        static Int32 zero() { return {_mm_setzero_si128()}; }
        // value in lane 0, the others 0.
        static Int32 first(int32_t value) { return {_mm_cvtsi32_si128(value)}; }
    };

    // Four lanes of double precision in two registers.
    struct Doubles {
        __m128d low, high;
        static Doubles splat(double value) { return {_mm_set1_pd(value), _mm_set1_pd(value)}; }
        static Doubles broadcast(const double* p)
        {
#ifdef __SSE4_1__
            const __m128d v = _mm_loaddup_pd(p);
#else
            const __m128d v = _mm_load1_pd(p);
#endif
            return {v, v};
        }
        // The four lanes of a, converted exactly.
        static Doubles of(const Int32& a)
        {
            return {_mm_cvtepi32_pd(a.v), _mm_cvtepi32_pd(_mm_srli_si128(a.v, 8))};
        }
    };

    using Half = Lanes128;

    static constexpr int32_t kCount = 8;
    static constexpr SimdLevel kRest = SimdLevel::Scalar;
#ifdef __SSE4_1__
    static constexpr bool kShufflesBytes = true;
    static Lanes128 broadcast(const uint8_t* p)
    {
        return load(p);
    }
#else
    static constexpr bool kShufflesBytes = false;
#endif

    static Lanes128 load(const void* p)
    {
        return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
    }
    // Lanes 0 .. 3 from 8 bytes, the others 0.
    static Lanes128 loadLow(const void* p)
    {
        return {_mm_loadl_epi64(static_cast<const __m128i*>(p))};
    }
    static Lanes128 splat(int16_t value)
    {
        return {_mm_set1_epi16(value)};
    }
    static Lanes128 zero()
    {
        return {_mm_setzero_si128()};
    }
    static Lanes128 loadBytes(const uint8_t* p)
    {
        return {_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                  _mm_setzero_si128())};
    }
    static Lanes128 loadDoubled(const int16_t* p)
    {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return {_mm_unpacklo_epi16(v, v)};
    }
};

inline Lanes128 half(const Lanes128& a)
{
    return a;
}

inline Lanes128::Int32 half(const Lanes128::Int32& a)
{
    return a;
}

inline Lanes128::Int32 asInt32(const Lanes128& a)
{
    return {a.v};
}

inline Lanes128 asLanes(const Lanes128::Int32& a)
{
    return {a.v};
}

inline void store(void* p, const Lanes128& a)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), a.v);
}

inline void storeLow(void* p, const Lanes128& a)
{
    _mm_storel_epi64(static_cast<__m128i*>(p), a.v);
}

inline void storeBytes(uint8_t* p, const Lanes128& a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a.v, _mm_setzero_si128()));
}

inline void storeDoubled(uint16_t* p, const Lanes128& a)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(a.v, a.v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi16(a.v, a.v));
}

inline Lanes128 add(const Lanes128& a, const Lanes128& b)
{
    return {_mm_add_epi16(a.v, b.v)};
}

inline Lanes128 subtract(const Lanes128& a, const Lanes128& b)
{
    return {_mm_sub_epi16(a.v, b.v)};
}

inline Lanes128 addSaturated(const Lanes128& a, const Lanes128& b)
{
    return {_mm_adds_epi16(a.v, b.v)};
}

inline Lanes128 subtractUnsigned(const Lanes128& a, const Lanes128& b)
{
    return {_mm_subs_epu16(a.v, b.v)};
}

inline Lanes128 magnitude(const Lanes128& a)
{
#ifdef __SSE4_1__
    return {_mm_abs_epi16(a.v)};
#else
    return {_mm_max_epi16(a.v, _mm_sub_epi16(_mm_setzero_si128(), a.v))};
#endif
}

inline Lanes128 minimum(const Lanes128& a, const Lanes128& b)
{
    return {_mm_min_epi16(a.v, b.v)};
}

inline Lanes128 lesser(const Lanes128& a, const Lanes128& b)
{
#ifdef __SSE4_1__
    return {_mm_min_epu16(a.v, b.v)};
#else
    return {_mm_sub_epi16(a.v, _mm_subs_epu16(a.v, b.v))};
#endif
}

inline Lanes128 greater(const Lanes128& a, const Lanes128& b)
{
    return {_mm_cmpgt_epi16(a.v, b.v)};
}

inline Lanes128 equal(const Lanes128& a, const Lanes128& b)
{
    return {_mm_cmpeq_epi16(a.v, b.v)};
}

inline Lanes128 bitAnd(const Lanes128& a, const Lanes128& b)
{
    return {_mm_and_si128(a.v, b.v)};
}

inline Lanes128 bitOr(const Lanes128& a, const Lanes128& b)
{
    return {_mm_or_si128(a.v, b.v)};
}

inline Lanes128 andNot(const Lanes128& mask, const Lanes128& a)
{
    return {_mm_andnot_si128(mask.v, a.v)};
}

template <int n> Lanes128 shiftLeft(const Lanes128& a)
{
    return {_mm_slli_epi16(a.v, n)};
}

template <int n> Lanes128 shiftRight(const Lanes128& a)
{
    return {_mm_srli_epi16(a.v, n)};
}

inline Lanes128 shiftRight(const Lanes128& a, int count)
{
    return {_mm_srl_epi16(a.v, _mm_cvtsi32_si128(count))};
}

// Lanes moved up by one; lane 0 takes `in`, which holds a value in lane 0
// only.
inline Lanes128 shiftLanesUp(const Lanes128& a, const Lanes128& in)
{
    return {_mm_or_si128(_mm_slli_si128(a.v, 2), in.v)};
}

// Lane i alone, moved to lane 0.
template <int i> Lanes128 laneAlone(const Lanes128& a)
{
    static_assert(i >= 0 && i < 8, "a lane of the register");
    return {_mm_srli_si128(_mm_slli_si128(a.v, 14 - 2 * i), 14)};
}

inline Lanes128 lowProduct(const Lanes128& a, const Lanes128& b)
{
    return {_mm_mullo_epi16(a.v, b.v)};
}

inline Lanes128 highProduct(const Lanes128& a, const Lanes128& b)
{
    return {_mm_mulhi_epu16(a.v, b.v)};
}

// For |d| < 2^15 and 0 <= w < 2^15 (the result is within |d| and fits again).
inline Lanes128 roundingProduct(const Lanes128& d, const Lanes128& w)
{
#ifdef __SSE4_1__
    return {_mm_mulhrs_epi16(d.v, w.v)};
#else
    const __m128i low = _mm_mullo_epi16(d.v, w.v), high = _mm_mulhi_epi16(d.v, w.v);
    const __m128i half = _mm_set1_epi32(16384);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), 15);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), 15);
    return {_mm_packs_epi32(first, second)};
#endif
}

// Every pair's sum lies in the 16-bit signed range (the SSE2 path saturates
// where hadd would wrap, which no sum here reaches).
inline Lanes128 pairSums(const Lanes128& a, const Lanes128& b)
{
#ifdef __SSE4_1__
    return {_mm_hadd_epi16(a.v, b.v)};
#else
    const __m128i ones = _mm_set1_epi16(1);
    return {_mm_packs_epi32(_mm_madd_epi16(a.v, ones), _mm_madd_epi16(b.v, ones))};
#endif
}

#ifdef __SSE4_1__
inline Lanes128 shuffleBytes(const Lanes128& table, const Lanes128& indices)
{
    return {_mm_shuffle_epi8(table.v, indices.v)};
}
#endif

// The register as bytes: |a - b| per byte.
inline Lanes128 byteDistance(const Lanes128& a, const Lanes128& b)
{
    return {_mm_or_si128(_mm_subs_epu8(a.v, b.v), _mm_subs_epu8(b.v, a.v))};
}

// The low and the high 8 bytes of the register as lanes.
inline Lanes128 lowBytes(const Lanes128& a)
{
    return {_mm_unpacklo_epi8(a.v, _mm_setzero_si128())};
}

inline Lanes128 highBytes(const Lanes128& a)
{
    return {_mm_unpackhi_epi8(a.v, _mm_setzero_si128())};
}

// The register moved down by n bytes.
template <int n> Lanes128 bytesDown(const Lanes128& a)
{
    return {_mm_srli_si128(a.v, n)};
}

// Neighbouring lanes added, low's pairs then high's (sums below 32768): for
// what lowBytes and highBytes gave from one register, in the order of its
// bytes.
inline Lanes128 bytePairSums(const Lanes128& low, const Lanes128& high)
{
    const __m128i ones = _mm_set1_epi16(1);
    return {_mm_packs_epi32(_mm_madd_epi16(low.v, ones), _mm_madd_epi16(high.v, ones))};
}

inline Lanes128::Wide widened(const Lanes128& a)
{
    return {_mm_unpacklo_epi16(a.v, _mm_setzero_si128()),
            _mm_unpackhi_epi16(a.v, _mm_setzero_si128())};
}

inline Lanes128::Int32 lowLanes(const Lanes128::Wide& a)
{
    return {a.low};
}

inline Lanes128::Int32 highLanes(const Lanes128::Wide& a)
{
    return {a.high};
}

inline Lanes128::Wide interleaved(const Lanes128& low, const Lanes128& high)
{
    return {_mm_unpacklo_epi16(low.v, high.v), _mm_unpackhi_epi16(low.v, high.v)};
}

inline Lanes128::Wide pairProducts(const Lanes128& a0, const Lanes128& v0, const Lanes128& a1,
                                   const Lanes128& v1)
{
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a0.v, a1.v), _mm_unpacklo_epi16(v0.v, v1.v)),
            _mm_madd_epi16(_mm_unpackhi_epi16(a0.v, a1.v), _mm_unpackhi_epi16(v0.v, v1.v))};
}

// a[2i] * b[2i] + a[2i + 1] * b[2i + 1] in lane i (signed 16-bit products).
inline Lanes128::Int32 productPairSums(const Lanes128& a, const Lanes128& b)
{
    return {_mm_madd_epi16(a.v, b.v)};
}

inline Lanes128::Wide add(const Lanes128::Wide& a, const Lanes128::Wide& b)
{
    return {_mm_add_epi32(a.low, b.low), _mm_add_epi32(a.high, b.high)};
}

template <int n> Lanes128::Wide shiftLeft(const Lanes128::Wide& a)
{
    return {_mm_slli_epi32(a.low, n), _mm_slli_epi32(a.high, n)};
}

template <int n> Lanes128::Wide shiftRight(const Lanes128::Wide& a)
{
    return {_mm_srli_epi32(a.low, n), _mm_srli_epi32(a.high, n)};
}

inline Lanes128 narrowSigned(const Lanes128::Wide& a)
{
    return {_mm_packs_epi32(a.low, a.high)};
}

// Signed and unsigned saturation agree on lanes of 0 .. 32767.
inline Lanes128 narrowPositive(const Lanes128::Wide& a)
{
#ifdef __SSE4_1__
    return {_mm_packus_epi32(a.low, a.high)};
#else
    return {_mm_packs_epi32(a.low, a.high)};
#endif
}

inline Lanes128::Wide quotients(const Lanes128::Wide& numerator, const Lanes128::Wide& denominator)
{
    return {_mm_cvttps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(numerator.low), _mm_cvtepi32_ps(denominator.low))),
            _mm_cvttps_epi32(
                _mm_div_ps(_mm_cvtepi32_ps(numerator.high), _mm_cvtepi32_ps(denominator.high)))};
}

// Four 32-bit lanes.

inline void store(void* p, const Lanes128::Int32& a)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), a.v);
}

inline void storeLow(void* p, const Lanes128::Int32& a)
{
    _mm_storel_epi64(static_cast<__m128i*>(p), a.v);
}

inline Lanes128::Int32 add(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    return {_mm_add_epi32(a.v, b.v)};
}

inline Lanes128::Int32 subtract(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    return {_mm_sub_epi32(a.v, b.v)};
}

inline Lanes128::Int32 bitAnd(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    return {_mm_and_si128(a.v, b.v)};
}

inline Lanes128::Int32 bitOr(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    return {_mm_or_si128(a.v, b.v)};
}

// Signed comparison, -1 where true.
inline Lanes128::Int32 greater(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    return {_mm_cmpgt_epi32(a.v, b.v)};
}

// ifSet where the mask lane is -1, ifClear where it is 0.
inline Lanes128::Int32 select(const Lanes128::Int32& mask, const Lanes128::Int32& ifSet,
                              const Lanes128::Int32& ifClear)
{
#ifdef __SSE4_1__
    return {_mm_blendv_epi8(ifClear.v, ifSet.v, mask.v)};
#else
    return {_mm_or_si128(_mm_and_si128(mask.v, ifSet.v), _mm_andnot_si128(mask.v, ifClear.v))};
#endif
}

// Each of lanes 0 and 1 (doubledLow) or 2 and 3 (doubledHigh) twice.
inline Lanes128::Int32 doubledLow(const Lanes128::Int32& a)
{
    return {_mm_unpacklo_epi32(a.v, a.v)};
}

inline Lanes128::Int32 doubledHigh(const Lanes128::Int32& a)
{
    return {_mm_unpackhi_epi32(a.v, a.v)};
}

template <int n> Lanes128::Int32 shiftLeft(const Lanes128::Int32& a)
{
    return {_mm_slli_epi32(a.v, n)};
}

template <int n> Lanes128::Int32 shiftRight(const Lanes128::Int32& a)
{
    return {_mm_srli_epi32(a.v, n)};
}

inline Lanes128::Int32 shiftLanesUp(const Lanes128::Int32& a, const Lanes128::Int32& in)
{
    return {_mm_or_si128(_mm_slli_si128(a.v, 4), in.v)};
}

template <int i> Lanes128::Int32 laneAlone(const Lanes128::Int32& a)
{
    static_assert(i >= 0 && i < 4, "a lane of the register");
    return {_mm_srli_si128(_mm_slli_si128(a.v, 12 - 4 * i), 12)};
}

// The low 32 bits of each product.
inline Lanes128::Int32 lowProduct(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
#ifdef __SSE4_1__
    return {_mm_mullo_epi32(a.v, b.v)};
#else
    const __m128i even = _mm_mul_epu32(a.v, b.v);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
#endif
}

// Truncated single-precision quotients of lanes below 2^24.
inline Lanes128::Int32 quotients(const Lanes128::Int32& numerator,
                                 const Lanes128::Int32& denominator)
{
    return {
        _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerator.v), _mm_cvtepi32_ps(denominator.v)))};
}

// table[index] per lane.
inline Lanes128::Int32 lookUp(const int32_t* table, const Lanes128::Int32& index)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index.v);
    return {_mm_set_epi32(table[i[3]], table[i[2]], table[i[1]], table[i[0]])};
}

// out[i] = table[index[i]], written one by one.
inline void lookUpInto(int32_t* out, const int32_t* table, const Lanes128::Int32& index)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index.v);
    out[0] = table[i[0]];
    out[1] = table[i[1]];
    out[2] = table[i[2]];
    out[3] = table[i[3]];
}

// The four bytes of lane i as four lanes.
template <int i> Lanes128::Int32 bytesOfLane(const Lanes128::Int32& a)
{
    const __m128i v = _mm_srli_si128(a.v, 4 * i);
#ifdef __SSE4_1__
    return {_mm_cvtepu8_epi32(v)};
#else
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero)};
#endif
}

// Lanes of 0 .. 255 as bytes.
inline void storeBytes(uint8_t* p, const Lanes128::Int32& a)
{
    const __m128i words = _mm_packs_epi32(a.v, a.v);
    const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, a.v));
    std::memcpy(p, &four, 4);
}

inline void storeBytes(uint8_t* p, const Lanes128::Int32& a, const Lanes128::Int32& b,
                       const Lanes128::Int32& c, const Lanes128::Int32& d)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm_packs_epi32(a.v, b.v), _mm_packs_epi32(c.v, d.v)));
}

// The lanes of a and b saturated to bytes (16-bit signed, then unsigned):
// a's four, then b's, then the same eight again.
inline Lanes128::Int32 narrowBytes(const Lanes128::Int32& a, const Lanes128::Int32& b)
{
    const __m128i words = _mm_packs_epi32(a.v, b.v);
    return {_mm_packus_epi16(words, words)};
}

inline Lanes128::Int32 narrowBytes(const Lanes128::Int32& a, const Lanes128::Int32& b,
                                   const Lanes128::Int32& c, const Lanes128::Int32& d)
{
    return {_mm_packus_epi16(_mm_packs_epi32(a.v, b.v), _mm_packs_epi32(c.v, d.v))};
}

// Lanes saturated to 16 bits (signed): kCount values.
inline void storeWords(uint16_t* p, const Lanes128::Int32& a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(a.v, a.v));
}

// The fourth byte of each lane, as four bytes.
inline uint32_t fourthBytes(const Lanes128::Int32& a)
{
#ifdef __SSE4_1__
    const __m128i order =
        _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(a.v, order)));
#else
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(a.v, 24), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#endif
}

// The fourth bytes of a's lanes, then b's: 8 bytes.
inline void storeFourthBytes(uint8_t* p, const Lanes128::Int32& a, const Lanes128::Int32& b)
{
#ifdef __SSE4_1__
    const __m128i first =
        _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i second =
        _mm_setr_epi8(-1, -1, -1, -1, 3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(a.v, first), _mm_shuffle_epi8(b.v, second));
#else
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(a.v, 24), _mm_srli_epi32(b.v, 24));
    const __m128i bytes = _mm_packus_epi16(words, words);
#endif
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
}

// Four lanes of double precision.

inline Lanes128::Doubles add(const Lanes128::Doubles& a, const Lanes128::Doubles& b)
{
    return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
}

inline Lanes128::Doubles subtract(const Lanes128::Doubles& a, const Lanes128::Doubles& b)
{
    return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)};
}

inline Lanes128::Doubles multiply(const Lanes128::Doubles& a, const Lanes128::Doubles& b)
{
    return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
}

inline Lanes128::Doubles divide(const Lanes128::Doubles& a, const Lanes128::Doubles& b)
{
    return {_mm_div_pd(a.low, b.low), _mm_div_pd(a.high, b.high)};
}

inline void store(double* p, const Lanes128::Doubles& a)
{
    _mm_storeu_pd(p, a.low);
    _mm_storeu_pd(p + 2, a.high);
}

// Truncated toward zero (values outside the 32-bit range give INT32_MIN).
inline Lanes128::Int32 truncated(const Lanes128::Doubles& a)
{
    return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(a.low), _mm_cvttpd_epi32(a.high))};
}

} // namespace
} // namespace simd
