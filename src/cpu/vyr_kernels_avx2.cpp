#include "cpu/vyr_kernels.h"

#include <immintrin.h>

namespace {

// Luma of 8 pixels as 32-bit lanes; exact in 16-bit halves (see the SSE2 twin).
inline __m256i luma8(__m256i pixels)
{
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
        if (width >= 32) {
            for (int32_t x = 0;; x += 32) {
                if (x > width - 32)
                    x = width - 32;
                const __m256i l0 = luma8(load(p + 4 * x));
                const __m256i l1 = luma8(load(p + 4 * x + 32));
                const __m256i l2 = luma8(load(p + 4 * x + 64));
                const __m256i l3 = luma8(load(p + 4 * x + 96));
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

inline __m128i load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i load8(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void store8(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline uint32_t load2(const uint8_t* p)
{
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}

// The four bytes of a pixel as doubles.
inline __m256d pixelDoubles(__m128i bytes)
{
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
}

// Back to bytes: truncation of two pixels' lanes, saturated into 8 bytes.
inline __m128i truncatedBytes(__m256d first, __m256d second)
{
    const __m128i words = _mm_packs_epi32(_mm256_cvttpd_epi32(first), _mm256_cvttpd_epi32(second));
    return _mm_packus_epi16(words, words);
}

// Each block blends two pixels of each row. When the luma follows, each
// pixel's fourth lane carries its luma through the same arithmetic, so the
// blended luma comes out as the fourth byte. The copy of a block at or above
// the threshold is selected after the blend instead of branched to.
void temporalBlendRowAvx2(const TemporalBlendRow& row)
{
    const uint8_t* const source = row.source;
    const uint8_t* const reference = row.reference;
    uint8_t* const output = row.output;
    const ptrdiff_t sourcePitch = row.sourcePitch, referencePitch = row.referencePitch,
                    outputPitch = row.outputPitch, lumaPitch = row.lumaPitch;
    const uint8_t* const sourceLuma = row.sourceLuma;
    const uint8_t* const referenceLuma = row.referenceLuma;
    uint8_t* const outputLuma = row.outputLuma;
    const uint16_t* const sad = row.sad;
    const int32_t width = row.width;
    const uint32_t threshold = row.threshold;
    const double reciprocal = row.reciprocal;
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    // Bytes 3 and 7 (the fourth lanes) to the bottom.
    const __m128i fourthBytes =
        _mm_setr_epi8(3, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int32_t k = 2; k + 1 < width; k += 2) {
        const uint32_t blockSad = sad[k / 2];
        const bool copy = blockSad >= threshold;
        const double r =
            outputLuma ? blockSad * reciprocal : static_cast<double>(blockSad) / threshold;
        const __m256d wc = _mm256_set1_pd((1.0 + r) * 0.5);
        const __m256d wp = _mm256_set1_pd((1.0 - r) * 0.5);
        const __m128i keep = _mm_set1_epi32(copy ? -1 : 0);
        const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k - 1);
        for (int dy = 0; dy < 2; ++dy) {
            const __m128i s = load8(source + sourcePitch * dy + at);
            __m128i sIn = s, pIn = load8(reference + referencePitch * dy + at);
            const ptrdiff_t l = lumaPitch * dy + (k - 1);
            if (outputLuma) {
                const __m128i sl = _mm_cvtsi32_si128(static_cast<int>(load2(sourceLuma + l)));
                const __m128i pl = _mm_cvtsi32_si128(static_cast<int>(load2(referenceLuma + l)));
                // Luma bytes into bytes 3 and 7.
                sIn = _mm_or_si128(_mm_and_si128(s, colourMask),
                                   _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, sl)));
                pIn = _mm_or_si128(_mm_and_si128(pIn, colourMask),
                                   _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(zero, pl)));
            }
            const __m256d v0 = _mm256_add_pd(_mm256_mul_pd(pixelDoubles(sIn), wc),
                                             _mm256_mul_pd(pixelDoubles(pIn), wp));
            const __m256d v1 =
                _mm256_add_pd(_mm256_mul_pd(pixelDoubles(_mm_srli_si128(sIn, 4)), wc),
                              _mm256_mul_pd(pixelDoubles(_mm_srli_si128(pIn, 4)), wp));
            const __m128i blended = truncatedBytes(v0, v1);
            store8(output + outputPitch * dy + at,
                   _mm_blendv_epi8(_mm_and_si128(blended, colourMask), s, keep));
            if (outputLuma) {
                const __m128i withLuma = _mm_blendv_epi8(blended, sIn, keep);
                const int pair = _mm_extract_epi16(_mm_shuffle_epi8(withLuma, fourthBytes), 0);
                const uint16_t bytes = static_cast<uint16_t>(pair);
                __builtin_memcpy(outputLuma + l, &bytes, 2);
            }
        }
    }
}

// Sums of a pixel pair as 16-bit lanes into doubles, one pixel per register.
inline void wordDoubles(__m128i words, __m256d& first, __m256d& second)
{
    first = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(words));
    second = _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_srli_si128(words, 8)));
}

inline __m256d smooth1(__m256d corners, __m256d edges, __m256d centre, __m256d wk, __m256d we,
                       __m256d wc)
{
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
    return truncatedBytes(smooth1(c0, e0, m0, wk, we, wc), smooth1(c1, e1, m1, wk, we, wc));
}

void spatialBlendRowAvx2(const SpatialBlendRow& row)
{
    const ptrdiff_t pitch = row.inputPitch, outputPitch = row.outputPitch;
    const uint8_t* const input = row.input;
    uint8_t* const output = row.output;
    const uint16_t* const variance = row.variance;
    const SpatialWeights* const weights = row.weights;
    const int32_t width = row.width;
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    for (int32_t k = 2; k + 1 < width; k += 2) {
        const SpatialWeights& w = weights[variance[k / 2]];
        const __m256d wk = _mm256_set1_pd(w.corner), we = _mm256_set1_pd(w.edge),
                      wc = _mm256_set1_pd(w.centre);
        const uint8_t* p = input + 4 * static_cast<ptrdiff_t>(k - 2);
        // Columns k-2 ... k+1 of rows j-2 ... j+1 as left, middle and right pairs.
        const __m128i above = load16(p - pitch), first = load16(p), second = load16(p + pitch),
                      below = load16(p + 2 * pitch);
        const __m128i firstMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(first, 4));
        const __m128i secondMiddle = _mm_cvtepu8_epi16(_mm_srli_si128(second, 4));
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
        const __m128i top =
            smooth(_mm_add_epi16(aboveSides, secondSides),
                   _mm_add_epi16(_mm_add_epi16(aboveMiddle, secondMiddle), firstSides), firstMiddle,
                   wk, we, wc);
        const __m128i bottom =
            smooth(_mm_add_epi16(firstSides, belowSides),
                   _mm_add_epi16(_mm_add_epi16(firstMiddle, belowMiddle), secondSides),
                   secondMiddle, wk, we, wc);
        store8(out, _mm_and_si128(top, colourMask));
        store8(out + outputPitch, _mm_and_si128(bottom, colourMask));
    }
}

} // namespace

void installVyrKernelsAvx2(VyrKernels& kernels)
{
    kernels.lumaPlane = lumaPlaneAvx2;
    kernels.temporalBlendRow = temporalBlendRowAvx2;
    kernels.spatialBlendRow = spatialBlendRowAvx2;
}
