#include "analysis/noise_model_kernels.h"

#include <immintrin.h>

#include <cstddef>

namespace {

constexpr int kBlock = kNoiseBlockSize;

// Samples x + n of a row of sixteen (n = 1 or 2); those past the block are 0.
template <int n> __m256i shifted(__m256i v)
{
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 2 * n);
}

// The k-th smallest (from 0) of the non-negative lanes of `count` vectors;
// `padding` lanes are -1 and count as none. Bit by bit from the top: r stays
// such that fewer than k+1 values lie below r.
uint32_t select(const __m256i* v, int count, int padding, int k)
{
    __m256i most = v[0];
    for (int i = 1; i < count; ++i)
        most = _mm256_max_epi16(most, v[i]);
    __m128i m = _mm_max_epi16(_mm256_castsi256_si128(most), _mm256_extracti128_si256(most, 1));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 8));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    const int largest = _mm_cvtsi128_si32(m) & 0xFFFF;
    int bit = 1;
    while (bit <= largest)
        bit <<= 1;
    const __m256i ones = _mm256_set1_epi16(1);
    const int slots = 16 * count;
    int r = 0;
    for (bit >>= 1; bit > 0; bit >>= 1) {
        const __m256i bound = _mm256_set1_epi16(static_cast<int16_t>(r + bit - 1));
        __m256i above = _mm256_setzero_si256();
        for (int i = 0; i < count; ++i)
            above = _mm256_sub_epi16(above, _mm256_cmpgt_epi16(v[i], bound));
        const __m256i pairs = _mm256_madd_epi16(above, ones);
        __m128i sum =
            _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
        const int below = slots - padding - _mm_cvtsi128_si32(sum);
        if (below <= k)
            r += bit;
    }
    return static_cast<uint32_t>(r);
}

// One row of the block in one register.
void blockMediansRowAvx2(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* fine,
                         uint32_t* coarse)
{
    const __m256i fineEnd = _mm256_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i coarseEnd = _mm256_set_epi16(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int32_t b = 0; b < blocks; ++b) {
        const uint16_t* p = plane + kBlock * b;
        __m256i steps[kBlock], pairs[kBlock];
        for (int y = 0; y < kBlock; ++y) {
            const __m256i row = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(p + static_cast<ptrdiff_t>(stride) * y));
            const __m256i next = shifted<1>(row);
            steps[y] = _mm256_sub_epi16(row, next);
            pairs[y] = _mm256_add_epi16(row, next);
        }
        __m256i magnitudes[kBlock - 1];
        for (int y = 0; y < kBlock - 1; ++y)
            magnitudes[y] = _mm256_or_si256(
                _mm256_abs_epi16(_mm256_sub_epi16(steps[y], steps[y + 1])), fineEnd);
        fine[b] = select(magnitudes, kBlock - 1, kBlock - 1, (kBlock - 1) * (kBlock - 1) / 2);

        // Boxes of 2x2, then their steps two apart.
        __m256i boxSteps[kBlock - 1];
        for (int y = 0; y < kBlock - 1; ++y) {
            const __m256i box = _mm256_add_epi16(pairs[y], pairs[y + 1]);
            boxSteps[y] = _mm256_sub_epi16(box, shifted<2>(box));
        }
        for (int y = 0; y < kBlock - 3; ++y)
            magnitudes[y] = _mm256_or_si256(
                _mm256_abs_epi16(_mm256_sub_epi16(boxSteps[y], boxSteps[y + 2])), coarseEnd);
        coarse[b] =
            select(magnitudes, kBlock - 3, 3 * (kBlock - 3), (kBlock - 3) * (kBlock - 3) / 2);
    }
}

void blockSumsRowAvx2(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* sums)
{
    const __m256i ones = _mm256_set1_epi16(1);
    for (int32_t b = 0; b < blocks; ++b) {
        __m256i sum = _mm256_setzero_si256();
        for (int y = 0; y < kBlock; y += 2) {
            const uint16_t* p = plane + static_cast<ptrdiff_t>(stride) * y + kBlock * b;
            const __m256i two =
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + stride)));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(two, ones));
        }
        __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
        s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
        sums[b] = static_cast<uint32_t>(_mm_cvtsi128_si32(s));
    }
}

} // namespace

void installNoiseModelKernelsAvx2(NoiseModelKernels& kernels)
{
    kernels.blockMediansRow = blockMediansRowAvx2;
    kernels.blockSumsRow = blockSumsRowAvx2;
}
