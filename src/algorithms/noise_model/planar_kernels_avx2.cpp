// The 256-bit lanes of the per-plane denoiser's kernels. Most instructions
// work within each 128-bit half; where a step needs the lanes in order across
// the halves, its comment says how they are put back.
#include "algorithms/noise_model/planar_kernels_x86.h"

#include <immintrin.h>

namespace planar {
namespace {

// Sixteen lanes in one register.
struct Lanes {
    __m256i v;

    // Sixteen 32-bit lanes: 0 .. 3 and 8 .. 11 in low, 4 .. 7 and 12 .. 15
    // in high.
    struct Wide {
        __m256i low, high;
        static Wide splat(int32_t value)
        {
            return {_mm256_set1_epi32(value), _mm256_set1_epi32(value)};
        }
    };

    static constexpr int32_t kCount = 16;
    static constexpr SimdLevel kRest = SimdLevel::SSE41;
    static constexpr bool kShufflesBytes = true;

    static Lanes load(const void* p)
    {
        return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
    }
    static Lanes splat(int16_t value) { return {_mm256_set1_epi16(value)}; }
    static Lanes zero() { return {_mm256_setzero_si256()}; }
    static Lanes broadcast(const uint8_t* p)
    {
        return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    static Lanes loadBytes(const uint8_t* p)
    {
        return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    }
    // Each value in the low and the high half of a 32-bit lane.
    static Lanes loadDoubled(const int16_t* p)
    {
        const __m256i v =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return {_mm256_or_si256(v, _mm256_slli_epi32(v, 16))};
    }
};

inline void store(void* p, const Lanes& a)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), a.v);
}

inline void storeBytes(uint8_t* p, const Lanes& a)
{
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p),
        _mm_packus_epi16(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1)));
}

// Lanes 0 .. 3, 8 .. 11 in the low half, then 4 .. 7, 12 .. 15, so that
// each half's unpack takes eight lanes in order.
inline void storeDoubled(uint16_t* p, const Lanes& a)
{
    const __m256i v = _mm256_permute4x64_epi64(a.v, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_unpacklo_epi16(v, v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), _mm256_unpackhi_epi16(v, v));
}

inline Lanes add(const Lanes& a, const Lanes& b)
{
    return {_mm256_add_epi16(a.v, b.v)};
}

inline Lanes subtract(const Lanes& a, const Lanes& b)
{
    return {_mm256_sub_epi16(a.v, b.v)};
}

inline Lanes addSaturated(const Lanes& a, const Lanes& b)
{
    return {_mm256_adds_epi16(a.v, b.v)};
}

inline Lanes subtractUnsigned(const Lanes& a, const Lanes& b)
{
    return {_mm256_subs_epu16(a.v, b.v)};
}

inline Lanes magnitude(const Lanes& a)
{
    return {_mm256_abs_epi16(a.v)};
}

inline Lanes minimum(const Lanes& a, const Lanes& b)
{
    return {_mm256_min_epi16(a.v, b.v)};
}

inline Lanes lesser(const Lanes& a, const Lanes& b)
{
    return {_mm256_min_epu16(a.v, b.v)};
}

inline Lanes greater(const Lanes& a, const Lanes& b)
{
    return {_mm256_cmpgt_epi16(a.v, b.v)};
}

inline Lanes bitAnd(const Lanes& a, const Lanes& b)
{
    return {_mm256_and_si256(a.v, b.v)};
}

inline Lanes bitOr(const Lanes& a, const Lanes& b)
{
    return {_mm256_or_si256(a.v, b.v)};
}

inline Lanes andNot(const Lanes& mask, const Lanes& a)
{
    return {_mm256_andnot_si256(mask.v, a.v)};
}

template <int n> Lanes shiftLeft(const Lanes& a)
{
    return {_mm256_slli_epi16(a.v, n)};
}

template <int n> Lanes shiftRight(const Lanes& a)
{
    return {_mm256_srli_epi16(a.v, n)};
}

inline Lanes shiftRight(const Lanes& a, int count)
{
    return {_mm256_srl_epi16(a.v, _mm_cvtsi32_si128(count))};
}

inline Lanes lowProduct(const Lanes& a, const Lanes& b)
{
    return {_mm256_mullo_epi16(a.v, b.v)};
}

inline Lanes highProduct(const Lanes& a, const Lanes& b)
{
    return {_mm256_mulhi_epu16(a.v, b.v)};
}

inline Lanes roundingProduct(const Lanes& d, const Lanes& w)
{
    return {_mm256_mulhrs_epi16(d.v, w.v)};
}

// The halves' sums come out as a's low, b's low, a's high, b's high; the
// 64-bit permute puts them in order.
inline Lanes pairSums(const Lanes& a, const Lanes& b)
{
    return {_mm256_permute4x64_epi64(_mm256_hadd_epi16(a.v, b.v), 0xD8)};
}

inline Lanes shuffleBytes(const Lanes& table, const Lanes& indices)
{
    return {_mm256_shuffle_epi8(table.v, indices.v)};
}

inline Lanes::Wide widened(const Lanes& a)
{
    return {_mm256_unpacklo_epi16(a.v, _mm256_setzero_si256()),
            _mm256_unpackhi_epi16(a.v, _mm256_setzero_si256())};
}

inline Lanes::Wide interleaved(const Lanes& low, const Lanes& high)
{
    return {_mm256_unpacklo_epi16(low.v, high.v), _mm256_unpackhi_epi16(low.v, high.v)};
}

inline Lanes::Wide pairProducts(const Lanes& a0, const Lanes& v0, const Lanes& a1, const Lanes& v1)
{
    return {
        _mm256_madd_epi16(_mm256_unpacklo_epi16(a0.v, a1.v), _mm256_unpacklo_epi16(v0.v, v1.v)),
        _mm256_madd_epi16(_mm256_unpackhi_epi16(a0.v, a1.v), _mm256_unpackhi_epi16(v0.v, v1.v))};
}

inline Lanes::Wide add(const Lanes::Wide& a, const Lanes::Wide& b)
{
    return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)};
}

template <int n> Lanes::Wide shiftLeft(const Lanes::Wide& a)
{
    return {_mm256_slli_epi32(a.low, n), _mm256_slli_epi32(a.high, n)};
}

template <int n> Lanes::Wide shiftRight(const Lanes::Wide& a)
{
    return {_mm256_srli_epi32(a.low, n), _mm256_srli_epi32(a.high, n)};
}

inline Lanes narrowSigned(const Lanes::Wide& a)
{
    return {_mm256_packs_epi32(a.low, a.high)};
}

inline Lanes narrowPositive(const Lanes::Wide& a)
{
    return {_mm256_packus_epi32(a.low, a.high)};
}

inline Lanes::Wide quotients(const Lanes::Wide& numerator, const Lanes::Wide& denominator)
{
    return {_mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator.low),
                                              _mm256_cvtepi32_ps(denominator.low))),
            _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(numerator.high),
                                              _mm256_cvtepi32_ps(denominator.high)))};
}

} // namespace
} // namespace planar

void installPlanarKernelsAvx2(PlanarKernels& kernels)
{
    planar::installPlanarKernels<planar::Lanes>(kernels);
}
