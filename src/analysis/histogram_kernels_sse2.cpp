#include "analysis/histogram_kernels.h"

#include <emmintrin.h>

namespace {

// Counts are at most 65535, so the differences are small signed values: the
// magnitude is (d ^ s) - s with s the sign mask. Lane sums stay below 2^31
// for chunks of up to 2^15 groups and are widened after each chunk.
int64_t histogramDifferenceSse2(const uint32_t* a, const uint32_t* b, int32_t count)
{
    int64_t sum = 0;
    int32_t i = 0;
    const int32_t groups = count / 4;
    for (int32_t chunkStart = 0; chunkStart < groups;) {
        const int32_t chunkEnd = groups - chunkStart > 32768 ? chunkStart + 32768 : groups;
        __m128i lanes = _mm_setzero_si128();
        for (int32_t g = chunkStart; g < chunkEnd; ++g) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * g));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * g));
            const __m128i d = _mm_sub_epi32(x, y);
            const __m128i sign = _mm_srai_epi32(d, 31);
            lanes = _mm_add_epi32(lanes, _mm_sub_epi32(_mm_xor_si128(d, sign), sign));
        }
        alignas(16) uint32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
        sum += static_cast<int64_t>(parts[0]) + parts[1] + parts[2] + parts[3];
        chunkStart = chunkEnd;
    }
    for (i = 4 * groups; i < count; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

} // namespace

void installHistogramKernelsSse2(HistogramKernels& kernels)
{
    kernels.histogramDifference = histogramDifferenceSse2;
}
