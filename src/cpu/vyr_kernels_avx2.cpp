/*
 * AVX2 versions of the luma, SAD, variance and blend kernels, byte for byte equal to the scalar
 * ones; copyRows keeps the version already in the table. The table kernels sum column pairs of
 * four rows and carry the last pair sum from one step into the next, because each entry also
 * covers the pair to its left. The blends work in double precision with one pixel's four channels
 * per register, keep the scalar order of operations and truncate. Wide steps are followed by
 * narrower ones that finish the row.
 */
#include "cpu/vyr_kernels_x86.h"

#include <immintrin.h>

namespace {

// Luma of 8 pixels as 32-bit lanes; exact in 16-bit halves (see the SSE2 twin).
inline __m256i luma8(__m256i pixels)
{
    // Each channel sits alone in the low half of its 32-bit lane. The largest sum is 255 * 256 +
    // 128 = 65408, so the 16-bit additions never wrap and the upper halves stay zero for the
    // 32-bit shift.
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i b = _mm256_and_si256(pixels, byteMask);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask);
    __m256i sum = _mm256_mullo_epi16(r, _mm256_set1_epi32(77));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(g, _mm256_set1_epi32(150)));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi32(29)));
    sum = _mm256_add_epi16(sum, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(sum, 8);
}

inline __m256i load(const uint8_t* p)
{
    // Unaligned, since a row or a step moved back from the row's end can start at any address.
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// As the SSE2 version, 32 pixels a step, then 8, then one by one.
void lumaPlaneAvx2(uint8_t* luma, int32_t lumaPitch, const uint8_t* pixels, int32_t pixelPitch,
                   int32_t width, int32_t rows)
{
    // The in-lane packs leave the 4-byte groups in the order 0 2 4 6 1 3 5 7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* p = pixels + static_cast<ptrdiff_t>(pixelPitch) * y;
        uint8_t* out = luma + static_cast<ptrdiff_t>(lumaPitch) * y;
        // The step size is chosen by the width of the whole row, not by what remains: a row of 40
        // pixels takes two overlapping steps of 32 and none of 8.
        if (width >= 32) {
            for (int32_t x = 0;; x += 32) {
                // The last step moves back to end exactly at the row's end: width 70 runs x = 0,
                // 32 and 38. Columns 38 .. 63 are written twice with the same values, and nothing
                // past `width` is touched. This relies on luma not overlapping the pixels.
                if (x > width - 32)
                    x = width - 32;
                const __m256i l0 = luma8(load(p + 4 * x));
                const __m256i l1 = luma8(load(p + 4 * x + 32));
                const __m256i l2 = luma8(load(p + 4 * x + 64));
                const __m256i l3 = luma8(load(p + 4 * x + 96));
                // Lanes hold 0 .. 255, so neither saturating pack changes a value.
                const __m256i packed =
                    _mm256_packus_epi16(_mm256_packs_epi32(l0, l1), _mm256_packs_epi32(l2, l3));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                    _mm256_permutevar8x32_epi32(packed, order));
                if (x == width - 32)
                    break;
            }
        } else if (width >= 8) {
            for (int32_t x = 0;; x += 8) {
                if (x > width - 8)
                    x = width - 8;
                const __m256i l = luma8(load(p + 4 * x));
                // Packing the two 128-bit halves keeps the pixels in order, so no permutation is
                // needed here.
                const __m128i words =
                    _mm_packs_epi32(_mm256_castsi256_si128(l), _mm256_extracti128_si256(l, 1));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                                 _mm_packus_epi16(words, words));
                if (x == width - 8)
                    break;
            }
        } else {
            for (int32_t x = 0; x < width; ++x, p += 4)
                out[x] = static_cast<uint8_t>((77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
        }
    }
}

// The four bytes of a pixel as doubles.
inline __m256d pixelDoubles(__m128i bytes)
{
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
}

// Back to bytes: truncation of two pixels' lanes, saturated into 8 bytes.
inline __m128i truncatedBytes(__m256d first, __m256d second)
{
    // cvttpd truncates toward zero like the scalar cast. Results of weights that sum to 1 already
    // lie in 0 .. 255, so the packs do not alter them; the eight bytes wanted are the low half.
    const __m128i words = _mm_packs_epi32(_mm256_cvttpd_epi32(first), _mm256_cvttpd_epi32(second));
    return _mm_packus_epi16(words, words);
}

// Pixel i of four (16 bytes) as doubles.
template <int i> inline __m256d pixelAt(__m128i fourPixels)
{
    // The byte shift takes only a compile-time count, hence the template parameter.
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(fourPixels, 4 * i)));
}

template <int i>
inline __m128i blendPixel(__m128i sources, __m128i references, const double* wc, const double* wp)
{
    // Multiply and add stay separate: a fused operation rounds once instead of twice and could
    // give another byte than the scalar kernel.
    return _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(pixelAt<i>(sources), _mm256_broadcast_sd(wc)),
                      _mm256_mul_pd(pixelAt<i>(references), _mm256_broadcast_sd(wp))));
}

// Four neighbouring pixels, the first two with the weights wc[0], wp[0] and
// the other two with wc[1], wp[1]; saturated to bytes.
inline __m128i blendFour(__m128i sources, __m128i references, const double* wc, const double* wp)
{
    // Pixels 0 and 1 belong to one block and 2 and 3 to the next, so the weights change in the
    // middle of the register.
    const __m128i first = _mm_packs_epi32(blendPixel<0>(sources, references, wc, wp),
                                          blendPixel<1>(sources, references, wc, wp));
    const __m128i second = _mm_packs_epi32(blendPixel<2>(sources, references, wc + 1, wp + 1),
                                           blendPixel<3>(sources, references, wc + 1, wp + 1));
    return _mm_packus_epi16(first, second);
}

// Four blocks of a block row at once, the pointers addressing pixel k-1 and
// table entry k/2; the reciprocal of the threshold is used with the luma.
template <bool withLuma>
inline void blendFourBlocks(const TemporalBlendRow& row, ptrdiff_t pixel, const uint16_t* sad,
                            __m128i belowThreshold, __m256d thresholdOrReciprocal)
{
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    // Exactly four table entries, zero-extended, so they stay positive in the signed comparison
    // that follows.
    const __m128i sads = _mm_cvtepu16_epi32(load8(reinterpret_cast<const uint8_t*>(sad)));
    // There is only a signed "greater than" for these lanes, so sad >= threshold is tested as sad
    // > threshold - 1.
    const __m128i copy = _mm_cmpgt_epi32(sads, belowThreshold);
    const __m256d sadDoubles = _mm256_cvtepi32_pd(sads);
    // Computed for copied blocks as well. There r >= 1 and wp <= 0, so the blend can leave the
    // byte range, but the copy mask discards it.
    const __m256d r = withLuma ? _mm256_mul_pd(sadDoubles, thresholdOrReciprocal)
                               : _mm256_div_pd(sadDoubles, thresholdOrReciprocal);
    alignas(32) double wc[4], wp[4];
    _mm256_store_pd(wc, _mm256_mul_pd(_mm256_add_pd(one, r), half));
    _mm256_store_pd(wp, _mm256_mul_pd(_mm256_sub_pd(one, r), half));
    // wc and wp hold one weight per block, in the order of the mask lanes; blendFour reads them
    // two at a time.
    blendFourBlockRows<withLuma, blendFour>(row, pixel, copy, wc, wp);
}

// One block, as blendFourBlocks does four.
template <bool withLuma> inline void blendBlock(const TemporalBlendRow& row, int32_t k)
{
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    const uint32_t blockSad = row.sad[k / 2];
    const bool copy = blockSad >= row.threshold;
    const double r =
        withLuma ? blockSad * row.reciprocal : static_cast<double>(blockSad) / row.threshold;
    const __m256d wc = _mm256_set1_pd((1.0 + r) * 0.5);
    const __m256d wp = _mm256_set1_pd((1.0 - r) * 0.5);
    // All ones or all zeros, so the byte blends below take the whole block from one side, without
    // a branch.
    const __m128i keep = _mm_set1_epi32(copy ? -1 : 0);
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k - 1);
    for (int dy = 0; dy < 2; ++dy) {
        const __m128i s = load8(row.source + row.sourcePitch * dy + at);
        __m128i sIn = s, pIn = load8(row.reference + row.referencePitch * dy + at);
        const ptrdiff_t l = row.lumaPitch * dy + (k - 1);
        // Luma travels in the unused fourth byte of its pixel and so is blended by the same
        // multiplications as the colours.
        if (withLuma) {
            const __m128i sl = _mm_cvtsi32_si128(static_cast<int>(load2(row.sourceLuma + l)));
            const __m128i pl = _mm_cvtsi32_si128(static_cast<int>(load2(row.referenceLuma + l)));
            // The two unpacks against zero move luma bytes l0 and l1 to bytes 3 and 7, giving 0 0
            // 0 l0 0 0 0 l1; the colour mask has cleared those places in the pixels.
            sIn = _mm_or_si128(_mm_and_si128(s, colourMask),
                               _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, sl)));
            pIn = _mm_or_si128(_mm_and_si128(pIn, colourMask),
                               _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, pl)));
        }
        const __m256d v0 = _mm256_add_pd(_mm256_mul_pd(pixelDoubles(sIn), wc),
                                         _mm256_mul_pd(pixelDoubles(pIn), wp));
        const __m256d v1 = _mm256_add_pd(_mm256_mul_pd(pixelDoubles(_mm_srli_si128(sIn, 4)), wc),
                                         _mm256_mul_pd(pixelDoubles(_mm_srli_si128(pIn, 4)), wp));
        const __m128i blended = truncatedBytes(v0, v1);
        // A copied block takes s, not sIn, because the source's own fourth byte must survive and
        // sIn has luma there. A blended block gets 0 in that byte.
        store8(row.output + row.outputPitch * dy + at,
               _mm_blendv_epi8(_mm_and_si128(blended, colourMask), s, keep));
        if (withLuma) {
            const __m128i fourthBytes =
                _mm_setr_epi8(3, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
            // Here the copy side is sIn, so a copied block passes on the source luma held in its
            // fourth bytes.
            const __m128i withLumaBytes = _mm_blendv_epi8(blended, sIn, keep);
            const uint16_t bytes = static_cast<uint16_t>(
                _mm_extract_epi16(_mm_shuffle_epi8(withLumaBytes, fourthBytes), 0));
            // Two bytes exactly, at any alignment, so the luma next to the block stays as it is.
            __builtin_memcpy(row.outputLuma + l, &bytes, 2);
        }
    }
}

template <bool withLuma> void temporalBlendRowAvx2Of(const TemporalBlendRow& row)
{
    const TemporalBlendRow local = row; // no reloads after the stores
    // Formed once per row for the comparison in blendFourBlocks; the threshold must not be 0.
    const __m128i belowThreshold = _mm_set1_epi32(static_cast<int32_t>(local.threshold) - 1);
    const __m256d thresholdOrReciprocal =
        _mm256_set1_pd(withLuma ? local.reciprocal : static_cast<double>(local.threshold));
    int32_t k = 2;
    // Four blocks cover columns k-1 .. k+6, and the last of them, at k+6, needs k+7 < width just
    // as a single block needs k+1. Width 20 takes k = 2 and 10 here and leaves k = 18 to the loop
    // below.
    for (; k + 7 < local.width; k += 8)
        blendFourBlocks<withLuma>(local, k - 1, local.sad + k / 2, belowThreshold,
                                  thresholdOrReciprocal);
    for (; k + 1 < local.width; k += 2)
        blendBlock<withLuma>(local, k);
}

void temporalBlendRowAvx2(const TemporalBlendRow& row)
{
    // Decided once per row, so the block loops carry no test for luma.
    if (row.outputLuma)
        temporalBlendRowAvx2Of<true>(row);
    else
        temporalBlendRowAvx2Of<false>(row);
}

// Sums of a pixel pair as 16-bit lanes into doubles, one pixel per register.
inline void wordDoubles(__m128i words, __m256d& first, __m256d& second)
{
    // The words are sums of at most four bytes, up to 1020, and convert to double exactly.
    first = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(words));
    second = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(words, 8)));
}

inline __m256d smooth1(__m256d corners, __m256d edges, __m256d centre, __m256d wk, __m256d we,
                       __m256d wc)
{
    // Corners plus edges first, then the centre, as in the scalar kernel; regrouping could change
    // the last bit and with it the truncated byte.
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(corners, wk), _mm256_mul_pd(edges, we)),
                         _mm256_mul_pd(centre, wc));
}

inline __m128i smooth(__m128i corners, __m128i edges, __m128i centre, __m256d wk, __m256d we,
                      __m256d wc)
{
    __m256d c0, c1, e0, e1, m0, m1;
    wordDoubles(corners, c0, c1);
    wordDoubles(edges, e0, e1);
    wordDoubles(centre, m0, m1);
    // The first register of each pair is the block's left pixel, the second its right one; both
    // use the weights of the one block.
    return truncatedBytes(smooth1(c0, e0, m0, wk, we, wc), smooth1(c1, e1, m1, wk, we, wc));
}

void spatialBlendRowAvx2(const SpatialBlendRow& row)
{
    // Copies in locals spare reloads through `row` after the byte stores, which might otherwise
    // alias it.
    const ptrdiff_t pitch = row.inputPitch, outputPitch = row.outputPitch;
    const uint8_t* const input = row.input;
    uint8_t* const output = row.output;
    const uint16_t* const variance = row.variance;
    const SpatialWeights* const weights = row.weights;
    const int32_t width = row.width;
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    // One block per step, since neighbouring blocks can have different variances and so different
    // weights.
    for (int32_t k = 2; k + 1 < width; k += 2) {
        const SpatialWeights& w = weights[variance[k / 2]];
        const __m256d wk = _mm256_set1_pd(w.corner), we = _mm256_set1_pd(w.edge),
                      wc = _mm256_set1_pd(w.centre);
        // Sixteen bytes from column k-2 end at column k+1, which the loop condition keeps inside
        // the row.
        const uint8_t* p = input + 4 * static_cast<ptrdiff_t>(k - 2);
        // Columns k-2 ... k+1 of rows j-2 ... j+1 as left, middle and right pairs.
        const __m128i above = load16(p - pitch), first = load16(p), second = load16(p + pitch),
                      below = load16(p + 2 * pitch);
        // Dropping one pixel leaves columns k-1 and k, the block's own two, in the low eight
        // bytes.
        const __m128i firstMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(first, 4));
        const __m128i secondMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(second, 4));
        // The low half holds columns k-2 and k-1, the left neighbours of the two pixels, and the
        // high half columns k and k+1, the right neighbours. Their sum is left plus right for both
        // pixels at once.
        const __m128i aboveSides =
            _mm_add_epi16(_mm_cvtepu8_epi16(above), _mm_unpackhi_epi8(above, zero));
        const __m128i firstSides =
            _mm_add_epi16(_mm_cvtepu8_epi16(first), _mm_unpackhi_epi8(first, zero));
        const __m128i secondSides =
            _mm_add_epi16(_mm_cvtepu8_epi16(second), _mm_unpackhi_epi8(second, zero));
        const __m128i belowSides =
            _mm_add_epi16(_mm_cvtepu8_epi16(below), _mm_unpackhi_epi8(below, zero));
        const __m128i aboveMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(above, 4));
        const __m128i belowMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(below, 4));
        uint8_t* out = output + 4 * static_cast<ptrdiff_t>(k - 1);
        // For the upper pixels, the side sums of the rows above and below are the corners; the
        // middles of those rows plus the sides of their own row are the edges.
        const __m128i top =
            smooth(_mm_add_epi16(aboveSides, secondSides),
                   _mm_add_epi16(_mm_add_epi16(aboveMiddle, secondMiddle), firstSides), firstMiddle,
                   wk, we, wc);
        // The lower pixels use the same sums with the roles moved down a row: firstSides, edges
        // above, are corners here, and secondSides become edges.
        const __m128i bottom =
            smooth(_mm_add_epi16(firstSides, belowSides),
                   _mm_add_epi16(_mm_add_epi16(firstMiddle, belowMiddle), secondSides),
                   secondMiddle, wk, we, wc);
        // Input and output must be different frames: the next block reads column k, which this one
        // has just written.
        store8(out, _mm_and_si128(top, colourMask));
        store8(out + outputPitch, _mm_and_si128(bottom, colourMask));
    }
}

inline __m256i load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Element 0 of a 128-bit value in a 256-bit register, the rest zero.
inline __m256i lowElement(__m128i v)
{
    // Inserting into a zeroed register defines the upper half; a plain cast would leave it
    // undefined.
    return _mm256_inserti128_si256(_mm256_setzero_si256(), v, 0);
}

// 16-bit lanes moved up by one across the whole register, `in` entering at 0.
inline __m256i shiftWordsUp(__m256i v, __m256i in)
{
    // alignr works within each 128-bit half, so the element crossing from the low to the high half
    // has to be brought over first.
    const __m256i lowToHigh = _mm256_permute2x128_si256(v, v, 0x08); // (0, low half)
    // Takes the top word of lowToHigh and the lower seven of v in each half: (w0 .. w15) becomes
    // (0, w0 .. w14), and `in` fills the zero. Its other elements must be zero, as lowElement
    // makes them.
    return _mm256_or_si256(_mm256_alignr_epi8(v, lowToHigh, 14), in);
}

// 32-bit lanes moved up by one across the whole register, `in` entering at 0.
inline __m256i shiftDwordsUp(__m256i v, __m256i in)
{
    const __m256i lowToHigh = _mm256_permute2x128_si256(v, v, 0x08);
    // The same with 4-byte elements, hence the offset 12.
    return _mm256_or_si256(_mm256_alignr_epi8(v, lowToHigh, 12), in);
}

// Pair sums of 8 columns (4 rows) of |a - b| as 16-bit lanes 0..3.
inline __m128i pairSadsOf8(const uint8_t* a, const uint8_t* b, ptrdiff_t pitch)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (int r = 0; r < 4; ++r) {
        const __m128i x = load8(a + pitch * r), y = load8(b + pitch * r);
        // One of the two saturated differences is always 0, so the OR is |x - y|: 10 and 7 give 3
        // | 0 = 3.
        const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(d, zero));
    }
    // Multiplying by ones adds neighbouring columns. A pair sum is at most 8 * 255 = 2040, so the
    // signed pack keeps it.
    return _mm_packs_epi32(_mm_madd_epi16(sum, _mm_set1_epi16(1)), zero);
}

// 32 columns a step, then 8; each entry adds the pair sum before it.
void blockSadAvx2(const uint8_t* current, const uint8_t* previous, int32_t rows, int32_t pitch,
                  uint16_t* table)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    const ptrdiff_t p = pitch;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = current + p * 2 * m;
        const uint8_t* b = previous + p * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(pitch / 2) * m;
        // Starts at zero for every block row, so entry 0 covers only columns 0 and 1.
        __m128i carry = _mm_setzero_si128(); // the last pair sum, in element 0
        int32_t x = 0;
        // Handles 32 columns, or 16 entries. The pitch is a multiple of 8, so the loop below
        // finishes the rest exactly: pitch 40 takes one step in each.
        for (; x + 32 <= pitch; x += 32) {
            __m256i lo = zero, hi = zero;
            for (int r = 0; r < 4; ++r) {
                const __m256i u = load32(a + x + p * r), v = load32(b + x + p * r);
                const __m256i d = _mm256_or_si256(_mm256_subs_epu8(u, v), _mm256_subs_epu8(v, u));
                lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(d, zero));
                hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(d, zero));
            }
            // The in-lane unpack and pack cancel: pairs 0..15 in order.
            const __m256i pairs =
                _mm256_packs_epi32(_mm256_madd_epi16(lo, ones), _mm256_madd_epi16(hi, ones));
            // Entry n becomes pair n plus pair n-1. The shift supplies the neighbour within the
            // step, the carry that of the step before.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(entry + x / 2),
                                _mm256_add_epi16(pairs, shiftWordsUp(pairs, lowElement(carry))));
            // Pair 15 is the top word of the upper half; shifting by 14 bytes puts it in element 0
            // and clears the rest.
            carry = _mm_srli_si128(_mm256_extracti128_si256(pairs, 1), 14);
        }
        for (; x < pitch; x += 8) {
            const __m128i pairs = pairSadsOf8(a + x, b + x, p);
            // Pairs p0 .. p3 become (carry, p0, p1, p2) in the four words that are stored; the
            // word above them is ignored.
            const __m128i before = _mm_or_si128(_mm_slli_si128(pairs, 2), carry);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(entry + x / 2),
                             _mm_add_epi16(pairs, before));
            // p3 is word 3 here, not the top word, so it goes up by 8 bytes first and then down by
            // 14 to element 0.
            carry = _mm_srli_si128(_mm_slli_si128(pairs, 8), 14);
        }
    }
}

// (16*Q - S*S) >> 8 per 32-bit lane; S < 65536, so a 16-bit multiply-add
// gives S*S exactly.
inline __m256i varianceOf(__m256i s, __m256i q)
{
    // 16*Q is never below S*S for a window of up to 16 bytes, so the difference is not negative
    // and the logical shift is right.
    return _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(q, 4), _mm256_madd_epi16(s, s)), 8);
}

// 16 columns a step, then 8.
void blockVarianceAvx2(const uint8_t* luma, int32_t rows, int32_t pitch, uint16_t* table)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const ptrdiff_t p = pitch;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = luma + p * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(pitch / 2) * m;
        // Two carries, because the sum and the squares of a window both need the pair to the left.
        // The variance itself cannot be carried, as it is not additive.
        __m128i carrySum = _mm_setzero_si128(), carrySquares = _mm_setzero_si128();
        int32_t x = 0;
        for (; x + 16 <= pitch; x += 16) {
            __m256i sum = _mm256_setzero_si256(), squares = _mm256_setzero_si256();
            for (int r = 0; r < 4; ++r) {
                const __m256i v = _mm256_cvtepu8_epi16(load16(a + x + p * r));
                sum = _mm256_add_epi16(sum, v);
                // The multiply-add squares the words and adds neighbouring columns, so each 32-bit
                // lane is already one column pair. Four rows reach 520200, too much for 16 bits.
                squares = _mm256_add_epi32(squares, _mm256_madd_epi16(v, v));
            }
            // Brings the column sums to the same 32-bit pairs as the squares, so lane i of both
            // means the same two columns.
            const __m256i pairSum = _mm256_madd_epi16(sum, ones);
            const __m256i s =
                _mm256_add_epi32(pairSum, shiftDwordsUp(pairSum, lowElement(carrySum)));
            const __m256i q =
                _mm256_add_epi32(squares, shiftDwordsUp(squares, lowElement(carrySquares)));
            // Pair 7, the top 32-bit lane, moves to element 0 for the next step or for the last 8
            // columns.
            carrySum = _mm_srli_si128(_mm256_extracti128_si256(pairSum, 1), 12);
            carrySquares = _mm_srli_si128(_mm256_extracti128_si256(squares, 1), 12);
            const __m256i v = varianceOf(s, q);
            // Variances are at most 16256, so the signed pack does not clip them. Packing the
            // separate halves keeps the eight entries in order.
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(entry + x / 2),
                _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
        }
        // With a pitch that is a multiple of 8, either nothing or exactly 8 columns remain, so one
        // step is enough and no carry has to be kept after it.
        if (x < pitch) { // the last 8 columns
            const __m128i zero = _mm_setzero_si128();
            __m128i sum = zero, squares = zero;
            for (int r = 0; r < 4; ++r) {
                const __m128i v = _mm_cvtepu8_epi16(load8(a + x + p * r));
                sum = _mm_add_epi16(sum, v);
                squares = _mm_add_epi32(squares, _mm_madd_epi16(v, v));
            }
            const __m128i pairSum = _mm_madd_epi16(sum, _mm_set1_epi16(1));
            // A single 128-bit register needs no crossing between halves: the byte shift moves the
            // pairs up one lane and the carry fills lane 0.
            const __m128i s =
                _mm_add_epi32(pairSum, _mm_or_si128(_mm_slli_si128(pairSum, 4), carrySum));
            const __m128i q =
                _mm_add_epi32(squares, _mm_or_si128(_mm_slli_si128(squares, 4), carrySquares));
            const __m128i v =
                _mm_srli_epi32(_mm_sub_epi32(_mm_slli_epi32(q, 4), _mm_madd_epi16(s, s)), 8);
            // Writes the last four entries of the table row and nothing beyond them.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(entry + x / 2), _mm_packs_epi32(v, v));
        }
    }
}

} // namespace

// Must run after the installers of the lower levels, or their versions would replace these.
void installVyrKernelsAvx2(VyrKernels& kernels)
{
    kernels.lumaPlane = lumaPlaneAvx2;
    kernels.blockSad = blockSadAvx2;
    kernels.blockVariance = blockVarianceAvx2;
    kernels.temporalBlendRow = temporalBlendRowAvx2;
    kernels.spatialBlendRow = spatialBlendRowAvx2;
}
