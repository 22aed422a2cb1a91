#pragma once
// The SSE row kernels of the per-plane denoiser, shared by the SSE2 and the
// SSE4.1 translation units (each includes it once, compiled with its own
// flags; everything here has internal linkage). Where SSE4.1 (or SSSE3) has
// an instruction for a step, the SSE2 build forms the same values from
// SSE2 ones; the comments say why each stand-in is exact.
#include "cpu/planar_kernels.h"

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#endif

#include <algorithm>
#include <cstdint>

namespace planar {
namespace {

inline __m128i load(const void* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(void* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// |v| for lanes above -32768.
inline __m128i magnitude(__m128i v)
{
#ifdef __SSE4_1__
    return _mm_abs_epi16(v);
#else
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
}

// Neighbouring lanes added pairwise, a's pairs then b's; every pair's sum
// lies in the 16-bit signed range (the SSE2 path saturates where hadd would
// wrap, which no sum here reaches).
inline __m128i pairSums(__m128i a, __m128i b)
{
#ifdef __SSE4_1__
    return _mm_hadd_epi16(a, b);
#else
    const __m128i ones = _mm_set1_epi16(1);
    return _mm_packs_epi32(_mm_madd_epi16(a, ones), _mm_madd_epi16(b, ones));
#endif
}

// (d * w + 16384) >> 15 per lane, for |d| < 2^15 and 0 <= w < 2^15 (the
// result is within |d| and fits again).
inline __m128i roundingProduct(__m128i d, __m128i w)
{
#ifdef __SSE4_1__
    return _mm_mulhrs_epi16(d, w);
#else
    const __m128i low = _mm_mullo_epi16(d, w), high = _mm_mulhi_epi16(d, w);
    const __m128i half = _mm_set1_epi32(16384);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), 15);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), 15);
    return _mm_packs_epi32(first, second);
#endif
}

// The lesser of two unsigned 16-bit lanes.
inline __m128i lesser(__m128i a, __m128i b)
{
#ifdef __SSE4_1__
    return _mm_min_epu16(a, b);
#else
    return _mm_sub_epi16(a, _mm_subs_epu16(a, b));
#endif
}

// Lanes of 0 .. 32767 packed to 16 bits (signed and unsigned saturation
// agree on them).
inline __m128i packPositive(__m128i a, __m128i b)
{
#ifdef __SSE4_1__
    return _mm_packus_epi32(a, b);
#else
    return _mm_packs_epi32(a, b);
#endif
}

// table[index] per lane for a table of 16 values of 16 bits and indices
// 0 .. 15.
class Lookup16 {
public:
    explicit Lookup16(const void* values)
    {
        const int16_t* table = static_cast<const int16_t*>(values);
#ifdef __SSE4_1__
        // The low and the high bytes of the entries, looked up as bytes.
        const __m128i mask = _mm_set1_epi16(0xFF);
        const __m128i first = load(table), second = load(table + 8);
        low_ = _mm_packus_epi16(_mm_and_si128(first, mask), _mm_and_si128(second, mask));
        high_ = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
#else
        for (int i = 0; i < 16; ++i)
            entries_[i] = _mm_set1_epi16(table[i]);
#endif
    }

    __m128i operator()(__m128i index) const
    {
#ifdef __SSE4_1__
        const __m128i bytes = _mm_or_si128(index, _mm_slli_epi16(index, 8));
        return _mm_or_si128(_mm_and_si128(_mm_shuffle_epi8(low_, bytes), _mm_set1_epi16(0xFF)),
                            _mm_slli_epi16(_mm_shuffle_epi8(high_, bytes), 8));
#else
        __m128i value = _mm_setzero_si128();
        for (int i = 0; i < 16; ++i)
            value = _mm_or_si128(
                value,
                _mm_and_si128(_mm_cmpeq_epi16(index, _mm_set1_epi16(static_cast<int16_t>(i))),
                              entries_[i]));
        return value;
#endif
    }

private:
#ifdef __SSE4_1__
    __m128i low_, high_;
#else
    __m128i entries_[16];
#endif
};
static_assert(kPlanarLevels == 16 && kPlanarMaxFrames == 16, "the look-ups take 16 entries");

// Eight blocks (sixteen samples) per step: the two rows' differences, then
// neighbouring samples added pairwise.
void blockDifferencesRowSse(const BlockDifferencesRow& row)
{
    int32_t b = 0;
    for (; b + 8 <= row.blocks; b += 8) {
        const int32_t x = 2 * b;
        for (int c = 0; c < 3; ++c) {
            __m128i halves[2];
            for (int h = 0; h < 2; ++h) {
                const int32_t at = x + 8 * h;
                halves[h] = _mm_add_epi16(
                    _mm_sub_epi16(load(row.current[c][0] + at), load(row.reference[c][0] + at)),
                    _mm_sub_epi16(load(row.current[c][1] + at), load(row.reference[c][1] + at)));
            }
            store(row.difference[c] + b, pairSums(halves[0], halves[1]));
        }
        __m128i distances[2];
        for (int h = 0; h < 2; ++h) {
            const int32_t at = x + 8 * h;
            distances[h] = _mm_add_epi16(magnitude(_mm_sub_epi16(load(row.current[0][0] + at),
                                                                 load(row.reference[0][0] + at))),
                                         magnitude(_mm_sub_epi16(load(row.current[0][1] + at),
                                                                 load(row.reference[0][1] + at))));
        }
        store(row.lumaDistance + b, pairSums(distances[0], distances[1]));
        const __m128i low =
            _mm_add_epi16(load(row.reference[0][0] + x), load(row.reference[0][1] + x));
        const __m128i high =
            _mm_add_epi16(load(row.reference[0][0] + x + 8), load(row.reference[0][1] + x + 8));
        store(row.luma + b, pairSums(low, high));
    }
    if (b < row.blocks) {
        BlockDifferencesRow rest = row;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                rest.current[c][r] += 2 * b;
                rest.reference[c][r] += 2 * b;
            }
            rest.difference[c] += b;
        }
        rest.luma += b;
        rest.lumaDistance += b;
        rest.blocks = row.blocks - b;
        planarKernels(SimdLevel::Scalar).blockDifferencesRow(rest);
    }
}

// Eight blocks per step. Every value compared lies in the 16-bit signed
// range: d <= 4 * 4095, 4 * threshold saturates at 32767 (beyond every d),
// distances <= 4 * 4095; d * reciprocal is formed in 32 bits and u, saturated
// to 16 bits before the minimum with 64, squares and sums in 16 bits.
void temporalTestRowSse(const TemporalTestRow& row)
{
    const Lookup16 thresholds[3] = {Lookup16(row.threshold[0]), Lookup16(row.threshold[1]),
                                    Lookup16(row.threshold[2])};
    const Lookup16 reciprocals[3] = {Lookup16(row.reciprocal[0]), Lookup16(row.reciprocal[1]),
                                     Lookup16(row.reciprocal[2])};
    const Lookup16 distanceThreshold(row.distanceThreshold), weights(row.weights);
    const __m128i top = _mm_set1_epi16(kPlanarLevels - 1);
    const __m128i most = _mm_set1_epi16(kPlanarMaxFrames - 1);
    const __m128i half = _mm_set1_epi32(2048), largest = _mm_set1_epi16(64);
    const __m128i zero = _mm_setzero_si128();
    int32_t b = 0;
    for (; b + 8 <= row.blocks; b += 8) {
        const __m128i level = _mm_min_epi16(_mm_srli_epi16(load(row.luma + b), 10), top);
        __m128i moved = zero, sum = zero;
        for (int c = 0; c < 3; ++c) {
            const __m128i d = magnitude(load(row.difference[c] + b));
            const __m128i t = thresholds[c](level);
            const __m128i twice = _mm_adds_epi16(t, t);
            moved = _mm_or_si128(moved, _mm_cmpgt_epi16(d, _mm_adds_epi16(twice, twice)));
            const __m128i r = reciprocals[c](level);
            const __m128i low = _mm_mullo_epi16(d, r), high = _mm_mulhi_epu16(d, r);
            const __m128i u = _mm_min_epi16(
                _mm_packs_epi32(
                    _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), half), 12),
                    _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), half), 12)),
                largest);
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(u, u));
        }
        const __m128i distance = load(row.lumaDistance + b);
        const __m128i limit = distanceThreshold(level);
        const __m128i near = _mm_or_si128(_mm_cmpgt_epi16(sum, _mm_set1_epi16(3 * 256)),
                                          _mm_cmpgt_epi16(distance, limit));
        moved = _mm_or_si128(moved, _mm_cmpgt_epi16(sum, _mm_set1_epi16(12 * 256)));
        moved =
            _mm_or_si128(moved, _mm_cmpgt_epi16(_mm_add_epi16(distance, distance),
                                                _mm_add_epi16(limit, _mm_add_epi16(limit, limit))));
        const __m128i n = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.frames + b)), zero);
        const __m128i more = _mm_min_epi16(_mm_add_epi16(n, _mm_set1_epi16(1)), most);
        const __m128i kept =
            _mm_or_si128(_mm_and_si128(near, _mm_srli_epi16(n, 1)), _mm_andnot_si128(near, more));
        const __m128i frames = _mm_andnot_si128(moved, kept);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row.frames + b),
                         _mm_packus_epi16(frames, zero));
        store(row.weight + b, weights(frames));
    }
    if (b < row.blocks) {
        TemporalTestRow rest = row;
        for (int c = 0; c < 3; ++c)
            rest.difference[c] += b;
        rest.luma += b;
        rest.lumaDistance += b;
        rest.frames += b;
        rest.weight += b;
        rest.blocks = row.blocks - b;
        planarKernels(SimdLevel::Scalar).temporalTestRow(rest);
    }
}

// Eight samples per step; the rounding multiply is exactly (d*w + 16384) >> 15.
void temporalBlendRowSse(const uint16_t* current, uint16_t* reference, const int16_t* weights,
                         int32_t width)
{
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + x / 2));
        const __m128i r = load(reference + x);
        const __m128i d = _mm_sub_epi16(load(current + x), r);
        store(reference + x, _mm_add_epi16(r, roundingProduct(d, _mm_unpacklo_epi16(w, w))));
    }
    if (x < width)
        planarKernels(SimdLevel::Scalar)
            .temporalBlendRow(current + x, reference + x, weights + x / 2, width - x);
}

// Eight blocks per step: the indices in vector arithmetic, the look-ups
// scalar, the gains widened to both samples of a block in vector stores.
void spatialGainsRowSse(const SpatialGainsRow& row)
{
    const __m128i top = _mm_set1_epi16(kPlanarLevels - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i shift = _mm_cvtsi32_si128(row.guideShift);
    int32_t b = 0;
    for (; b + 8 <= row.blocks; b += 8) {
        const int32_t x = 2 * b;
        const __m128i sums =
            pairSums(_mm_add_epi16(load(row.luma[0] + x), load(row.luma[1] + x)),
                     _mm_add_epi16(load(row.luma[0] + x + 8), load(row.luma[1] + x + 8)));
        const __m128i n = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.frames + b)), zero);
        const __m128i index =
            _mm_or_si128(_mm_slli_epi16(_mm_min_epi16(_mm_srli_epi16(sums, 10), top), 4), n);
        alignas(16) uint16_t indices[8], gains[3][8];
        _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 8; ++i)
                gains[c][i] = row.table[c][indices[i]];
        for (int c = 0; c < 4; ++c) {
            const __m128i g =
                c < 3 ? _mm_load_si128(reinterpret_cast<const __m128i*>(gains[c]))
                      : _mm_srl_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(gains[0])),
                                      shift);
            store(row.gain[c] + x, _mm_unpacklo_epi16(g, g));
            store(row.gain[c] + x + 8, _mm_unpackhi_epi16(g, g));
        }
    }
    if (b < row.blocks) {
        SpatialGainsRow rest = row;
        for (int r = 0; r < 2; ++r)
            rest.luma[r] += 2 * b;
        rest.frames += b;
        for (int c = 0; c < 4; ++c)
            rest.gain[c] += 2 * b;
        rest.blocks = row.blocks - b;
        planarKernels(SimdLevel::Scalar).spatialGainsRow(rest);
    }
}
static_assert(kPlanarMaxFrames == 16, "the frames take the low four bits of an index");

// Eight output samples from x on. The centre always weighs 16; the other
// eight neighbours go in pairs, their products summed by one multiply-add
// (weights <= 16, samples < 4096).
template <bool guided>
inline __attribute__((always_inline)) void spatialStepSse(const SpatialRow& row, int32_t x)
{
    const __m128i sixteen = _mm_set1_epi16(16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = load(row.rows[1] + x);
    const __m128i gain = load(row.gain + x);
    const __m128i guideCentre = guided ? load(row.guide[1] + x) : zero;
    const __m128i guideGain = guided ? load(row.guideGain + x) : zero;
    const __m128i guideMost = _mm_set1_epi16(kSpatialGuideMost);
    __m128i sumLow = _mm_slli_epi32(_mm_unpacklo_epi16(centre, zero), 4);
    __m128i sumHigh = _mm_slli_epi32(_mm_unpackhi_epi16(centre, zero), 4);
    __m128i weights = sixteen;
    auto weight = [&](int r, int dx, __m128i v) __attribute__((always_inline))
    {
        const __m128i distance = magnitude(_mm_sub_epi16(v, centre));
        __m128i w = _mm_subs_epu16(sixteen, _mm_mulhi_epu16(distance, gain));
        if (guided) {
            const __m128i guideDistance =
                magnitude(_mm_sub_epi16(load(row.guide[r] + x + dx), guideCentre));
            w = _mm_subs_epu16(w, lesser(_mm_mulhi_epu16(guideDistance, guideGain), guideMost));
        }
        return w;
    };
    auto pair = [&](int r0, int dx0, int r1, int dx1) __attribute__((always_inline))
    {
        const __m128i v0 = load(row.rows[r0] + x + dx0), v1 = load(row.rows[r1] + x + dx1);
        const __m128i w0 = weight(r0, dx0, v0), w1 = weight(r1, dx1, v1);
        weights = _mm_add_epi16(weights, _mm_add_epi16(w0, w1));
        sumLow = _mm_add_epi32(
            sumLow, _mm_madd_epi16(_mm_unpacklo_epi16(w0, w1), _mm_unpacklo_epi16(v0, v1)));
        sumHigh = _mm_add_epi32(
            sumHigh, _mm_madd_epi16(_mm_unpackhi_epi16(w0, w1), _mm_unpackhi_epi16(v0, v1)));
    };
    pair(0, -1, 0, 0);
    pair(0, 1, 1, -1);
    pair(1, 1, 2, -1);
    pair(2, 0, 2, 1);
    auto divide = [&](__m128i sum, __m128i w) {
        const __m128 numerator = _mm_cvtepi32_ps(_mm_add_epi32(_mm_slli_epi32(sum, 1), w));
        const __m128 denominator = _mm_cvtepi32_ps(_mm_slli_epi32(w, 1));
        return _mm_cvttps_epi32(_mm_div_ps(numerator, denominator));
    };
    // Weighted means of samples below 4096.
    store(row.out + x, packPositive(divide(sumLow, _mm_unpacklo_epi16(weights, zero)),
                                    divide(sumHigh, _mm_unpackhi_epi16(weights, zero))));
}

template <bool guided> void spatialColumnsSse(const SpatialRow& row)
{
    const int32_t width = row.width;
    int32_t x = 1;
    for (; x + 8 <= width - 1; x += 8)
        spatialStepSse<guided>(row, x);
    if (x > 1 && x < width - 1) {
        spatialStepSse<guided>(row, width - 1 - 8);
        x = width - 1;
    }
    spatialSpanScalar(row, 0, std::min(1, width));
    spatialSpanScalar(row, x, width);
}

// The columns whose neighbours are all inside the row, eight per step, the
// last step moved back to end at the last such column (it writes some
// outputs twice, the same values); the two end columns go through the
// scalar span.
void spatialRowSse(const SpatialRow& row)
{
    if (row.guide[0] != nullptr)
        spatialColumnsSse<true>(row);
    else
        spatialColumnsSse<false>(row);
}

} // namespace
} // namespace planar
