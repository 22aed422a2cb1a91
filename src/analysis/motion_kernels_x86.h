#pragma once
// The motion kernels for x86 vector units, one body for the SSE2 and the AVX2
// translation units: each includes this once, compiled with its own flags,
// with a Rows type that holds Rows::kRows rows of one block (eight 16-bit
// lanes each) in one register (everything here has internal linkage).
//   Rows::load(p, stride), Rows::splat(value), Rows::splatPerRow(values)
//   (one value per row), Rows::zero(); add (wrapping), product (low 16 bits),
//   difference (|a - b| of unsigned lanes), shiftRight4 (logical); total(v)
//   (the sum of all lanes, each below 32768); storeBlocks(p, v);
//   Rows::taps(perRow) (four taps of each row's block), tapped(a, b, c, d,
//   taps) ((a t0 + b t1 + c t2 + d t3 + 32) >> 6 of signed lanes, the sums in
//   32 bits), clamped(v) (0 .. 4095); Rows::kHalved and Rows::halve(r0, r1,
//   out) (kHalved rounded 2x2 means of 2 * kHalved samples of two rows);
//   Rows::cellSums(p, stride) (the four 2x2 sums of rows p and p + stride,
//   32-bit lanes of an SSE2 register).
#include "analysis/motion_kernels.h"
#include "analysis/motion_search.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace motion {
namespace {

// The bilinear weights of a phase, as in the scalar kernels.
template <class Rows> struct Weights {
    Rows a, b, c, d, half;
    Weights(int32_t fx, int32_t fy)
        : a(Rows::splat(static_cast<int16_t>((4 - fx) * (4 - fy)))),
          b(Rows::splat(static_cast<int16_t>(fx * (4 - fy)))),
          c(Rows::splat(static_cast<int16_t>((4 - fx) * fy))),
          d(Rows::splat(static_cast<int16_t>(fx * fy))), half(Rows::splat(8))
    {
    }
};

// Every term is below 65536, so the wrapping 16-bit sums are exact.
template <class Rows>
inline Rows interpolated(const uint16_t* p, int32_t stride, const Weights<Rows>& w)
{
    const Rows sum =
        add(add(add(product(Rows::load(p, stride), w.a), product(Rows::load(p + 1, stride), w.b)),
                add(product(Rows::load(p + stride, stride), w.c),
                    product(Rows::load(p + stride + 1, stride), w.d))),
            w.half);
    return shiftRight4(sum);
}

// Eight rows of differences below 4096 summed per lane stay below 32768.
template <class Rows> uint32_t blockSad(const uint16_t* a, const uint16_t* b, int32_t stride)
{
    Rows sum = Rows::zero();
    for (int y = 0; y < kMotionBlock; y += Rows::kRows)
        sum = add(sum, difference(Rows::load(a + y * stride, stride),
                                  Rows::load(b + y * stride, stride)));
    return total(sum);
}

// The cell sums are below 16384, so their differences are exact in 32 bits.
template <class Rows> uint32_t blockCellSad(const uint16_t* a, const uint16_t* b, int32_t stride)
{
    __m128i sum = _mm_setzero_si128();
    for (int y = 0; y < kMotionBlock; y += 2) {
        const __m128i d = _mm_sub_epi32(Rows::cellSums(a + y * stride, stride),
                                        Rows::cellSums(b + y * stride, stride));
        const __m128i sign = _mm_srai_epi32(d, 31);
        sum = _mm_add_epi32(sum, _mm_sub_epi32(_mm_xor_si128(d, sign), sign));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}

template <class Rows>
uint32_t blockSadQuarter(const uint16_t* a, const uint16_t* b, int32_t stride, int32_t fx,
                         int32_t fy)
{
    const Weights<Rows> w(fx, fy);
    Rows sum = Rows::zero();
    for (int y = 0; y < kMotionBlock; y += Rows::kRows)
        sum = add(sum, difference(Rows::load(a + y * stride, stride),
                                  interpolated(b + y * stride, stride, w)));
    return total(sum);
}

// One block per row of the register; with two, the second is the next block
// of the same row (its own taps in the upper half). The taps once per block,
// then row by row: each row across once, kept for the three rows below it,
// then down. Where every phase across (or down) is 0 that pass is the
// samples themselves ((64 v + 32) >> 6 is v), and is left out.
template <class Rows> void compensateRow(const CompensateRow& given)
{
    const CompensateRow row = given; // a local copy: the stores cannot alias it
    int32_t b = 0;
    for (; b + Rows::kRows <= row.blocks; b += Rows::kRows) {
        const uint16_t* from[Rows::kRows];
        const int16_t* across[Rows::kRows];
        const int16_t* down[Rows::kRows];
        bool wholeAcross = true, wholeDown = true;
        for (int i = 0; i < Rows::kRows; ++i) {
            const MotionVector v = row.vectors[b + i];
            from[i] = row.reference + static_cast<ptrdiff_t>(row.y + wholeOf(v.y)) * row.stride +
                      kMotionBlock * (b + i) + wholeOf(v.x);
            across[i] = kCubicTaps[phaseOf(v.x)];
            down[i] = kCubicTaps[phaseOf(v.y)];
            wholeAcross = wholeAcross && phaseOf(v.x) == 0;
            wholeDown = wholeDown && phaseOf(v.y) == 0;
        }
        const typename Rows::Taps tapsAcross = Rows::taps(across), tapsDown = Rows::taps(down);
        auto rowAcross = [&](int32_t r) {
            const ptrdiff_t line = static_cast<ptrdiff_t>(r) * row.stride;
            if (wholeAcross)
                return Rows::gather(from, line);
            return tapped(Rows::gather(from, line - 1), Rows::gather(from, line),
                          Rows::gather(from, line + 1), Rows::gather(from, line + 2), tapsAcross);
        };
        auto out = [&](int32_t r) {
            return row.out + static_cast<ptrdiff_t>(r) * row.outStride + kMotionBlock * b;
        };
        if (wholeDown) {
            for (int32_t r = 0; r < row.rows; ++r)
                storeBlocks(out(r), wholeAcross ? rowAcross(r) : clamped(rowAcross(r)));
            continue;
        }
        Rows above = rowAcross(-1), at = rowAcross(0), below = rowAcross(1);
        for (int32_t r = 0; r < row.rows; ++r) {
            const Rows next = rowAcross(r + 2);
            storeBlocks(out(r), clamped(tapped(above, at, below, next, tapsDown)));
            above = at;
            at = below;
            below = next;
        }
    }
    if (b < row.blocks) {
        CompensateRow rest = row;
        rest.vectors += b;
        rest.blocks = row.blocks - b;
        rest.reference += kMotionBlock * b;
        rest.out += kMotionBlock * b;
        motionKernelFamily().installed(Rows::kRest).compensateRow(rest);
    }
}

// Rows::kHalved outputs per step (from twice as many samples of each row);
// the outputs whose second sample lies past the row go to the scalar twin.
template <class Rows>
void halveRow(const uint16_t* r0, const uint16_t* r1, uint16_t* out, int32_t width,
              int32_t rowWidth)
{
    int32_t x = 0;
    for (; x + Rows::kHalved <= width && 2 * (x + Rows::kHalved) <= rowWidth; x += Rows::kHalved)
        Rows::halve(r0 + 2 * x, r1 + 2 * x, out + x);
    if (x < width)
        motionKernelFamily()
            .installed(SimdLevel::Scalar)
            .halveRow(r0 + 2 * x, r1 + 2 * x, out + x, width - x, rowWidth - 2 * x);
}

// The block's rows loaded once for all the candidates of the search.
template <class Rows> struct Sad {
    static constexpr int kLoads = kMotionBlock / Rows::kRows;
    Rows rows[kLoads];
    int32_t stride;
    Sad(const uint16_t* block, int32_t rowStride) : stride(rowStride)
    {
        for (int i = 0; i < kLoads; ++i)
            rows[i] = Rows::load(block + i * Rows::kRows * stride, stride);
    }
    uint32_t at(const uint16_t* match) const
    {
        Rows sum = difference(rows[0], Rows::load(match, stride));
        for (int i = 1; i < kLoads; ++i)
            sum = add(sum, difference(rows[i], Rows::load(match + i * Rows::kRows * stride, stride)));
        return total(sum);
    }
    uint32_t quarter(const uint16_t* match, int32_t fx, int32_t fy) const
    {
        const Weights<Rows> w(fx, fy);
        Rows sum = difference(rows[0], interpolated(match, stride, w));
        for (int i = 1; i < kLoads; ++i)
            sum = add(sum, difference(rows[i],
                                      interpolated(match + i * Rows::kRows * stride, stride, w)));
        return total(sum);
    }
};

template <class Rows> void installMotionKernels(MotionKernels& kernels)
{
    kernels.blockSad = blockSad<Rows>;
    kernels.blockCellSad = blockCellSad<Rows>;
    kernels.blockSadQuarter = blockSadQuarter<Rows>;
    kernels.compensateRow = compensateRow<Rows>;
    kernels.halveRow = halveRow<Rows>;
    kernels.searchRows = searchRows<Sad<Rows>>;
    kernels.reviseRows = reviseRows<Sad<Rows>>;
    kernels.refineRows = refineRows<Sad<Rows>>;
}

} // namespace
} // namespace motion
