/*
 * Supplies the 128-bit register type and lane operations from which the shared kernel templates
 * build their SSE2 versions. A register holds one row of one block, so a block difference takes
 * eight steps and compensation handles one block at a time. Samples stay in 16-bit lanes and widen
 * to 32 bits only for tap products, pair sums and totals. The installer at the end puts the
 * resulting functions into a kernel table, and the AVX2 compensation also comes back to this level
 * for an odd last block.
 */
#include "analysis/motion_kernels_x86.h"

#include <emmintrin.h>

namespace motion {
namespace {

// One row of a block.
struct Rows {
    __m128i v;
    static constexpr int kRows = 1;
    static void halve(const uint16_t* r0, const uint16_t* r1, uint16_t* out);
    static constexpr int32_t kHalved = 8;
    // With one block per step compensation leaves no remainder, but the shared template still
    // names this constant.
    static constexpr SimdLevel kRest = SimdLevel::Scalar;

    // The stride is unused because only one row is loaded; the parameter keeps the signature the
    // templates call.
    static Rows load(const uint16_t* p, int32_t)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    static Rows gather(const uint16_t* const* from, ptrdiff_t offset)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[0] + offset))};
    }
    static __m128i cellSums(const uint16_t* p, int32_t stride)
    {
        // Adding the rows first is exact in 16 bits: two samples stay below 8192, and the pair
        // sums below 16384.
        return _mm_madd_epi16(
            _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride))),
            _mm_set1_epi16(1));
    }
    static Rows splat(int16_t value) { return {_mm_set1_epi16(value)}; }
    static Rows splatPerRow(const int16_t* values) { return splat(values[0]); }
    static Rows zero() { return {_mm_setzero_si128()}; }
    // Taps 0, 1 and 2, 3 as pairs of 16-bit values in each 32-bit lane.
    struct Taps {
        __m128i first, second;
    };
    static Taps taps(const int16_t* const* perRow)
    {
        const int16_t* t = perRow[0];
        // Each pair is packed with the earlier tap in the low 16 bits, matching the interleaving
        // in tapped. Taps -4 and 36 become 0x0024FFFC; the cast to uint16_t keeps the minus sign
        // out of the upper half.
        return {_mm_set1_epi32(static_cast<int32_t>(
                    static_cast<uint16_t>(t[0]) |
                    (static_cast<uint32_t>(static_cast<uint16_t>(t[1])) << 16))),
                _mm_set1_epi32(static_cast<int32_t>(
                    static_cast<uint16_t>(t[2]) |
                    (static_cast<uint32_t>(static_cast<uint16_t>(t[3])) << 16)))};
    }
};

// The pairs (a, b) and (c, d) interleaved, multiplied by their taps and added
// in 32 bits; rounded, shifted and packed back (the values fit 16 bits).
inline Rows tapped(const Rows& a, const Rows& b, const Rows& c, const Rows& d, const Rows::Taps& t)
{
    // Samples 100, 200, 200, 100 with taps -4, 36, 36, -4 sum to 13600, and (13600 + 32) >> 6 is
    // 213. The shift is arithmetic, so negative sums round as in the scalar kernel.
    const __m128i half = _mm_set1_epi32(32);
    const __m128i low = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a.v, b.v), t.first),
                                      _mm_madd_epi16(_mm_unpacklo_epi16(c.v, d.v), t.second));
    const __m128i high = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a.v, b.v), t.first),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(c.v, d.v), t.second));
    return {_mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(low, half), 6),
                            _mm_srai_epi32(_mm_add_epi32(high, half), 6))};
}
// Sums of neighbouring pairs in 32 bits, rounded and packed back in order.
inline void Rows::halve(const uint16_t* r0, const uint16_t* r1, uint16_t* out)
{
    const __m128i ones = _mm_set1_epi16(1), two = _mm_set1_epi32(2);
    auto sums = [&](int at) {
        const __m128i v = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at)));
        // A 2x2 group of 1, 2, 3 and 5 gives (11 + 2) >> 2 = 3.
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(v, ones), two), 2);
    };
    // Each call to sums covers eight columns and yields four means, so one step reads 16 samples
    // from each row.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sums(0), sums(8)));
}

// The lanes are signed at this point, so values the taps pushed below 0 are raised to 0 and not
// mistaken for large ones.
inline Rows clamped(const Rows& a)
{
    return {_mm_min_epi16(_mm_max_epi16(a.v, _mm_setzero_si128()), _mm_set1_epi16(4095))};
}

inline Rows add(const Rows& a, const Rows& b)
{
    return {_mm_add_epi16(a.v, b.v)};
}
inline Rows product(const Rows& a, const Rows& b)
{
    return {_mm_mullo_epi16(a.v, b.v)};
}
// Saturated unsigned differences both ways: one of them is 0.
inline Rows difference(const Rows& a, const Rows& b)
{
    // For 5 and 9 the two differences are 0 and 4, and the OR gives 4. SSE2 has no unsigned 16-bit
    // minimum or maximum to do this directly.
    return {_mm_or_si128(_mm_subs_epu16(a.v, b.v), _mm_subs_epu16(b.v, a.v))};
}
inline Rows shiftRight4(const Rows& a)
{
    // Zeros are shifted in, since the weighted sums use all 16 bits as an unsigned value.
    return {_mm_srli_epi16(a.v, 4)};
}
inline uint32_t total(const Rows& a)
{
    // Lanes are read as signed here. A lane that gathered all eight rows holds at most 8 * 4095 =
    // 32760, just under the limit of 32767.
    __m128i s = _mm_madd_epi16(a.v, _mm_set1_epi16(1));
    // The two folds add the upper half to the lower, then the neighbours: 1, 2, 3, 4 becomes 4, 6,
    // 4, 6 and then 10 in every lane.
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}
inline void storeBlocks(uint16_t* p, const Rows& a)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v);
}

} // namespace
} // namespace motion

void installMotionKernelsSse2(MotionKernels& kernels)
{
    // Rows here is this unit's own type, so the templates instantiated with it stay separate from
    // the AVX2 ones.
    motion::installMotionKernels<motion::Rows>(kernels);
}
