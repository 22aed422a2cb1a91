/*
 * Turns 4-byte pixels into a luma plane, builds two tables from luma planes (absolute difference
 * sums and variances), and blends rows of pixels in time and in space, all with SSE2 instructions.
 * The unit of work is a block of two by two pixels: a table has one 16-bit entry per block, taken
 * from the 4x4 window around it. The row blends use entry k/2 of such a table to choose the
 * weights for pixels k-1 and k in two rows. They calculate in double precision and truncate to
 * bytes. The kernels share no state, and the install function at the end stores them in the
 * caller's table of function pointers.
 */
#include "cpu/vyr_kernels_x86.h"

#include <emmintrin.h>

namespace {

// Luma of 4 pixels as 32-bit lanes. Every product and the sum stay below
// 65536, so 16-bit multiplies on the low halves are exact.
inline __m128i luma4(__m128i pixels)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_and_si128(pixels, byteMask);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(pixels, 8), byteMask);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(pixels, 16), byteMask);
    // The weights add up to 256, so the largest sum is 255 * 256 + 128 = 65408. The upper half of
    // each 32-bit lane stays zero, and the final shift gives at most 255. The 128 rounds to
    // nearest: red 255 alone gives (19635 + 128) >> 8 = 77.
    __m128i sum = _mm_mullo_epi16(r, _mm_set1_epi32(77));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(g, _mm_set1_epi32(150)));
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi32(29)));
    sum = _mm_add_epi16(sum, _mm_set1_epi32(128));
    return _mm_srli_epi32(sum, 8);
}

// 16 pixels a step; a short row's last step moves back so that it ends at the
// last pixel (rewriting a few bytes with the same values); rows under 16
// pixels take 4 a step the same way, and rows under 4 go one by one.
void lumaPlaneSse2(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
                   int32_t width, int32_t rows)
{
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        if (width >= 16) {
            for (int32_t x = 0;; x += 16) {
                // With width 20 the steps start at x = 0 and x = 4, the second rewriting bytes 4
                // to 15. Without this step back the load and the store would run past the end of
                // the row.
                if (x > width - 16)
                    x = width - 16;
                const __m128i l0 = luma4(load16(p + 4 * x));
                const __m128i l1 = luma4(load16(p + 4 * x + 16));
                const __m128i l2 = luma4(load16(p + 4 * x + 32));
                const __m128i l3 = luma4(load16(p + 4 * x + 48));
                // The lanes are at most 255, so neither saturating pack changes a value, and the
                // nesting keeps the pixels in order.
                const __m128i packed =
                    _mm_packus_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
                if (x == width - 16)
                    break;
            }
        } else if (width >= 4) {
            for (int32_t x = 0;; x += 4) {
                if (x > width - 4)
                    x = width - 4;
                const __m128i l = luma4(load16(p + 4 * x));
                // Only the lowest four bytes are stored, so l just fills the other lanes.
                const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(l, l), l);
                const int32_t four = _mm_cvtsi128_si32(packed);
                __builtin_memcpy(out + x, &four, 4);
                if (x == width - 4)
                    break;
            }
        } else {
            // Same weights and rounding as luma4, so a pixel's luma doesn't depend on the path its
            // row width selects. A width of 0 writes nothing.
            for (int32_t x = 0; x < width; ++x, p += 4)
                out[x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
        }
    }
}

// Subtraction that saturates at zero leaves the difference in one direction and 0 in the other, so
// the OR joins them: 10 and 250 give 0 | 240 = 240.
inline __m128i absoluteDifference(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Column sums of |a - b| over 4 rows, as 16-bit lanes (at most 1020).
inline void columnSads(const uint8_t* a, const uint8_t* b, ptrdiff_t pitch, __m128i& lo,
                       __m128i& hi)
{
    const __m128i zero = _mm_setzero_si128();
    lo = hi = zero;
    for (int r = 0; r < 4; ++r) {
        const __m128i d = absoluteDifference(load16(a + pitch * r), load16(b + pitch * r));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(d, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(d, zero));
    }
}

// Pair sums (columns 2n, 2n+1) of each 8 columns; entry n adds pair n-1,
// carried from the previous group for the first pair of a group.
void blockSadSse2(const uint8_t* current, const uint8_t* previous, int32_t rows, int32_t pitch,
                  uint16_t* table)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    // The table has one entry per two columns, so a block row takes pitch / 2 entries, padding
    // columns included.
    const int32_t stride = pitch / 2;
    for (int32_t m = 0; m < rows / 2; ++m) {
        // Block row m reads pixel rows 2m to 2m+3, so neighbouring block rows overlap by two. With
        // rows = 4, m = 1 reads rows 2 to 5: both planes must be readable beyond the given number
        // of rows.
        const uint8_t* a = current + static_cast<ptrdiff_t>(pitch) * 2 * m;
        const uint8_t* b = previous + static_cast<ptrdiff_t>(pitch) * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(stride) * m;
        __m128i carry = zero;
        int32_t x = 0;
        for (; x + 16 <= pitch; x += 16) {
            __m128i lo, hi;
            columnSads(a + x, b + x, pitch, lo, hi);
            // Multiply-add with ones adds neighbouring 16-bit lanes into 32-bit lanes. A pair sum
            // is at most 2 * 1020 = 2040, so the signed pack keeps it exact.
            const __m128i pairs =
                _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
            // The shift moves pair n-1 into lane n, and the emptied lane 0 takes the carry. Entry
            // n then covers columns 2n-2 to 2n+1, at most 16 * 255 = 4080. Entry 0 of a row covers
            // columns 0 and 1 only, because the carry starts at zero.
            const __m128i before = _mm_or_si128(_mm_slli_si128(pairs, 2), carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + x / 2),
                             _mm_add_epi16(pairs, before));
            carry = _mm_srli_si128(pairs, 14);
        }
        // This step reads 8 columns and writes 4 entries, so pitch must be a multiple of 8. With
        // pitch 24, the loop above fills entries 0 to 7 and this step entries 8 to 11.
        if (x < pitch) { // the last 8 columns
            __m128i sum = zero;
            for (int r = 0; r < 4; ++r) {
                const __m128i d =
                    absoluteDifference(load8(a + x + static_cast<ptrdiff_t>(pitch) * r),
                                       load8(b + x + static_cast<ptrdiff_t>(pitch) * r));
                sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(d, zero));
            }
            const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(sum, ones), zero);
            const __m128i before = _mm_or_si128(_mm_slli_si128(pairs, 2), carry);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(entry + x / 2),
                             _mm_add_epi16(pairs, before));
        }
    }
}

// (16*Q - S*S) >> 8 of 32-bit window sums; S < 65536, so one 16-bit
// multiply-add gives S*S exactly.
inline __m128i variance(__m128i s, __m128i q)
{
    // For 16 samples this is the variance rounded down, as 16*Q - S*S is 256 times the variance.
    // It can't go negative, and S is at most 4080, which a signed 16-bit lane holds. Eight samples
    // of 0 and eight of 255 give S = 2040, Q = 520200 and the largest result, 16256.
    return _mm_srli_epi32(_mm_sub_epi32(_mm_slli_epi32(q, 4), _mm_madd_epi16(s, s)), 8);
}

// Uses the same 4x4 windows, table layout and carry scheme as blockSadSse2, and likewise needs a
// pitch that is a multiple of 8 and readable rows below the last block row.
void blockVarianceSse2(const uint8_t* luma, int32_t rows, int32_t pitch, uint16_t* table)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    const int32_t stride = pitch / 2;
    const ptrdiff_t p = pitch;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = luma + p * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(stride) * m;
        __m128i carrySum = zero, carrySquares = zero;
        for (int32_t x = 0; x < pitch; x += 8) {
            // 8 columns a step: pair sums of x and x*x as 32-bit lanes.
            __m128i sum = zero, squares = zero;
            for (int r = 0; r < 4; ++r) {
                const __m128i v = _mm_unpacklo_epi8(load8(a + x + p * r), zero);
                sum = _mm_add_epi16(sum, v);
                // Multiplying v by itself squares the lanes and adds each column pair in one go,
                // so squares already holds pair sums, while sum still needs the multiply by ones
                // below.
                squares = _mm_add_epi32(squares, _mm_madd_epi16(v, v));
            }
            const __m128i pairSum = _mm_madd_epi16(sum, ones);
            // Lanes are 32 bits here, so a shift by 4 bytes moves the pairs up by one and a shift
            // by 12 saves the last pair for the next step.
            const __m128i s =
                _mm_add_epi32(pairSum, _mm_or_si128(_mm_slli_si128(pairSum, 4), carrySum));
            const __m128i q =
                _mm_add_epi32(squares, _mm_or_si128(_mm_slli_si128(squares, 4), carrySquares));
            carrySum = _mm_srli_si128(pairSum, 12);
            carrySquares = _mm_srli_si128(squares, 12);
            const __m128i v = variance(s, q);
            // The variance is at most 16256, so the signed pack to 16 bits doesn't clip it.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(entry + x / 2), _mm_packs_epi32(v, v));
        }
    }
}

// Two pixels (8 bytes) as four pairs of doubles: channels 0-1, 2-3 of each.
struct PixelPair {
    __m128d c[4];
};

// Widens bytes to 32-bit integers first, because the conversion to double takes the two lowest
// 32-bit lanes; the shift by 8 bytes brings down the other two.
inline PixelPair toDoubles(__m128i eightBytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(eightBytes, zero);
    const __m128i first = _mm_unpacklo_epi16(words, zero);
    const __m128i second = _mm_unpackhi_epi16(words, zero);
    return PixelPair{{_mm_cvtepi32_pd(first), _mm_cvtepi32_pd(_mm_srli_si128(first, 8)),
                      _mm_cvtepi32_pd(second), _mm_cvtepi32_pd(_mm_srli_si128(second, 8))}};
}

// The same split for input that is already 16 bits wide, such as neighbour sums above 255.
inline PixelPair wordsToDoubles(__m128i words)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_unpacklo_epi16(words, zero);
    const __m128i second = _mm_unpackhi_epi16(words, zero);
    return PixelPair{{_mm_cvtepi32_pd(first), _mm_cvtepi32_pd(_mm_srli_si128(first, 8)),
                      _mm_cvtepi32_pd(second), _mm_cvtepi32_pd(_mm_srli_si128(second, 8))}};
}

// Truncates the eight values back to two pixels with the fourth bytes 0.
inline __m128i toBytes(const __m128d v[4])
{
    // Each conversion leaves two integers in the low half, so joining low halves restores the
    // channel order. The packs then saturate to 0 to 255, and the result's two pixels are in the
    // low 8 bytes.
    const __m128i first = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v[0]), _mm_cvttpd_epi32(v[1]));
    const __m128i second = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v[2]), _mm_cvttpd_epi32(v[3]));
    const __m128i words = _mm_packs_epi32(first, second);
    return _mm_and_si128(_mm_packus_epi16(words, words), _mm_set1_epi32(0x00FFFFFF));
}

// Truncates like toBytes, so luma and colour are rounded the same way.
inline uint8_t blendLuma(uint8_t source, uint8_t reference, double wc, double wp)
{
    return static_cast<uint8_t>(static_cast<int32_t>(source * wc + reference * wp));
}

void temporalBlendRowSse2(const TemporalBlendRow& rowIn)
{
    const TemporalBlendRow row = rowIn; // no reloads after the stores
    // The block at k writes pixels k-1 and k. Width 8 gives k = 2, 4, 6 and pixels 1 to 6; column
    // 0 and the columns after the last block are left untouched.
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        const uint32_t sad = row.sad[k / 2];
        const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k - 1);
        // A large difference means the block is copied from the source, fourth bytes included. A
        // threshold of 0 copies every block, so the division below is never reached with it.
        if (sad >= row.threshold) {
            for (int dy = 0; dy < 2; ++dy) {
                store8(row.output + row.outputPitch * dy + at,
                       load8(row.source + row.sourcePitch * dy + at));
                if (row.outputLuma)
                    __builtin_memcpy(row.outputLuma + row.lumaPitch * dy + (k - 1),
                                     row.sourceLuma + row.lumaPitch * dy + (k - 1), 2);
            }
            continue;
        }
        // Multiplying by a reciprocal and dividing can differ in the last bit, which truncation
        // may turn into another byte. The SSE4.1 kernel makes the same choice, so change both
        // together.
        const double r =
            row.outputLuma ? sad * row.reciprocal : static_cast<double>(sad) / row.threshold;
        // The weights add up to 1 and shift towards the source as the difference grows. With
        // threshold 100 and sad 50, r is 0.5 and the weights are 0.75 and 0.25, so source 100 and
        // reference 60 give 90.
        const double wc = (1.0 + r) * 0.5;
        const double wp = (1.0 - r) * 0.5;
        const __m128d current = _mm_set1_pd(wc), previous = _mm_set1_pd(wp);
        for (int dy = 0; dy < 2; ++dy) {
            const PixelPair s = toDoubles(load8(row.source + row.sourcePitch * dy + at));
            const PixelPair p = toDoubles(load8(row.reference + row.referencePitch * dy + at));
            __m128d v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = _mm_add_pd(_mm_mul_pd(s.c[i], current), _mm_mul_pd(p.c[i], previous));
            store8(row.output + row.outputPitch * dy + at, toBytes(v));
        }
        if (row.outputLuma) {
            for (int dy = 0; dy < 2; ++dy) {
                const ptrdiff_t l = row.lumaPitch * dy + (k - 1);
                for (int i = 0; i < 2; ++i)
                    row.outputLuma[l + i] =
                        blendLuma(row.sourceLuma[l + i], row.referenceLuma[l + i], wc, wp);
            }
        }
    }
}

// Columns k-2 ... k+1 of one row as 16-bit lanes: the left (k-2, k-1),
// middle (k-1, k) and right (k, k+1) pixel pairs.
struct Neighbours {
    __m128i left, middle, right;
};

// The middle pair straddles the two halves of the register, so it is shifted down by one pixel
// before widening.
inline Neighbours neighbours(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = load16(p);
    return Neighbours{_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(_mm_srli_si128(v, 4), zero),
                      _mm_unpackhi_epi8(v, zero)};
}

// (corners*corner + edges*edge) + centre*centreWeight for one pixel pair.
inline __m128i smooth(__m128i corners, __m128i edges, __m128i centre, __m128d wk, __m128d we,
                      __m128d wc)
{
    // Four bytes add up to at most 1020, so the 16-bit sums are exact. The order of the additions
    // affects rounding and matches smoothPixel in the SSE4.1 file.
    const PixelPair c = wordsToDoubles(corners);
    const PixelPair e = wordsToDoubles(edges);
    const PixelPair m = wordsToDoubles(centre);
    __m128d v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c.c[i], wk), _mm_mul_pd(e.c[i], we)),
                          _mm_mul_pd(m.c[i], wc));
    return toBytes(v);
}

// Smooths the two by two pixels of each block with a 3x3 filter. It reads one row above and two
// below the input pointer. Input and output must be separate, because the next block reads column
// k again after it has been written.
void spatialBlendRowSse2(const SpatialBlendRow& rowIn)
{
    const SpatialBlendRow row = rowIn; // no reloads after the stores
    const ptrdiff_t pitch = row.inputPitch;
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        // The variance entry is used directly as an index, so the weights table needs an element
        // for each value that can occur, up to 16256 for blockVarianceSse2.
        const SpatialWeights& w = row.weights[row.variance[k / 2]];
        const __m128d wk = _mm_set1_pd(w.corner), we = _mm_set1_pd(w.edge),
                      wc = _mm_set1_pd(w.centre);
        const uint8_t* p = row.input + 4 * static_cast<ptrdiff_t>(k - 2);
        const Neighbours above = neighbours(p - pitch);
        const Neighbours first = neighbours(p);
        const Neighbours second = neighbours(p + pitch);
        const Neighbours below = neighbours(p + 2 * pitch);
        // Adding left and right gives the horizontal neighbours of both output pixels at once: for
        // k = 2, columns 0 + 2 for pixel 1 and columns 1 + 3 for pixel 2.
        const __m128i firstSides = _mm_add_epi16(first.left, first.right);
        const __m128i secondSides = _mm_add_epi16(second.left, second.right);
        const __m128i aboveSides = _mm_add_epi16(above.left, above.right);
        const __m128i belowSides = _mm_add_epi16(below.left, below.right);
        uint8_t* out = row.output + 4 * static_cast<ptrdiff_t>(k - 1);
        // The sides of the rows above and below are the corners; the middles of those rows and the
        // sides of the pixel's own row are the edges. The second store does the same one row
        // lower, reusing the sums.
        store8(out, smooth(_mm_add_epi16(aboveSides, secondSides),
                           _mm_add_epi16(_mm_add_epi16(above.middle, second.middle), firstSides),
                           first.middle, wk, we, wc));
        store8(out + row.outputPitch,
               smooth(_mm_add_epi16(firstSides, belowSides),
                      _mm_add_epi16(_mm_add_epi16(first.middle, below.middle), secondSides),
                      second.middle, wk, we, wc));
    }
}

} // namespace

// Sets all five entries named here, replacing what they held.
void installVyrKernelsSse2(VyrKernels& kernels)
{
    kernels.lumaPlane = lumaPlaneSse2;
    kernels.blockSad = blockSadSse2;
    kernels.blockVariance = blockVarianceSse2;
    kernels.temporalBlendRow = temporalBlendRowSse2;
    kernels.spatialBlendRow = spatialBlendRowSse2;
}
