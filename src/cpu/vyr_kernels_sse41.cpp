/*
 * Provides SSE4.1 versions of the temporal and the spatial row blend. The temporal blend takes
 * four blocks of two by two pixels at a time while they fit and finishes the row block by block.
 * Instead of branching, it calculates the blend for each block and then picks the blend or the
 * source by mask. Whether luma is handled is a template parameter, chosen once per row from the
 * output luma pointer. The spatial blend goes one block at a time, with weights looked up by
 * variance. Both work in doubles and truncate.
 */
#include "cpu/vyr_kernels_x86.h"

#include <smmintrin.h>

// The AVX2 design with 128-bit registers, for processors (and the 32-bit
// build) without AVX2: four blocks of a row at once, branch-free copies, and
// the luma carried in each pixel's fourth lane.
namespace {

// One pixel's four lanes blended: trunc(source*wc + reference*wp) per lane.
inline __m128i blendLanes(__m128i source, __m128i reference, __m128d wc, __m128d wp)
{
    // The conversion reads the two lowest 32-bit lanes, so the shift by 8 bytes brings down lanes
    // 2 and 3 for the second half.
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(source), wc),
                                   _mm_mul_pd(_mm_cvtepi32_pd(reference), wp));
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(source, 8)), wc),
                                    _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(reference, 8)), wp));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

// The pixel index is a template parameter because the byte shift needs a compile-time constant.
template <int i>
inline __m128i blendPixel(__m128i sources, __m128i references, const double* wc, const double* wp)
{
    return blendLanes(_mm_cvtepu8_epi32(_mm_srli_si128(sources, 4 * i)),
                      _mm_cvtepu8_epi32(_mm_srli_si128(references, 4 * i)), _mm_loaddup_pd(wc),
                      _mm_loaddup_pd(wp));
}

// Four neighbouring pixels, the first two with wc[0], wp[0], the others with
// wc[1], wp[1]; saturated to bytes.
inline __m128i blendFour(__m128i sources, __m128i references, const double* wc, const double* wp)
{
    // A block is two pixels wide, so pixels 0 and 1 share one weight pair and pixels 2 and 3 the
    // next. All four lanes are blended, which is how luma in the fourth lane gets the same weights
    // as the colour.
    const __m128i first = _mm_packs_epi32(blendPixel<0>(sources, references, wc, wp),
                                          blendPixel<1>(sources, references, wc, wp));
    const __m128i second = _mm_packs_epi32(blendPixel<2>(sources, references, wc + 1, wp + 1),
                                           blendPixel<3>(sources, references, wc + 1, wp + 1));
    return _mm_packus_epi16(first, second);
}

// Weights of blocks: wc = (1 + r)*0.5, wp = (1 - r)*0.5 with r = sad*reciprocal
// (with the luma) or sad/threshold.
template <bool withLuma>
inline void blockWeights(__m128i sads, __m128d thresholdOrReciprocal, double* wc, double* wp)
{
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5);
    const __m128d sadDoubles[2] = {_mm_cvtepi32_pd(sads), _mm_cvtepi32_pd(_mm_srli_si128(sads, 8))};
    for (int i = 0; i < 2; ++i) {
        const __m128d r = withLuma ? _mm_mul_pd(sadDoubles[i], thresholdOrReciprocal)
                                   : _mm_div_pd(sadDoubles[i], thresholdOrReciprocal);
        // These stores need 16-byte alignment, which the caller's arrays provide. Each one writes
        // the weights of two blocks.
        _mm_store_pd(wc + 2 * i, _mm_mul_pd(_mm_add_pd(one, r), half));
        _mm_store_pd(wp + 2 * i, _mm_mul_pd(_mm_sub_pd(one, r), half));
    }
}

// Four blocks: their weights and copy mask; pixel addresses pixel k-1.
template <bool withLuma>
inline void blendFourBlocks(const TemporalBlendRow& row, ptrdiff_t pixel, const uint16_t* sad,
                            __m128i belowThreshold, __m128d thresholdOrReciprocal)
{
    const __m128i sads = _mm_cvtepu16_epi32(load8(reinterpret_cast<const uint8_t*>(sad)));
    // SSE compares signed integers for greater-than, so sad >= threshold is tested as sad >
    // threshold - 1. With threshold 100, a sad of 100 gives a full mask and 99 gives zero.
    const __m128i copy = _mm_cmpgt_epi32(sads, belowThreshold);
    alignas(16) double wc[4], wp[4];
    blockWeights<withLuma>(sads, thresholdOrReciprocal, wc, wp);
    blendFourBlockRows<withLuma, blendFour>(row, pixel, copy, wc, wp);
}

// One block, for the end of a row.
template <bool withLuma> inline void blendBlock(const TemporalBlendRow& row, int32_t k)
{
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const uint32_t blockSad = row.sad[k / 2];
    const bool copy = blockSad >= row.threshold;
    // Calculated even for a block that will be copied; r may then be above 1 and the blend
    // meaningless, but the mask below discards it. The choice between reciprocal and division is
    // the same as in blockWeights, so a block gets the same weights in either loop.
    const double r =
        withLuma ? blockSad * row.reciprocal : static_cast<double>(blockSad) / row.threshold;
    const __m128d wc = _mm_set1_pd((1.0 + r) * 0.5);
    const __m128d wp = _mm_set1_pd((1.0 - r) * 0.5);
    const __m128i keep = _mm_set1_epi32(copy ? -1 : 0);
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k - 1);
    for (int dy = 0; dy < 2; ++dy) {
        const __m128i s = load8(row.source + row.sourcePitch * dy + at);
        __m128i sIn = s, pIn = load8(row.reference + row.referencePitch * dy + at);
        const ptrdiff_t l = row.lumaPitch * dy + (k - 1);
        // With the luma in the fourth bytes, one blend covers colour and luma. s itself stays
        // unchanged for the copy below.
        if (withLuma) {
            sIn = withFourthBytes(s, _mm_cvtsi32_si128(static_cast<int>(load2(row.sourceLuma + l))),
                                  colourMask);
            pIn = withFourthBytes(
                pIn, _mm_cvtsi32_si128(static_cast<int>(load2(row.referenceLuma + l))), colourMask);
        }
        const __m128i words =
            _mm_packs_epi32(blendLanes(_mm_cvtepu8_epi32(sIn), _mm_cvtepu8_epi32(pIn), wc, wp),
                            blendLanes(_mm_cvtepu8_epi32(_mm_srli_si128(sIn, 4)),
                                       _mm_cvtepu8_epi32(_mm_srli_si128(pIn, 4)), wc, wp));
        const __m128i blended = _mm_packus_epi16(words, words);
        // Blended pixels get a zero fourth byte, while copied ones keep the source's own, since
        // the copy takes s and not sIn.
        store8(row.output + row.outputPitch * dy + at,
               _mm_blendv_epi8(_mm_and_si128(blended, colourMask), s, keep));
        if (withLuma) {
            // Gathers bytes 3 and 7, the fourth bytes of the two pixels, into the lowest 16 bits.
            // For a copied block they come from sIn and are the source luma.
            const __m128i fourthBytes =
                _mm_setr_epi8(3, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
            const uint16_t bytes = static_cast<uint16_t>(_mm_extract_epi16(
                _mm_shuffle_epi8(_mm_blendv_epi8(blended, sIn, keep), fourthBytes), 0));
            __builtin_memcpy(row.outputLuma + l, &bytes, 2);
        }
    }
}

template <bool withLuma> void temporalBlendRowOf(const TemporalBlendRow& row)
{
    const TemporalBlendRow local = row; // no reloads after the stores
    // A threshold of 0 gives -1 here, so every block passes the greater-than test and is copied,
    // whatever its weights came to.
    const __m128i belowThreshold = _mm_set1_epi32(static_cast<int32_t>(local.threshold) - 1);
    const __m128d thresholdOrReciprocal =
        _mm_set1_pd(withLuma ? local.reciprocal : static_cast<double>(local.threshold));
    int32_t k = 2;
    // Four blocks cover pixels k-1 to k+6, and the bound is the one-block condition for the last
    // of them, at k+6. Width 16 takes k = 2 here and leaves k = 10, 12 and 14 to the loop below.
    for (; k + 7 < local.width; k += 8)
        blendFourBlocks<withLuma>(local, k - 1, local.sad + k / 2, belowThreshold,
                                  thresholdOrReciprocal);
    for (; k + 1 < local.width; k += 2)
        blendBlock<withLuma>(local, k);
}

// A null output luma pointer selects the version that reads and writes no luma.
void temporalBlendRowSse41(const TemporalBlendRow& row)
{
    if (row.outputLuma)
        temporalBlendRowOf<true>(row);
    else
        temporalBlendRowOf<false>(row);
}

// Four 16-bit sums of one pixel as two pairs of doubles.
inline void pixelSums(__m128i words, __m128d& low, __m128d& high)
{
    // Reads only the low four words; callers shift the second pixel down first.
    const __m128i dwords = _mm_cvtepu16_epi32(words);
    low = _mm_cvtepi32_pd(dwords);
    high = _mm_cvtepi32_pd(_mm_srli_si128(dwords, 8));
}

// (corners*wk + edges*we) + centre*wc of one pixel, truncated to 32-bit lanes.
inline __m128i smoothPixel(__m128i corners, __m128i edges, __m128i centre, __m128d wk, __m128d we,
                           __m128d wc)
{
    __m128d c0, c1, e0, e1, m0, m1;
    pixelSums(corners, c0, c1);
    pixelSums(edges, e0, e1);
    pixelSums(centre, m0, m1);
    // Corners and edges are added before the centre, as in the SSE2 smooth. Another order could
    // round differently and change a truncated byte.
    const __m128d low =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, wk), _mm_mul_pd(e0, we)), _mm_mul_pd(m0, wc));
    const __m128d high =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(c1, wk), _mm_mul_pd(e1, we)), _mm_mul_pd(m1, wc));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}

// Reads rows from one above to two below the input pointer, and needs an output separate from the
// input, since neighbouring blocks share input columns. Column 0 and the columns after the last
// block aren't written.
void spatialBlendRowSse41(const SpatialBlendRow& rowIn)
{
    const SpatialBlendRow row = rowIn; // no reloads after the stores
    const ptrdiff_t pitch = row.inputPitch;
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        const SpatialWeights& w = row.weights[row.variance[k / 2]];
        const __m128d wk = _mm_set1_pd(w.corner), we = _mm_set1_pd(w.edge),
                      wc = _mm_set1_pd(w.centre);
        // Columns k-2 ... k+1 of rows j-2 ... j+1: the sums of the left and
        // right neighbours of the pixels k-1, k and the pixels themselves.
        const uint8_t* p = row.input + 4 * static_cast<ptrdiff_t>(k - 2);
        __m128i sides[4], middle[4];
        for (int i = 0; i < 4; ++i) {
            // Index 0 is the row above the block, 1 and 2 are its own rows and 3 is the row below.
            const __m128i v = load16(p + pitch * (i - 1));
            sides[i] = _mm_add_epi16(_mm_cvtepu8_epi16(v), _mm_unpackhi_epi8(v, zero));
            middle[i] = _mm_cvtepu8_epi16(_mm_srli_si128(v, 4));
        }
        uint8_t* out = row.output + 4 * static_cast<ptrdiff_t>(k - 1);
        for (int dy = 0; dy < 2; ++dy) {
            // Output row dy is centred on index dy + 1, so dy and dy + 2 are the rows above and
            // below it. For dy = 1, the corners come from indexes 1 and 3 and the centre from
            // index 2. Four bytes add up to at most 1020, which fits a 16-bit lane.
            const __m128i corners = _mm_add_epi16(sides[dy], sides[dy + 2]);
            const __m128i edges =
                _mm_add_epi16(_mm_add_epi16(middle[dy], middle[dy + 2]), sides[dy + 1]);
            const __m128i first = smoothPixel(corners, edges, middle[dy + 1], wk, we, wc);
            // The upper 8 bytes of each sum belong to pixel k.
            const __m128i second = smoothPixel(_mm_srli_si128(corners, 8), _mm_srli_si128(edges, 8),
                                               _mm_srli_si128(middle[dy + 1], 8), wk, we, wc);
            const __m128i words = _mm_packs_epi32(first, second);
            store8(out + row.outputPitch * dy,
                   _mm_and_si128(_mm_packus_epi16(words, words), colourMask));
        }
    }
}

} // namespace

// Replaces two entries and leaves the others as they were. If installVyrKernelsSse2 runs on the
// same table, it must run first, or it would overwrite both.
void installVyrKernelsSse41(VyrKernels& kernels)
{
    kernels.temporalBlendRow = temporalBlendRowSse41;
    kernels.spatialBlendRow = spatialBlendRowSse41;
}
