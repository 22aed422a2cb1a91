#pragma once
// The bilateral row kernels for x86 vector units, one body each over the
// 32-bit lanes of cpu/lanes.h (Lanes::Int32, one pixel a lane), built by the
// SSE2, SSE4.1 and AVX2 translation units (each includes this once after its
// lanes header, compiled with its own flags; everything here has internal
// linkage). The table look-ups are scalar where the level has no gather; the
// weighted sums and the division are vector arithmetic; the pixels that do
// not fill a step go through the scalar twin.
//
// The division: every pass forms a = A + floor(W/2) with A <= 255 W (an
// average of values up to 255), so 0 <= a <= 256 W, and W < 7 * 65536 + 1 <
// 2^24. In single precision w = W is exact and a is rounded with relative
// error <= 2^-24, the quotient with another 2^-24: the result lies within
// 256 * (2^-24 + 2^-24 + 2^-48) < 2^-14 of a/W, so its truncation t is q - 1,
// q or q + 1 for q = floor(a/W). The remainder a - t W, exact in 32-bit
// integers, then tells which: below 0 means t = q + 1, W or more means
// t = q - 1. One correction step gives exactly the integer division's result.
#include "algorithms/bilateral/bilateral_kernels.h"

#include <cstdint>

namespace bilateral {
namespace {

// floor(a / w) per lane, 0 <= a <= 256 w, 1 <= w < 2^24 (see above).
template <class Int32> inline Int32 divided(const Int32& a, const Int32& w)
{
    const Int32 q = quotients(a, w);
    const Int32 r = subtract(a, lowProduct(q, w));
    // The comparisons give -1 where true: r < 0, one too many; r >= w, one
    // too few.
    return subtract(add(q, greater(Int32::zero(), r)), greater(r, subtract(w, Int32::splat(1))));
}

// Channel c (0 blue, 1 green, 2 red) of each pixel.
template <int c, class Int32> inline Int32 channel(const Int32& pixels)
{
    if constexpr (c == 0)
        return bitAnd(pixels, Int32::splat(0xFF));
    else
        return bitAnd(shiftRight<8 * c>(pixels), Int32::splat(0xFF));
}

// The weighted sums of the three channels and their weights, from the
// centre's (weight 65536) on.
template <class Int32> struct Sums {
    explicit Sums(const Int32& centre)
    {
        const Int32 one = Int32::splat(65536);
        weight[0] = weight[1] = weight[2] = one;
        sum[0] = shiftLeft<16>(channel<0>(centre));
        sum[1] = shiftLeft<16>(channel<1>(centre));
        sum[2] = shiftLeft<16>(channel<2>(centre));
    }
    // One neighbour: its weights and values per channel, the weights added
    // first.
    void include(const Int32 (&w)[3], const Int32 (&value)[3])
    {
        addWeights(w);
#pragma GCC unroll 4
        for (int c = 0; c < 3; ++c)
            sum[c] = add(sum[c], lowProduct(w[c], value[c]));
    }
    // The same with the values taken from the neighbour's pixels one channel
    // at a time (fewer registers held).
    void include(const Int32 (&w)[3], const Int32& pixels)
    {
        addWeights(w);
        sum[0] = add(sum[0], lowProduct(w[0], channel<0>(pixels)));
        sum[1] = add(sum[1], lowProduct(w[1], channel<1>(pixels)));
        sum[2] = add(sum[2], lowProduct(w[2], channel<2>(pixels)));
    }
    void addWeights(const Int32 (&w)[3])
    {
#pragma GCC unroll 4
        for (int c = 0; c < 3; ++c)
            weight[c] = add(weight[c], w[c]);
    }
    // Each channel's sum over its weight, rounded as floor((a + floor(w/2)) /
    // w), packed back into pixels.
    Int32 pixels() const
    {
        Int32 q[3];
#pragma GCC unroll 4
        for (int c = 0; c < 3; ++c)
            q[c] = divided(add(sum[c], shiftRight<1>(weight[c])), weight[c]);
        return bitOr(q[0], bitOr(shiftLeft<8>(q[1]), shiftLeft<16>(q[2])));
    }
    Int32 weight[3], sum[3];
};

template <class Lanes>
void filterRow(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
               int32_t radius, const int32_t* tables, int32_t width)
{
    using Int32 = typename Lanes::Int32;
    constexpr int32_t n = Int32::kCount;
    const int32_t count = 2 * radius;
    int32_t x = 0;
    for (; x + n <= width; x += n) {
        const Int32 c = Int32::load(centre + x);
        const Int32 cv[3] = {channel<0>(c), channel<1>(c), channel<2>(c)};
        Sums<Int32> sums(c);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t* table = tables + kTableSize * (i / 2) + kTableCentre;
            const Int32 v = Int32::load(neighbours[i] + x);
            const Int32 nv[3] = {channel<0>(v), channel<1>(v), channel<2>(v)};
            const Int32 t[3] = {lookUp(table, subtract(nv[0], cv[0])),
                                lookUp(table, subtract(nv[1], cv[1])),
                                lookUp(table, subtract(nv[2], cv[2]))};
            sums.include(t, nv);
        }
        store(destination + 4 * x, sums.pixels());
    }
    if (x < width) {
        const uint32_t* shifted[2 * kMaxRadius];
        for (int32_t i = 0; i < count; ++i)
            shifted[i] = neighbours[i] + x;
        filterRowScalar(destination + 4 * x, centre + x, shifted, radius, tables, width - x);
    }
}

template <class Lanes>
void pairWeights(int32_t* weights, ptrdiff_t planeStride, const uint32_t* a, const uint32_t* b,
                 const int32_t* table, int32_t count)
{
    using Int32 = typename Lanes::Int32;
    constexpr int32_t n = Int32::kCount;
    int32_t x = 0;
    for (; x + n <= count; x += n) {
        const Int32 av = Int32::load(a + x), bv = Int32::load(b + x);
        const Int32 index[3] = {subtract(channel<0>(bv), channel<0>(av)),
                                subtract(channel<1>(bv), channel<1>(av)),
                                subtract(channel<2>(bv), channel<2>(av))};
#pragma GCC unroll 4
        for (int c = 0; c < 3; ++c)
            lookUpInto(weights + c * planeStride + x, table, index[c]);
    }
    if (x < count)
        pairWeightsScalar(weights + x, planeStride, a + x, b + x, table, count - x);
}

template <class Lanes>
void average(uint8_t* destination, const uint32_t* centre, const uint32_t* const* neighbours,
             const int32_t* const* weights, ptrdiff_t planeStride, int32_t count, int32_t width)
{
    using Int32 = typename Lanes::Int32;
    constexpr int32_t n = Int32::kCount;
    int32_t x = 0;
    for (; x + n <= width; x += n) {
        Sums<Int32> sums(Int32::load(centre + x));
        for (int32_t i = 0; i < count; ++i) {
            const Int32 v = Int32::load(neighbours[i] + x);
            const int32_t* w = weights[i] + x;
            const Int32 t[3] = {Int32::load(w), Int32::load(w + planeStride),
                                Int32::load(w + 2 * planeStride)};
            sums.include(t, v);
        }
        store(destination + 4 * x, sums.pixels());
    }
    if (x < width) {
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

template <class Lanes> void divide(int32_t* q, const int32_t* a, const int32_t* w, int32_t count)
{
    using Int32 = typename Lanes::Int32;
    constexpr int32_t n = Int32::kCount;
    int32_t i = 0;
    for (; i + n <= count; i += n)
        store(q + i, divided(Int32::load(a + i), Int32::load(w + i)));
    if (i < count)
        divideScalar(q + i, a + i, w + i, count - i);
}

template <class Lanes> void installKernels(Kernels& kernels)
{
    kernels.filterRow = filterRow<Lanes>;
    kernels.pairWeights = pairWeights<Lanes>;
    kernels.average = average<Lanes>;
    kernels.divide = divide<Lanes>;
}

} // namespace
} // namespace bilateral
