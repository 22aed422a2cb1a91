#include "analysis/noise_model_kernels.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

constexpr int kBlock = kNoiseBlockSize;

// A row of a block in two halves: samples 0 .. 7 and 8 .. 15.
struct Row {
    __m128i low, high;
};

Row loadRow(const uint16_t* p)
{
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
}

// Samples x + n of the row (n = 1 or 2); those past the block are 0.
template <int n> Row shifted(const Row& r)
{
    return {_mm_or_si128(_mm_srli_si128(r.low, 2 * n), _mm_slli_si128(r.high, 16 - 2 * n)),
            _mm_srli_si128(r.high, 2 * n)};
}

Row add(const Row& a, const Row& b)
{
    return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)};
}

Row subtract(const Row& a, const Row& b)
{
    return {_mm_sub_epi16(a.low, b.low), _mm_sub_epi16(a.high, b.high)};
}

// |v| of differences above -32768.
__m128i magnitude(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// The k-th smallest (from 0) of the non-negative lanes of `count` vectors;
// `padding` lanes are -1 and count as none. Bit by bit from the top: r stays
// such that fewer than k+1 values lie below r.
uint32_t select(const __m128i* v, int count, int padding, int k)
{
    __m128i most = v[0];
    for (int i = 1; i < count; ++i)
        most = _mm_max_epi16(most, v[i]);
    most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 2));
    const int largest = _mm_cvtsi128_si32(most) & 0xFFFF;
    int bit = 1;
    while (bit <= largest)
        bit <<= 1;
    const __m128i ones = _mm_set1_epi16(1);
    const int slots = 8 * count;
    int r = 0;
    for (bit >>= 1; bit > 0; bit >>= 1) {
        const __m128i bound = _mm_set1_epi16(static_cast<int16_t>(r + bit - 1));
        __m128i above = _mm_setzero_si128();
        for (int i = 0; i < count; ++i)
            above = _mm_sub_epi16(above, _mm_cmpgt_epi16(v[i], bound));
        __m128i sum = _mm_madd_epi16(above, ones);
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
        const int below = slots - padding - _mm_cvtsi128_si32(sum);
        if (below <= k)
            r += bit;
    }
    return static_cast<uint32_t>(r);
}

void blockMediansRowSse2(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* fine,
                         uint32_t* coarse)
{
    // Lanes past the positions of a row: the last of the fine difference,
    // the last three of the coarse one.
    const __m128i fineEnd = _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
    const __m128i coarseEnd = _mm_set_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    for (int32_t b = 0; b < blocks; ++b) {
        const uint16_t* p = plane + kBlock * b;
        Row steps[kBlock], pairs[kBlock];
        for (int y = 0; y < kBlock; ++y) {
            const Row row = loadRow(p + static_cast<ptrdiff_t>(stride) * y);
            const Row next = shifted<1>(row);
            steps[y] = subtract(row, next);
            pairs[y] = add(row, next);
        }
        __m128i magnitudes[2 * (kBlock - 1)];
        for (int y = 0; y < kBlock - 1; ++y) {
            const Row d = subtract(steps[y], steps[y + 1]);
            magnitudes[2 * y] = magnitude(d.low);
            magnitudes[2 * y + 1] = _mm_or_si128(magnitude(d.high), fineEnd);
        }
        fine[b] = select(magnitudes, 2 * (kBlock - 1), kBlock - 1, (kBlock - 1) * (kBlock - 1) / 2);

        // Boxes of 2x2, then their steps two apart.
        Row boxSteps[kBlock - 1];
        for (int y = 0; y < kBlock - 1; ++y) {
            const Row box = add(pairs[y], pairs[y + 1]);
            boxSteps[y] = subtract(box, shifted<2>(box));
        }
        for (int y = 0; y < kBlock - 3; ++y) {
            const Row d = subtract(boxSteps[y], boxSteps[y + 2]);
            magnitudes[2 * y] = magnitude(d.low);
            magnitudes[2 * y + 1] = _mm_or_si128(magnitude(d.high), coarseEnd);
        }
        coarse[b] =
            select(magnitudes, 2 * (kBlock - 3), 3 * (kBlock - 3), (kBlock - 3) * (kBlock - 3) / 2);
    }
}

void blockSumsRowSse2(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* sums)
{
    const __m128i ones = _mm_set1_epi16(1);
    for (int32_t b = 0; b < blocks; ++b) {
        __m128i sum = _mm_setzero_si128();
        for (int y = 0; y < kBlock; ++y) {
            const Row row = loadRow(plane + static_cast<ptrdiff_t>(stride) * y + kBlock * b);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_add_epi16(row.low, row.high), ones));
        }
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 8));
        sum = _mm_add_epi32(sum, _mm_srli_si128(sum, 4));
        sums[b] = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
    }
}

} // namespace

void installNoiseModelKernelsSse2(NoiseModelKernels& kernels)
{
    kernels.blockMediansRow = blockMediansRowSse2;
    kernels.blockSumsRow = blockSumsRowSse2;
}
