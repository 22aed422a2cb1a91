#pragma once
// The row kernels of the per-plane denoiser for x86 vector units, one body
// each over the lanes of cpu/lanes.h, built by the SSE2, SSE4.1 and AVX2
// translation units (each includes this once after its lanes header,
// compiled with its own flags; everything here has internal linkage).
#include "algorithms/noise_model/planar_kernels.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace planar {
namespace {

static_assert(kPlanarLevels == 16 && kPlanarMaxFrames == 16, "the look-ups take 16 entries");

// table[index] per lane for 16 values of 16 bits and indices 0 .. 15: the low
// and the high bytes of the entries, looked up as bytes.
template <class Lanes> class ShuffleLookup {
public:
    explicit ShuffleLookup(const void* values)
    {
        const uint16_t* table = static_cast<const uint16_t*>(values);
        uint8_t low[16], high[16];
        for (int i = 0; i < 16; ++i) {
            low[i] = static_cast<uint8_t>(table[i]);
            high[i] = static_cast<uint8_t>(table[i] >> 8);
        }
        low_ = Lanes::broadcast(low);
        high_ = Lanes::broadcast(high);
    }

    Lanes operator()(const Lanes& index) const
    {
        const Lanes bytes = bitOr(index, shiftLeft<8>(index));
        return bitOr(bitAnd(shuffleBytes(low_, bytes), Lanes::splat(0xFF)),
                     shiftLeft<8>(shuffleBytes(high_, bytes)));
    }

private:
    Lanes low_, high_;
};

// The same without a byte shuffle: each entry where the index matches.
template <class Lanes> class CompareLookup {
public:
    explicit CompareLookup(const void* values)
    {
        const int16_t* table = static_cast<const int16_t*>(values);
        for (int i = 0; i < 16; ++i)
            entries_[i] = Lanes::splat(table[i]);
    }

    Lanes operator()(const Lanes& index) const
    {
        Lanes value = Lanes::zero();
        for (int i = 0; i < 16; ++i)
            value = bitOr(value,
                          bitAnd(equal(index, Lanes::splat(static_cast<int16_t>(i))), entries_[i]));
        return value;
    }

private:
    Lanes entries_[16];
};

template <class Lanes>
using Lookup16 =
    std::conditional_t<Lanes::kShufflesBytes, ShuffleLookup<Lanes>, CompareLookup<Lanes>>;

// kCount blocks (2 * kCount samples) per step: the two rows' differences,
// then neighbouring samples added pairwise.
template <class Lanes> void blockDifferencesRow(const BlockDifferencesRow& given)
{
    const BlockDifferencesRow row = given; // see spatialColumns
    constexpr int32_t n = Lanes::kCount;
    int32_t b = 0;
    for (; b + n <= row.blocks; b += n) {
        const int32_t x = 2 * b;
        auto rowsAt = [&](int c, int32_t at, auto combine) {
            return add(combine(subtract(Lanes::load(row.current[c][0] + at),
                                        Lanes::load(row.reference[c][0] + at))),
                       combine(subtract(Lanes::load(row.current[c][1] + at),
                                        Lanes::load(row.reference[c][1] + at))));
        };
        const auto same = [](const Lanes& v) { return v; };
        const auto absolute = [](const Lanes& v) { return magnitude(v); };
        for (int c = 0; c < 3; ++c)
            store(row.difference[c] + b, pairSums(rowsAt(c, x, same), rowsAt(c, x + n, same)));
        store(row.lumaDistance + b, pairSums(rowsAt(0, x, absolute), rowsAt(0, x + n, absolute)));
        auto lumaAt = [&](int32_t at) {
            return add(Lanes::load(row.reference[0][0] + at),
                       Lanes::load(row.reference[0][1] + at));
        };
        store(row.luma + b, pairSums(lumaAt(x), lumaAt(x + n)));
    }
    if (b < row.blocks) {
        BlockDifferencesRow rest = row;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                rest.current[c][r] += 2 * b;
                rest.reference[c][r] += 2 * b;
            }
            rest.difference[c] += b;
        }
        rest.luma += b;
        rest.lumaDistance += b;
        rest.blocks = row.blocks - b;
        planarKernels(Lanes::kRest).blockDifferencesRow(rest);
    }
}

// kCount blocks per step. Every value compared lies in the 16-bit signed
// range: d <= 4 * 4095, 4 * threshold saturates at 32767 (beyond every d),
// distances <= 4 * 4095; d * reciprocal is formed in 32 bits and u, saturated
// to 16 bits before the minimum with 64, squares and sums in 16 bits.
template <class Lanes> void temporalTestRow(const TemporalTestRow& given)
{
    const TemporalTestRow row = given; // see spatialColumns
    using Lookup = Lookup16<Lanes>;
    const Lookup thresholds[3] = {Lookup(row.threshold[0]), Lookup(row.threshold[1]),
                                  Lookup(row.threshold[2])};
    const Lookup reciprocals[3] = {Lookup(row.reciprocal[0]), Lookup(row.reciprocal[1]),
                                   Lookup(row.reciprocal[2])};
    const Lookup distanceThreshold(row.distanceThreshold), weights(row.weights);
    const Lanes top = Lanes::splat(kPlanarLevels - 1);
    const Lanes most = Lanes::splat(kPlanarMaxFrames - 1);
    const Lanes largest = Lanes::splat(64);
    const typename Lanes::Wide half = Lanes::Wide::splat(2048);
    constexpr int32_t n = Lanes::kCount;
    int32_t b = 0;
    for (; b + n <= row.blocks; b += n) {
        const Lanes level = minimum(shiftRight<10>(Lanes::load(row.luma + b)), top);
        Lanes moved = Lanes::zero(), sum = Lanes::zero();
        for (int c = 0; c < 3; ++c) {
            const Lanes d = magnitude(Lanes::load(row.difference[c] + b));
            const Lanes t = thresholds[c](level);
            const Lanes twice = addSaturated(t, t);
            moved = bitOr(moved, greater(d, addSaturated(twice, twice)));
            const Lanes r = reciprocals[c](level);
            const Lanes u = minimum(narrowSigned(shiftRight<12>(add(
                                        interleaved(lowProduct(d, r), highProduct(d, r)), half))),
                                    largest);
            sum = add(sum, lowProduct(u, u));
        }
        const Lanes distance = Lanes::load(row.lumaDistance + b);
        const Lanes limit = distanceThreshold(level);
        const Lanes near = bitOr(greater(sum, Lanes::splat(3 * 256)), greater(distance, limit));
        moved = bitOr(moved, greater(sum, Lanes::splat(12 * 256)));
        moved = bitOr(moved, greater(add(distance, distance), add(limit, add(limit, limit))));
        const Lanes frames = Lanes::loadBytes(row.frames + b);
        const Lanes more = minimum(add(frames, Lanes::splat(1)), most);
        const Lanes kept = bitOr(bitAnd(near, shiftRight<1>(frames)), andNot(near, more));
        const Lanes next = andNot(moved, kept);
        storeBytes(row.frames + b, next);
        store(row.weight + b, weights(next));
    }
    if (b < row.blocks) {
        TemporalTestRow rest = row;
        for (int c = 0; c < 3; ++c)
            rest.difference[c] += b;
        rest.luma += b;
        rest.lumaDistance += b;
        rest.frames += b;
        rest.weight += b;
        rest.blocks = row.blocks - b;
        planarKernels(Lanes::kRest).temporalTestRow(rest);
    }
}

// kCount samples per step.
template <class Lanes>
void temporalBlendRow(const uint16_t* current, uint16_t* reference, const int16_t* weights,
                      int32_t width)
{
    constexpr int32_t n = Lanes::kCount;
    int32_t x = 0;
    for (; x + n <= width; x += n) {
        const Lanes r = Lanes::load(reference + x);
        const Lanes d = subtract(Lanes::load(current + x), r);
        store(reference + x, add(r, roundingProduct(d, Lanes::loadDoubled(weights + x / 2))));
    }
    if (x < width)
        planarKernels(Lanes::kRest)
            .temporalBlendRow(current + x, reference + x, weights + x / 2, width - x);
}

// kCount blocks per step: the indices in vector arithmetic, the look-ups
// scalar, the gains widened to both samples of a block in vector stores.
template <class Lanes> void spatialGainsRow(const SpatialGainsRow& given)
{
    const SpatialGainsRow row = given; // see spatialColumns
    static_assert(kPlanarMaxFrames == 16, "the frames take the low four bits of an index");
    constexpr int32_t n = Lanes::kCount;
    const Lanes top = Lanes::splat(kPlanarLevels - 1);
    int32_t b = 0;
    for (; b + n <= row.blocks; b += n) {
        const int32_t x = 2 * b;
        const Lanes sums =
            pairSums(add(Lanes::load(row.luma[0] + x), Lanes::load(row.luma[1] + x)),
                     add(Lanes::load(row.luma[0] + x + n), Lanes::load(row.luma[1] + x + n)));
        const Lanes index = bitOr(shiftLeft<4>(minimum(shiftRight<10>(sums), top)),
                                  Lanes::loadBytes(row.frames + b));
        alignas(32) uint16_t indices[n], gains[3][n];
        store(indices, index);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < n; ++i)
                gains[c][i] = row.table[c][indices[i]];
        for (int c = 0; c < 3; ++c)
            storeDoubled(row.gain[c] + x, Lanes::load(gains[c]));
        storeDoubled(row.gain[3] + x, shiftRight(Lanes::load(gains[0]), row.guideShift));
    }
    if (b < row.blocks) {
        SpatialGainsRow rest = row;
        for (int r = 0; r < 2; ++r)
            rest.luma[r] += 2 * b;
        rest.frames += b;
        for (int c = 0; c < 4; ++c)
            rest.gain[c] += 2 * b;
        rest.blocks = row.blocks - b;
        planarKernels(Lanes::kRest).spatialGainsRow(rest);
    }
}

// kCount output samples from x on. The centre always weighs 16; the other
// eight neighbours go in pairs, their products summed by one multiply-add
// (weights <= 16, samples < 4096).
template <class Lanes, bool guided>
inline __attribute__((always_inline)) void spatialStep(const SpatialRow& row, int32_t x)
{
    using Wide = typename Lanes::Wide;
    const Lanes sixteen = Lanes::splat(16);
    const Lanes centre = Lanes::load(row.rows[1] + x);
    const Lanes gain = Lanes::load(row.gain + x);
    const Lanes guideCentre = guided ? Lanes::load(row.guide[1] + x) : Lanes::zero();
    const Lanes guideGain = guided ? Lanes::load(row.guideGain + x) : Lanes::zero();
    const Lanes guideMost = Lanes::splat(kSpatialGuideMost);
    Wide sum = shiftLeft<4>(widened(centre));
    Lanes weights = sixteen;
    auto weight = [&](int r, int dx, const Lanes& v) __attribute__((always_inline))
    {
        const Lanes distance = magnitude(subtract(v, centre));
        Lanes w = subtractUnsigned(sixteen, highProduct(distance, gain));
        if (guided) {
            const Lanes guideDistance =
                magnitude(subtract(Lanes::load(row.guide[r] + x + dx), guideCentre));
            w = subtractUnsigned(w, lesser(highProduct(guideDistance, guideGain), guideMost));
        }
        return w;
    };
    auto pair = [&](int r0, int dx0, int r1, int dx1) __attribute__((always_inline))
    {
        const Lanes v0 = Lanes::load(row.rows[r0] + x + dx0);
        const Lanes v1 = Lanes::load(row.rows[r1] + x + dx1);
        const Lanes w0 = weight(r0, dx0, v0), w1 = weight(r1, dx1, v1);
        weights = add(weights, add(w0, w1));
        sum = add(sum, pairProducts(w0, v0, w1, v1));
    };
    pair(0, -1, 0, 0);
    pair(0, 1, 1, -1);
    pair(1, 1, 2, -1);
    pair(2, 0, 2, 1);
    // Weighted means of samples below 4096: floor(sum / weights + 1/2).
    const Wide total = widened(weights);
    store(row.out + x,
          narrowPositive(quotients(add(shiftLeft<1>(sum), total), shiftLeft<1>(total))));
}

template <class Lanes, bool guided> void spatialColumns(const SpatialRow& row)
{
    constexpr int32_t n = Lanes::kCount;
    const int32_t width = row.width;
    // The vector stores may alias anything but a local that never escapes:
    // from a copy, the row's pointers stay in registers.
    const SpatialRow local = row;
    int32_t x = 1;
    for (; x + n <= width - 1; x += n)
        spatialStep<Lanes, guided>(local, x);
    if (x > 1 && x < width - 1) {
        spatialStep<Lanes, guided>(local, width - 1 - n);
        x = width - 1;
    }
    spatialSpanScalar(row, 0, std::min(1, width));
    spatialSpanScalar(row, x, width);
}

// The columns whose neighbours are all inside the row, kCount per step, the
// last step moved back to end at the last such column (it writes some
// outputs twice, the same values); the two end columns go through the
// scalar span.
template <class Lanes> void spatialRow(const SpatialRow& row)
{
    if (row.guide[0] != nullptr)
        spatialColumns<Lanes, true>(row);
    else
        spatialColumns<Lanes, false>(row);
}

template <class Lanes> void installPlanarKernels(PlanarKernels& kernels)
{
    kernels.blockDifferencesRow = blockDifferencesRow<Lanes>;
    kernels.temporalTestRow = temporalTestRow<Lanes>;
    kernels.temporalBlendRow = temporalBlendRow<Lanes>;
    kernels.spatialGainsRow = spatialGainsRow<Lanes>;
    kernels.spatialRow = spatialRow<Lanes>;
}

} // namespace
} // namespace planar
