// The AVX2 kernels: eight pixels per step, the table look-ups by gather. The
// division is exact by the argument in bilateral_kernels_sse.h.
#include "cpu/bilateral_kernels.h"

#include <immintrin.h>

namespace bilateral {
namespace {

// floor(a / w) for eight lanes, 0 <= a <= 256 w, 1 <= w < 2^24.
inline __m256i divide(__m256i a, __m256i w)
{
    // A float holds 24 significant bits, so a large a may round up across a multiple of w. For w =
    // 65537 and a = 16777471 (256 w - 1), a becomes 16777472 and the quotient 256; then r = -1 and
    // the first correction gives the right 255.
    __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(w)));
    // The estimate is off by one at most, so r lies in -w..2w - 1 and the low 32 bits of the
    // product are enough.
    const __m256i r = _mm256_sub_epi32(a, _mm256_mullo_epi32(q, w));
    // r < 0: one too many; r >= w: one too few (the masks are -1 where true).
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r));
    // r > w - 1 stands for r >= w, as AVX2 compares signed integers for greater or equal only
    // separately. Both corrections test the same r, which cannot be below 0 and at least w at
    // once, so at most one applies.
    q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(w, _mm256_set1_epi32(1))));
    return q;
}

// Blue, green and red: each weighted sum over its weight, rounded as
// floor((a + floor(w/2)) / w), packed back into pixels.
inline __m256i roundedPixels(__m256i ab, __m256i ag, __m256i ar, __m256i wb, __m256i wg, __m256i wr)
{
    // The rounded average of bytes is at most 255, so the quotients need no mask before they are
    // shifted together, and the fourth byte stays 0.
    const __m256i qb = divide(_mm256_add_epi32(ab, _mm256_srli_epi32(wb, 1)), wb);
    const __m256i qg = divide(_mm256_add_epi32(ag, _mm256_srli_epi32(wg, 1)), wg);
    const __m256i qr = divide(_mm256_add_epi32(ar, _mm256_srli_epi32(wr, 1)), wr);
    return _mm256_or_si256(qb,
                           _mm256_or_si256(_mm256_slli_epi32(qg, 8), _mm256_slli_epi32(qr, 16)));
}

// Keeps the three channels in separate registers of eight 32-bit lanes, each with its own weight
// sum, because a neighbour can differ much in one channel and little in another.
void filterRowAvx2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                   int32_t radius, const int32_t* tables, int32_t width)
{
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(65536);
    const int32_t count = 2 * radius;
    int32_t x = 0;
    // Runs while eight whole pixels remain, so nothing past width is read or written: a width of
    // 21 takes two steps and leaves 5 pixels to the scalar code.
    for (; x + 8 <= width; x += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        const __m256i cb = _mm256_and_si256(c, byteMask);
        const __m256i cg = _mm256_and_si256(_mm256_srli_epi32(c, 8), byteMask);
        const __m256i cr = _mm256_and_si256(_mm256_srli_epi32(c, 16), byteMask);
        __m256i wb = one, wg = one, wr = one;
        // Shifting by 16 multiplies by 65536, the centre's own weight.
        __m256i ab = _mm256_slli_epi32(cb, 16), ag = _mm256_slli_epi32(cg, 16),
                ar = _mm256_slli_epi32(cr, 16);
        for (int32_t i = 0; i < count; ++i) {
            const int* table = tables + kTableSize * (i / 2) + kTableCentre;
            const __m256i n =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neighbours[i] + x));
            const __m256i nb = _mm256_and_si256(n, byteMask);
            const __m256i ng = _mm256_and_si256(_mm256_srli_epi32(n, 8), byteMask);
            const __m256i nr = _mm256_and_si256(_mm256_srli_epi32(n, 16), byteMask);
            // The gather takes signed indices in units of 4 bytes. A neighbour of 10 against a
            // centre of 30 gives -20, which reads entry 235 of the table; differences of -255..255
            // stay inside its 511 entries.
            const __m256i tb = _mm256_i32gather_epi32(table, _mm256_sub_epi32(nb, cb), 4);
            const __m256i tg = _mm256_i32gather_epi32(table, _mm256_sub_epi32(ng, cg), 4);
            const __m256i tr = _mm256_i32gather_epi32(table, _mm256_sub_epi32(nr, cr), 4);
            wb = _mm256_add_epi32(wb, tb);
            wg = _mm256_add_epi32(wg, tg);
            wr = _mm256_add_epi32(wr, tr);
            ab = _mm256_add_epi32(ab, _mm256_mullo_epi32(tb, nb));
            ag = _mm256_add_epi32(ag, _mm256_mullo_epi32(tg, ng));
            ar = _mm256_add_epi32(ar, _mm256_mullo_epi32(tr, nr));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * x),
                            roundedPixels(ab, ag, ar, wb, wg, wr));
    }
    if (x < width) {
        // Room for six pointers, so radius must not exceed kMaxRadius.
        const uint32_t* shifted[2 * kMaxRadius];
        for (int32_t i = 0; i < count; ++i)
            shifted[i] = neighbours[i] + x;
        // The pixel pointers advance by x, but tables does not, since it is indexed by difference
        // and not by position. As divide is exact, no seam shows where the scalar code takes over.
        filterRowScalar(destination + 4 * x, centre + x, shifted, radius, tables, width - x);
    }
}

// Expects table to point at its d = 0 entry, because the differences are used as indices without
// an offset.
void pairWeightsAvx2(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                     const int32_t* table, int32_t count)
{
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    int32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        for (int c = 0; c < 3; ++c) {
            const __m256i ac = _mm256_and_si256(_mm256_srli_epi32(av, 8 * c), byteMask);
            const __m256i bc = _mm256_and_si256(_mm256_srli_epi32(bv, 8 * c), byteMask);
            const __m256i w = _mm256_i32gather_epi32(table, _mm256_sub_epi32(bc, ac), 4);
            // Each channel goes to its own plane, so planeStride must be at least count or the
            // planes would overwrite one another.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + c * planeStride + x), w);
        }
    }
    // Advancing weights by x is enough for all three planes, since the scalar code adds c *
    // planeStride itself.
    if (x < count)
        pairWeightsScalar(weights + x, planeStride, a + x, b + x, table, count - x);
}

// Same sums as filterRowAvx2, but the weights are loaded instead of gathered, so a weight computed
// once for a pair can serve both of its pixels. weights[i] must line up with neighbours[i] pixel
// by pixel.
void averageAvx2(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
                 const int32_t* const* weights, ptrdiff_t planeStride, int32_t count, int32_t width)
{
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i one = _mm256_set1_epi32(65536);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        __m256i wb = one, wg = one, wr = one;
        __m256i ab = _mm256_slli_epi32(_mm256_and_si256(c, byteMask), 16);
        __m256i ag = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(c, 8), byteMask), 16);
        __m256i ar = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(c, 16), byteMask), 16);
        for (int32_t i = 0; i < count; ++i) {
            const __m256i n =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(neighbours[i] + x));
            // Points at the blue weights of these eight pixels; green and red lie one and two
            // planes further on.
            const int32_t* w = weights[i] + x;
            const __m256i tb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
            const __m256i tg =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + planeStride));
            const __m256i tr =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 2 * planeStride));
            wb = _mm256_add_epi32(wb, tb);
            wg = _mm256_add_epi32(wg, tg);
            wr = _mm256_add_epi32(wr, tr);
            ab = _mm256_add_epi32(ab, _mm256_mullo_epi32(tb, _mm256_and_si256(n, byteMask)));
            ag = _mm256_add_epi32(
                ag, _mm256_mullo_epi32(tg, _mm256_and_si256(_mm256_srli_epi32(n, 8), byteMask)));
            ar = _mm256_add_epi32(
                ar, _mm256_mullo_epi32(tr, _mm256_and_si256(_mm256_srli_epi32(n, 16), byteMask)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 4 * x),
                            roundedPixels(ab, ag, ar, wb, wg, wr));
    }
    if (x < width) {
        // Both arrays hold six entries, which limits count to 2 * kMaxRadius.
        const uint32_t* shiftedNeighbours[2 * kMaxRadius];
        const int32_t* shiftedWeights[2 * kMaxRadius];
        for (int32_t i = 0; i < count; ++i) {
            shiftedNeighbours[i] = neighbours[i] + x;
            shiftedWeights[i] = weights[i] + x;
        }
        averageScalar(destination + 4 * x, centre + x, shiftedNeighbours, shiftedWeights,
                      planeStride, count, width - x);
    }
}

// Exposes the division of roundedPixels on plain arrays, under the same limits on a and w.
void divideAvx2(int32_t* q, const int32_t* a, const int32_t* w, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i quotient =
            divide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i), quotient);
    }
    if (i < count)
        divideScalar(q + i, a + i, w + i, count - i);
}

} // namespace

// Replaces all four entries, so no kernel of a lower level stays in the set it is given.
void installKernelsAvx2(Kernels& kernels)
{
    kernels.filterRow = filterRowAvx2;
    kernels.pairWeights = pairWeightsAvx2;
    kernels.average = averageAvx2;
    kernels.divide = divideAvx2;
}

} // namespace bilateral
