#pragma once
// The Vyr kernels for x86 vector units, one body each over the lanes of
// cpu/lanes.h, built by the SSE2, SSE4.1 and AVX2 translation units (each
// includes this once after its lanes header, compiled with its own flags;
// everything here has internal linkage).
#include "algorithms/vyr/vyr_kernels.h"

#include <cstdint>
#include <cstring>

namespace vyr {
namespace {

// Column sums of |a - b| over 4 rows of L::kCount columns, as lanes (at most
// 1020), the pair sums of which are formed by the caller.
template <class L> inline L columnSads(const uint8_t* a, const uint8_t* b, ptrdiff_t pitch)
{
    L sum = L::zero();
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        sum =
            add(sum, magnitude(subtract(L::loadBytes(a + pitch * r), L::loadBytes(b + pitch * r))));
    return sum;
}

// Entry n is pair sum n plus pair sum n - 1, which comes from the step before
// for the first pair of a step: 2 * kCount columns a step from whole
// registers of bytes, then 8 a step.
template <class Lanes>
void blockSad(const uint8_t* current, const uint8_t* previous, int32_t rows, int32_t pitch,
              uint16_t* table)
{
    using Half = typename Lanes::Half;
    constexpr int32_t n = Lanes::kCount;
    const ptrdiff_t p = pitch;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = current + p * 2 * m;
        const uint8_t* b = previous + p * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(pitch / 2) * m;
        Lanes carry = Lanes::zero(); // the last pair sum, in lane 0
        int32_t x = 0;
        for (; x + 2 * n <= pitch; x += 2 * n) {
            Lanes low = Lanes::zero(), high = Lanes::zero();
#pragma GCC unroll 4
            for (int r = 0; r < 4; ++r) {
                const Lanes d =
                    byteDistance(Lanes::load(a + x + p * r), Lanes::load(b + x + p * r));
                low = add(low, lowBytes(d));
                high = add(high, highBytes(d));
            }
            const Lanes pairs = bytePairSums(low, high);
            store(entry + x / 2, add(pairs, shiftLanesUp(pairs, carry)));
            carry = laneAlone<n - 1>(pairs);
        }
        Half rest = half(carry);
        for (; x < pitch; x += 8) {
            const Half pairs = bytePairSums(columnSads<Half>(a + x, b + x, p), Half::zero());
            storeLow(entry + x / 2, add(pairs, shiftLanesUp(pairs, rest)));
            rest = laneAlone<3>(pairs);
        }
    }
}

// kCount columns of 4 rows: the window sums and sums of squares of the pairs
// that end in them (with the carried pair before the first), into kCount / 2
// entries. (16*Q - S*S) >> 8 of the 32-bit window sums; S <= 4080, so one
// signed 16-bit multiply-add gives S*S exactly.
template <class L>
inline void varianceStep(const uint8_t* a, ptrdiff_t pitch, uint16_t* entry,
                         typename L::Int32& carrySum, typename L::Int32& carrySquares)
{
    using Int32 = typename L::Int32;
    constexpr int last = Int32::kCount - 1;
    L sum = L::zero();
    Int32 squares = Int32::zero();
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        const L v = L::loadBytes(a + pitch * r);
        sum = add(sum, v);
        squares = add(squares, productPairSums(v, v));
    }
    const Int32 pairSum = productPairSums(sum, L::splat(1));
    const Int32 s = add(pairSum, shiftLanesUp(pairSum, carrySum));
    const Int32 q = add(squares, shiftLanesUp(squares, carrySquares));
    carrySum = laneAlone<last>(pairSum);
    carrySquares = laneAlone<last>(squares);
    storeWords(entry,
               shiftRight<8>(subtract(shiftLeft<4>(q), productPairSums(asLanes(s), asLanes(s)))));
}

// kCount columns a step, then 8.
template <class Lanes>
void blockVariance(const uint8_t* luma, int32_t rows, int32_t pitch, uint16_t* table)
{
    using Half = typename Lanes::Half;
    constexpr int32_t n = Lanes::kCount;
    const ptrdiff_t p = pitch;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = luma + p * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(pitch / 2) * m;
        typename Lanes::Int32 carrySum = Lanes::Int32::zero(), carrySquares = Lanes::Int32::zero();
        int32_t x = 0;
        for (; x + n <= pitch; x += n)
            varianceStep<Lanes>(a + x, p, entry + x / 2, carrySum, carrySquares);
        if (x < pitch) {
            typename Half::Int32 restSum = half(carrySum), restSquares = half(carrySquares);
            for (; x < pitch; x += 8)
                varianceStep<Half>(a + x, p, entry + x / 2, restSum, restSquares);
        }
    }
}

// The temporal blend works on four pixels (16 bytes) of 32-bit lanes and
// weighs each pixel's four channels (the luma rides in the fourth) in the
// lanes' Doubles.
template <class Lanes> struct TemporalBlend {
    using Pixels = typename Lanes::Half::Int32;
    using Doubles = typename Lanes::Doubles;

    // trunc(source*wc + reference*wp) for the channels of pixel i.
    template <int i>
    static Pixels blendPixel(const Pixels& sources, const Pixels& references, const Doubles& wc,
                             const Doubles& wp)
    {
        return truncated(add(multiply(Doubles::of(bytesOfLane<i>(sources)), wc),
                             multiply(Doubles::of(bytesOfLane<i>(references)), wp)));
    }

    // Luma bytes as the fourth bytes of four pixels.
    template <int i>
    static Pixels withFourthBytes(const Pixels& pixels, const Pixels& luma,
                                  const Pixels& colourMask)
    {
        return bitOr(bitAnd(pixels, colourMask), shiftLeft<24>(bytesOfLane<i>(luma)));
    }

    // Four neighbouring pixels, the first two with wc[0], wp[0] and the others
    // with wc[1], wp[1]; saturated to bytes.
    static Pixels blendFour(const Pixels& sources, const Pixels& references, const double* wc,
                            const double* wp)
    {
        const Doubles c0 = Doubles::broadcast(wc), p0 = Doubles::broadcast(wp);
        const Doubles c1 = Doubles::broadcast(wc + 1), p1 = Doubles::broadcast(wp + 1);
        return narrowBytes(
            blendPixel<0>(sources, references, c0, p0), blendPixel<1>(sources, references, c0, p0),
            blendPixel<2>(sources, references, c1, p1), blendPixel<3>(sources, references, c1, p1));
    }

    // Both rows of four blocks: pixels k-1 ... k+6, `pixel` addressing pixel
    // k-1, with the blocks' weights and copy mask (-1 per block at or above
    // the threshold). With the luma, each pixel's fourth lane carries its luma
    // through the same arithmetic; copied blocks are selected from the source
    // after the blend instead of branched to.
    template <bool withLuma>
    static void fourBlocks(const TemporalBlendRow& row, ptrdiff_t pixel, const uint16_t* sad,
                           const Pixels& belowThreshold, const Doubles& thresholdOrReciprocal)
    {
        const Doubles one = Doubles::splat(1.0), half = Doubles::splat(0.5);
        const Pixels sads = lowLanes(widened(Lanes::Half::loadLow(sad)));
        const Pixels copy = greater(sads, belowThreshold);
        const Doubles r = withLuma ? multiply(Doubles::of(sads), thresholdOrReciprocal)
                                   : divide(Doubles::of(sads), thresholdOrReciprocal);
        alignas(32) double wc[4], wp[4];
        store(wc, multiply(add(one, r), half));
        store(wp, multiply(subtract(one, r), half));

        const Pixels colourMask = Pixels::splat(0x00FFFFFF);
        const Pixels copyFirst = doubledLow(copy), copySecond = doubledHigh(copy);
#pragma GCC unroll 4
        for (int dy = 0; dy < 2; ++dy) {
            const uint8_t* s = row.source + row.sourcePitch * dy + 4 * pixel;
            const uint8_t* p = row.reference + row.referencePitch * dy + 4 * pixel;
            uint8_t* out = row.output + row.outputPitch * dy + 4 * pixel;
            const Pixels sFirst = Pixels::load(s), sSecond = Pixels::load(s + 16);
            Pixels inFirst = sFirst, inSecond = sSecond;
            Pixels pFirst = Pixels::load(p), pSecond = Pixels::load(p + 16);
            const ptrdiff_t l = row.lumaPitch * dy + pixel;
            if (withLuma) {
                const Pixels sl = Pixels::loadLow(row.sourceLuma + l);
                const Pixels pl = Pixels::loadLow(row.referenceLuma + l);
                inFirst = withFourthBytes<0>(sFirst, sl, colourMask);
                inSecond = withFourthBytes<1>(sSecond, sl, colourMask);
                pFirst = withFourthBytes<0>(pFirst, pl, colourMask);
                pSecond = withFourthBytes<1>(pSecond, pl, colourMask);
            }
            const Pixels first = blendFour(inFirst, pFirst, wc, wp);
            const Pixels second = blendFour(inSecond, pSecond, wc + 2, wp + 2);
            store(out, select(copyFirst, sFirst, bitAnd(first, colourMask)));
            store(out + 16, select(copySecond, sSecond, bitAnd(second, colourMask)));
            if (withLuma)
                storeFourthBytes(row.outputLuma + l, select(copyFirst, inFirst, first),
                                 select(copySecond, inSecond, second));
        }
    }

    // One block, for the end of a row.
    template <bool withLuma> static void block(const TemporalBlendRow& row, int32_t k)
    {
        const Pixels colourMask = Pixels::splat(0x00FFFFFF);
        const uint32_t blockSad = row.sad[k / 2];
        const double r =
            withLuma ? blockSad * row.reciprocal : static_cast<double>(blockSad) / row.threshold;
        const Doubles wc = Doubles::splat((1.0 + r) * 0.5);
        const Doubles wp = Doubles::splat((1.0 - r) * 0.5);
        const Pixels keep = Pixels::splat(blockSad >= row.threshold ? -1 : 0);
        const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(k - 1);
#pragma GCC unroll 4
        for (int dy = 0; dy < 2; ++dy) {
            const Pixels s = Pixels::loadLow(row.source + row.sourcePitch * dy + at);
            Pixels sIn = s, pIn = Pixels::loadLow(row.reference + row.referencePitch * dy + at);
            const ptrdiff_t l = row.lumaPitch * dy + (k - 1);
            if (withLuma) {
                sIn =
                    withFourthBytes<0>(s, Pixels::first(twoBytes(row.sourceLuma + l)), colourMask);
                pIn = withFourthBytes<0>(pIn, Pixels::first(twoBytes(row.referenceLuma + l)),
                                         colourMask);
            }
            const Pixels blended =
                narrowBytes(blendPixel<0>(sIn, pIn, wc, wp), blendPixel<1>(sIn, pIn, wc, wp));
            storeLow(row.output + row.outputPitch * dy + at,
                     select(keep, s, bitAnd(blended, colourMask)));
            if (withLuma) {
                const uint32_t bytes = fourthBytes(select(keep, sIn, blended));
                std::memcpy(row.outputLuma + l, &bytes, 2);
            }
        }
    }

    static int32_t twoBytes(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    template <bool withLuma> static void blendRow(const TemporalBlendRow& given)
    {
        const TemporalBlendRow row = given; // no reloads after the stores
        const Pixels belowThreshold = Pixels::splat(static_cast<int32_t>(row.threshold) - 1);
        const Doubles thresholdOrReciprocal =
            Doubles::splat(withLuma ? row.reciprocal : static_cast<double>(row.threshold));
        int32_t k = 2;
        for (; k + 7 < row.width; k += 8)
            fourBlocks<withLuma>(row, k - 1, row.sad + k / 2, belowThreshold,
                                 thresholdOrReciprocal);
        for (; k + 1 < row.width; k += 2)
            block<withLuma>(row, k);
    }
};

template <class Lanes> void temporalBlendRow(const TemporalBlendRow& row)
{
    if (row.outputLuma)
        TemporalBlend<Lanes>::template blendRow<true>(row);
    else
        TemporalBlend<Lanes>::template blendRow<false>(row);
}

// (corners*wk + edges*we) + centre*wc of one pixel's four channels, given as
// 32-bit lanes, truncated.
template <class Pixels, class Doubles>
inline Pixels smoothPixel(const Pixels& corners, const Pixels& edges, const Pixels& centre,
                          const Doubles& wk, const Doubles& we, const Doubles& wc)
{
    return truncated(add(add(multiply(Doubles::of(corners), wk), multiply(Doubles::of(edges), we)),
                         multiply(Doubles::of(centre), wc)));
}

template <class Lanes> void spatialBlendRow(const SpatialBlendRow& given)
{
    using Half = typename Lanes::Half;
    using Doubles = typename Lanes::Doubles;
    const SpatialBlendRow row = given; // no reloads after the stores
    const ptrdiff_t pitch = row.inputPitch;
    const typename Half::Int32 colourMask = Half::Int32::splat(0x00FFFFFF);
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        const SpatialWeights& w = row.weights[row.variance[k / 2]];
        const Doubles wk = Doubles::splat(w.corner), we = Doubles::splat(w.edge),
                      wc = Doubles::splat(w.centre);
        // Columns k-2 ... k+1 of rows j-2 ... j+1: the sums of the left and
        // right neighbours of the pixels k-1, k and the pixels themselves.
        const uint8_t* p = row.input + 4 * static_cast<ptrdiff_t>(k - 2);
        Half sides[4], middle[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const Half v = Half::load(p + pitch * (i - 1));
            sides[i] = add(lowBytes(v), highBytes(v));
            middle[i] = lowBytes(bytesDown<4>(v));
        }
        uint8_t* out = row.output + 4 * static_cast<ptrdiff_t>(k - 1);
#pragma GCC unroll 4
        for (int dy = 0; dy < 2; ++dy) {
            const auto corners = widened(add(sides[dy], sides[dy + 2]));
            const auto edges = widened(add(add(middle[dy], middle[dy + 2]), sides[dy + 1]));
            const auto centre = widened(middle[dy + 1]);
            const typename Half::Int32 first =
                smoothPixel(lowLanes(corners), lowLanes(edges), lowLanes(centre), wk, we, wc);
            const typename Half::Int32 second =
                smoothPixel(highLanes(corners), highLanes(edges), highLanes(centre), wk, we, wc);
            storeLow(out + row.outputPitch * dy, bitAnd(narrowBytes(first, second), colourMask));
        }
    }
}

template <class Lanes> void installVyrKernels(VyrKernels& kernels)
{
    kernels.blockSad = blockSad<Lanes>;
    kernels.blockVariance = blockVariance<Lanes>;
    kernels.temporalBlendRow = temporalBlendRow<Lanes>;
    kernels.spatialBlendRow = spatialBlendRow<Lanes>;
}

} // namespace
} // namespace vyr
