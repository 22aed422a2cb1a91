/*
 * Supplies the 256-bit register type and lane operations from which the shared kernel templates
 * build their AVX2 versions. For block differences a register holds two successive rows of one
 * block; for compensation it holds one row of two neighbouring blocks, each with its own vector
 * and taps. Most instructions here work within the 128-bit halves, which keeps the two rows or
 * blocks apart, and only the row halving has to reorder across them. The installer at the end puts
 * the resulting functions into a kernel table.
 */
#include "analysis/motion_kernels_x86.h"

#include <immintrin.h>

namespace motion {
namespace {

// Two rows of a block: the first in the low 128-bit half, the second in the
// high one (for compensateRow: two neighbouring blocks of one row).
struct Rows {
    __m256i v;
    static constexpr int kRows = 2;
    static void halve(const uint16_t* r0, const uint16_t* r1, uint16_t* out);
    static constexpr int32_t kHalved = 16;
    // Compensation takes blocks in pairs, so an odd last block is handed to the SSE2 kernel.
    static constexpr SimdLevel kRest = SimdLevel::SSE2;

    static Rows load(const uint16_t* p, int32_t stride)
    {
        // The intrinsic takes the high half's address first, so row p lands in the low half.
        return {_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + stride),
                                    reinterpret_cast<const __m128i*>(p))};
    }
    static Rows gather(const uint16_t* const* from, ptrdiff_t offset)
    {
        // The two addresses come from different vectors and need not be related; the same offset
        // is applied to both.
        return {_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(from[1] + offset),
                                    reinterpret_cast<const __m128i*>(from[0] + offset))};
    }
    // The pair sums of both rows, then the halves added.
    static __m128i cellSums(const uint16_t* p, int32_t stride)
    {
        // Multiplying by ones adds neighbouring samples into 32-bit lanes, giving the left and
        // right pairs of each row.
        const __m256i s = _mm256_madd_epi16(load(p, stride).v, _mm256_set1_epi16(1));
        return _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    }
    static Rows splat(int16_t value) { return {_mm256_set1_epi16(value)}; }
    static Rows splatPerRow(const int16_t* values)
    {
        return {_mm256_set_m128i(_mm_set1_epi16(values[1]), _mm_set1_epi16(values[0]))};
    }
    static Rows zero() { return {_mm256_setzero_si256()}; }
    // Taps 0, 1 and 2, 3 as pairs of 16-bit values in each 32-bit lane, the
    // first block's in the low half.
    struct Taps {
        __m256i first, second;
    };
    // The low tap goes through uint16_t so that its sign does not spread into the upper half:
    // pair(-4, 54) is 0x0036FFFC.
    static int32_t pair(int16_t low, int16_t high)
    {
        return static_cast<int32_t>(static_cast<uint16_t>(low) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
    }
    static Taps taps(const int16_t* const* perRow)
    {
        // The order inside each pair must match the interleaving in tapped, where a and c take the
        // low 16 bits and b and d the high ones.
        return {_mm256_set_m128i(_mm_set1_epi32(pair(perRow[1][0], perRow[1][1])),
                                 _mm_set1_epi32(pair(perRow[0][0], perRow[0][1]))),
                _mm256_set_m128i(_mm_set1_epi32(pair(perRow[1][2], perRow[1][3])),
                                 _mm_set1_epi32(pair(perRow[0][2], perRow[0][3])))};
    }
};

// As the SSE2 version, within each 128-bit half.
inline Rows tapped(const Rows& a, const Rows& b, const Rows& c, const Rows& d, const Rows::Taps& t)
{
    const __m256i half = _mm256_set1_epi32(32);
    const __m256i low =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a.v, b.v), t.first),
                         _mm256_madd_epi16(_mm256_unpacklo_epi16(c.v, d.v), t.second));
    const __m256i high =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a.v, b.v), t.first),
                         _mm256_madd_epi16(_mm256_unpackhi_epi16(c.v, d.v), t.second));
    // Unpacking and packing both work per half, so the lanes return to their original order
    // without a permute.
    return {_mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, half), 6),
                               _mm256_srai_epi32(_mm256_add_epi32(high, half), 6))};
}
// As the SSE2 version; packing works within the 128-bit halves, so the
// 64-bit quarters are put back in order.
inline void Rows::halve(const uint16_t* r0, const uint16_t* r1, uint16_t* out)
{
    const __m256i ones = _mm256_set1_epi16(1), two = _mm256_set1_epi32(2);
    auto sums = [&](int at) {
        const __m256i v =
            _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + at)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + at)));
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(v, ones), two), 2);
    };
    // Packing leaves the outputs as 0-3, 8-11, 4-7, 12-15; swapping the middle quarters restores 0
    // to 15. One call reads 32 samples from each row.
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_permute4x64_epi64(_mm256_packs_epi32(sums(0), sums(16)), _MM_SHUFFLE(3, 1, 2, 0)));
}

// Signed comparisons are needed here, as the taps can give negative values.
inline Rows clamped(const Rows& a)
{
    return {
        _mm256_min_epi16(_mm256_max_epi16(a.v, _mm256_setzero_si256()), _mm256_set1_epi16(4095))};
}

inline Rows add(const Rows& a, const Rows& b)
{
    return {_mm256_add_epi16(a.v, b.v)};
}
// The low 16 bits hold the whole product: the largest, 16 * 4095 = 65520, still fits unsigned.
inline Rows product(const Rows& a, const Rows& b)
{
    return {_mm256_mullo_epi16(a.v, b.v)};
}
inline Rows difference(const Rows& a, const Rows& b)
{
    // Larger minus smaller, both compared as unsigned, cannot wrap.
    return {_mm256_sub_epi16(_mm256_max_epu16(a.v, b.v), _mm256_min_epu16(a.v, b.v))};
}
// The shift must be logical, because weighted sums can exceed 32767: 65528 >> 4 gives 4095, where
// an arithmetic shift would give a negative lane.
inline Rows shiftRight4(const Rows& a)
{
    return {_mm256_srli_epi16(a.v, 4)};
}
inline uint32_t total(const Rows& a)
{
    // The multiply-add reads lanes as signed. In a block difference each lane collects four rows,
    // at most 4 * 4095 = 16380.
    const __m256i s = _mm256_madd_epi16(a.v, _mm256_set1_epi16(1));
    __m128i t = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(t));
}
inline void storeBlocks(uint16_t* p, const Rows& a)
{
    // The halves go out side by side, as 16 consecutive samples of one output row, not as two
    // rows.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}

} // namespace
} // namespace motion

void installMotionKernelsAvx2(MotionKernels& kernels)
{
    // All eight entries are replaced, each with a template instantiated on this unit's own Rows.
    motion::installMotionKernels<motion::Rows>(kernels);
}
