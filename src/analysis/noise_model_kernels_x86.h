#pragma once
// The block medians of the noise model for x86 vector units, shared by the
// SSE2 and the AVX2 translation units: each includes this once, compiled with
// its own flags, with a Lanes type for one row of a block (sixteen 16-bit
// samples in one or two registers; everything here has internal linkage):
//   Lanes::load(p), add, subtract, magnitude (|v| above -32768), max,
//   shifted<n>(r) (samples x + n, 0 past the block), padded(r, m) (the last
//   m lanes -1), above(r, bound) (per-lane counts of values > bound, added
//   to a counter), total(counter) and largest(r) (the greatest lane).
#include "analysis/noise_model_kernels.h"

#include <cstddef>

namespace noisemodel {
namespace {

constexpr int kBlock = kNoiseBlockSize;

// The k-th smallest (from 0) of the non-negative lanes of `count` rows; the
// padding lanes are -1 and count as none. Bit by bit from the top: r stays
// such that at most k values lie below r.
template <class Lanes> uint32_t select(const Lanes* rows, int count, int padding, int k)
{
    Lanes most = rows[0];
    for (int i = 1; i < count; ++i)
        most = max(most, rows[i]);
    const int top = largest(most);
    int bit = 1;
    while (bit <= top)
        bit <<= 1;
    const int values = kBlock * count - padding;
    int r = 0;
    for (bit >>= 1; bit > 0; bit >>= 1) {
        const int16_t bound = static_cast<int16_t>(r + bit - 1);
        typename Lanes::Counter counter{};
        for (int i = 0; i < count; ++i)
            above(counter, rows[i], bound);
        if (values - total(counter) <= k)
            r += bit;
    }
    return static_cast<uint32_t>(r);
}

template <class Lanes>
void blockMediansRow(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* fine,
                     uint32_t* coarse)
{
    for (int32_t b = 0; b < blocks; ++b) {
        const uint16_t* p = plane + kBlock * b;
        Lanes steps[kBlock], pairs[kBlock];
        for (int y = 0; y < kBlock; ++y) {
            const Lanes row = Lanes::load(p + static_cast<ptrdiff_t>(stride) * y);
            const Lanes next = shifted<1>(row);
            steps[y] = subtract(row, next);
            pairs[y] = add(row, next);
        }
        // The last lane of a row of fine differences is past the block.
        Lanes magnitudes[kBlock - 1];
        for (int y = 0; y < kBlock - 1; ++y)
            magnitudes[y] = padded(magnitude(subtract(steps[y], steps[y + 1])), 1);
        fine[b] = select(magnitudes, kBlock - 1, kBlock - 1, (kBlock - 1) * (kBlock - 1) / 2);

        // Boxes of 2x2, then their steps two apart; the last three lanes
        // are past the block.
        Lanes boxSteps[kBlock - 1];
        for (int y = 0; y < kBlock - 1; ++y) {
            const Lanes box = add(pairs[y], pairs[y + 1]);
            boxSteps[y] = subtract(box, shifted<2>(box));
        }
        for (int y = 0; y < kBlock - 3; ++y)
            magnitudes[y] = padded(magnitude(subtract(boxSteps[y], boxSteps[y + 2])), 3);
        coarse[b] =
            select(magnitudes, kBlock - 3, 3 * (kBlock - 3), (kBlock - 3) * (kBlock - 3) / 2);
    }
}

template <class Lanes>
void blockSumsRow(const uint16_t* plane, int32_t stride, int32_t blocks, uint32_t* sums)
{
    for (int32_t b = 0; b < blocks; ++b) {
        typename Lanes::Sum sum{};
        for (int y = 0; y < kBlock; ++y)
            accumulate(sum, Lanes::load(plane + static_cast<ptrdiff_t>(stride) * y + kBlock * b));
        sums[b] = static_cast<uint32_t>(total(sum));
    }
}

} // namespace
} // namespace noisemodel
