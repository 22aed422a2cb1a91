#include "analysis/aligned_noise.h"

#include "analysis/ycbcr.h"

#include <algorithm>
#include <cmath>

namespace NE {

namespace {

// Copies are not read where at least 1 / kLeastNotCopied of the blocks are not.
constexpr size_t kLeastNotCopied = 4;
// A colour plane's spatial reading below this is taken as unseen.
constexpr float kUnseen = 0.05f;
// The quantile of the blocks' mean magnitudes a plane reads, and where it
// lies for white noise of deviation s: `samples` * sqrt(2) * s over the 64
// samples of a block, `cells` * 4 * sqrt(2) * s over its 16 cells, whose sums
// of four samples differ by 4 * sqrt(2) deviations of the 2x2 mean. The luma
// reads lower: its texture, moved by less than a sample where the vector is
// whole, leaks into the upper blocks, while the colour planes are smooth.
struct Reading {
    double quantile, samples, cells;
};
constexpr Reading kLumaReading{0.15, 0.7198, 0.6417};
constexpr Reading kColourReading{0.3, 0.7584, 0.7189};
// The mean magnitude of a normal variable, in deviations: sqrt(2 / pi).
constexpr double kMeanMagnitude = 0.7978845608;

// The reading of the sums at `at` (planes Y, Cb, Cr of samples, then of cells).
const Reading& readingOf(int at)
{
    return at % 3 == 0 ? kLumaReading : kColourReading;
}

size_t quantileIndex(size_t count, double quantile)
{
    return static_cast<size_t>(quantile * static_cast<double>(count - 1) + 0.5);
}

// The deviation of white noise whose difference over `count` samples has
// the mean magnitude `sum` / count, `magnitude` times the deviation.
double deviationOf(uint32_t sum, int count, double magnitude)
{
    return static_cast<double>(sum) / count / (magnitude * 1.4142135623730951) /
           static_cast<double>(1 << kPlaneFractionBits);
}

} // namespace

void AlignedNoise::init(int32_t width, int32_t height)
{
    release();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    wide_ = (width_ + kMotionBlock - 1) / kMotionBlock;
    high_ = (height_ + kMotionBlock - 1) / kMotionBlock;
    const size_t blocks = checkedProduct(static_cast<size_t>(wide_), std::max(high_, 1));
    try {
        sums_.allocate(checkedProduct(6, blocks));
        bands_.allocate(blocks);
        scratch_.allocate(checkedProduct(12, blocks));
        histograms_.allocate(6 * (kBands + 1) * kBins);
    } catch (...) {
        release();
        throw;
    }
}

void AlignedNoise::release()
{
    sums_.reset();
    bands_.reset();
    scratch_.reset();
    histograms_.reset();
    width_ = height_ = wide_ = high_ = 0;
    valid_ = false;
}

// Block rows [first, end): blocks whole inside the frame whose match at a
// whole-sample vector is whole inside it too. A row of blocks plane by
// plane, so that few rows of samples stream at a time.
void AlignedNoise::measureRows(int32_t first, int32_t end)
{
    const MotionKernels& kernels = motionKernels();
    for (int32_t by = first; by < end; ++by) {
        const size_t row = static_cast<size_t>(by) * wide_;
        const int32_t y = kMotionBlock * by;
        for (int32_t bx = 0; bx < wide_; ++bx) {
            const MotionVector v = vectors_[row + bx];
            const int32_t x = kMotionBlock * bx;
            const int32_t mx = x + wholeOf(v.x), my = y + wholeOf(v.y);
            bands_[row + bx] = kBands;
            if ((v.x | v.y) & 3 || x + kMotionBlock > width_ || y + kMotionBlock > height_ ||
                mx < 0 || my < 0 || mx + kMotionBlock > width_ || my + kMotionBlock > height_)
                continue;
            const ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride_ + x;
            uint32_t luma = 0;
            for (int r = 0; r < kMotionBlock; ++r)
                for (int s = 0; s < kMotionBlock; ++s)
                    luma += current_[0][at + static_cast<ptrdiff_t>(r) * stride_ + s];
            // The mean in 8-bit units, in bands of 32 levels.
            bands_[row + bx] = static_cast<uint8_t>(
                std::min<uint32_t>(luma >> (6 + kPlaneFractionBits + 5), kBands - 1));
        }
        for (int c = 0; c < 3; ++c)
            for (int32_t bx = 0; bx < wide_; ++bx) {
                const size_t i = row + bx;
                if (bands_[i] >= kBands)
                    continue;
                const MotionVector v = vectors_[i];
                const int32_t x = kMotionBlock * bx;
                const ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride_ + x;
                const ptrdiff_t from =
                    static_cast<ptrdiff_t>(y + wholeOf(v.y)) * stride_ + x + wholeOf(v.x);
                sums_[6 * i + c] = kernels.blockSad(current_[c] + at, previous_[c] + from, stride_);
                sums_[6 * i + 3 + c] =
                    kernels.blockCellSad(current_[c] + at, previous_[c] + from, stride_);
            }
    }
}

// A block whose difference is 0 in every plane is a copy (a codec's skipped
// block, or samples clipped at black or white) and tells nothing of the
// noise; unless nearly every block is one (a still clean picture), they are
// not read.
void AlignedNoise::skipCopies(size_t blocks)
{
    auto copy = [&](size_t i) { return (sums_[6 * i] | sums_[6 * i + 1] | sums_[6 * i + 2]) == 0; };
    size_t readable = 0, copies = 0;
    for (size_t i = 0; i < blocks; ++i)
        if (bands_[i] < kBands) {
            ++readable;
            copies += copy(i);
        }
    if (readable - copies < std::max<size_t>(kMinBlocks, readable / kLeastNotCopied))
        return;
    for (size_t i = 0; i < blocks; ++i)
        if (bands_[i] < kBands && copy(i))
            bands_[i] = kBands;
}

void AlignedNoise::measure(const uint16_t* const current[3], const uint16_t* const previous[3],
                           int32_t stride, const MotionVector* vectors)
{
    valid_ = false;
    if (wide_ == 0 || high_ == 0)
        return;
    for (int c = 0; c < 3; ++c) {
        current_[c] = current[c];
        previous_[c] = previous[c];
    }
    stride_ = stride;
    vectors_ = vectors;
    forEachBand(pool, Bands(high_, 2, threadsOf(pool)),
                [&](int32_t first, int32_t end, int32_t) { measureRows(first, end); });
    const size_t blocks = static_cast<size_t>(wide_) * high_;
    skipCopies(blocks);
    // Per plane, of samples (0) and of cells (1), each on a thread of its own.
    bool read[6] = {};
    float levels[6][kBands] = {};
    forEachBand(pool, Bands(6, 1, threadsOf(pool)), [&](int32_t first, int32_t end, int32_t) {
        for (int32_t at = first; at < end; ++at)
            read[at] = measureQuantiles(at, levels[at]);
    });
    // Every plane and scale reads the same blocks.
    if (!read[0])
        return;
    for (int c = 0; c < 3; ++c) {
        std::copy(levels[c], levels[c] + kBands, level_[c]);
        std::copy(levels[3 + c], levels[3 + c] + kBands, blockLevel_[c]);
    }
    // Noise correlated within the cells has fewer independent samples in a
    // block, so its blocks spread more and their quantile lies lower: as
    // over 16 samples, not 64, where the 2x2 mean keeps all the deviation.
    for (int c = 0; c < 3; ++c) {
        const Reading& r = readingOf(c);
        for (int b = 0; b < kBands; ++b) {
            if (!(level_[c][b] > 0))
                continue;
            const double ratio = std::min(std::max(blockLevel_[c][b] / level_[c][b], 0.5f), 1.0f);
            const double magnitude = kMeanMagnitude - (kMeanMagnitude - r.samples) * 2.0 * ratio;
            level_[c][b] = static_cast<float>(level_[c][b] * r.samples / magnitude);
        }
    }
    valid_ = true;
}

// Of the sums at `at` of each block (a plane's, of samples or of cells): the
// quantile of all blocks read, and of each band that has enough of them (the
// others take that of all), as deviations. Each is the value of its rank,
// from a histogram of the sums' high bits and then among the values of the
// bin that holds it alone.
bool AlignedNoise::measureQuantiles(int at, float* levels)
{
    constexpr int kGroups = kBands + 1; // the bands, then all blocks
    uint32_t* histogram = histograms_.data() + static_cast<size_t>(at) * kGroups * kBins;
    std::fill(histogram, histogram + kGroups * kBins, 0u);
    const size_t blocks = static_cast<size_t>(wide_) * high_;
    auto binOf = [](uint32_t v) { return std::min<uint32_t>(v >> kBinShift, kBins - 1); };
    size_t count[kGroups] = {};
    for (size_t i = 0; i < blocks; ++i) {
        const int b = bands_[i];
        if (b >= kBands)
            continue;
        const uint32_t bin = binOf(sums_[6 * i + at]);
        ++histogram[b * kBins + bin];
        ++histogram[kBands * kBins + bin];
        ++count[b];
    }
    for (int b = 0; b < kBands; ++b)
        count[kBands] += count[b];
    if (count[kBands] < kMinBlocks)
        return false;
    // Per group: the bin that holds the wanted rank (kBins for a band that
    // takes the quantile of all), the rank within it, where its values go.
    uint32_t wanted[kGroups];
    size_t rank[kGroups] = {}, first[kGroups], filled[kGroups];
    uint32_t* values = scratch_.data() + static_cast<size_t>(at) * 2 * blocks;
    size_t room = 0;
    for (int g = 0; g < kGroups; ++g) {
        wanted[g] = kBins;
        first[g] = filled[g] = room;
        if (count[g] < kMinBlocks)
            continue;
        size_t k = quantileIndex(count[g], readingOf(at).quantile);
        const uint32_t* h = histogram + g * kBins;
        uint32_t bin = 0;
        while (k >= h[bin])
            k -= h[bin++];
        wanted[g] = bin;
        rank[g] = k;
        room += h[bin];
    }
    for (size_t i = 0; i < blocks; ++i) {
        const int b = bands_[i];
        if (b >= kBands)
            continue;
        const uint32_t v = sums_[6 * i + at];
        const uint32_t bin = binOf(v);
        if (bin == wanted[b])
            values[filled[b]++] = v;
        if (bin == wanted[kBands])
            values[filled[kBands]++] = v;
    }
    const Reading& r = readingOf(at);
    auto deviation = [&](uint32_t sum) {
        return at < 3 ? deviationOf(sum, kMotionBlock * kMotionBlock, r.samples)
                      : deviationOf(sum, kMotionBlock * kMotionBlock / 4, 4.0 * r.cells);
    };
    auto quantileOf = [&](int g) {
        uint32_t* from = values + first[g];
        std::nth_element(from, from + rank[g], values + filled[g]);
        return deviation(from[rank[g]]);
    };
    const double overall = quantileOf(kBands);
    for (int b = 0; b < kBands; ++b)
        levels[b] = static_cast<float>(wanted[b] < kBins ? quantileOf(b) : overall);
    return true;
}

void AlignedNoise::refine(NoiseProfile& profile) const
{
    if (!valid_ || !profile.valid)
        return;
    for (int c = 0; c < 3; ++c) {
        NoiseProfile::Plane& p = profile.planes[c];
        for (int b = 0; b < kBands; ++b) {
            // Compression can leave colour noise that the spatial reading
            // does not see at all: there the aligned reading stands alone,
            // as white noise.
            if (c > 0 && !(p.level[b] > kUnseen)) {
                p.level[b] = p.fine[b] = p.coarse[b] = p.coarseNoise[b] = level_[c][b];
            } else if (p.level[b] > level_[c][b]) {
                const float ratio = p.level[b] > 0 ? level_[c][b] / p.level[b] : 1.0f;
                p.level[b] *= ratio;
                p.fine[b] *= ratio;
                p.coarse[b] *= ratio;
                p.coarseNoise[b] *= ratio;
            }
            // blockLevelAt reads level - fine / 2, within level / 2 .. level:
            // raised to the aligned cells' reading where the noise is more
            // correlated than the spatial shape says (subsampled colour).
            const float shape =
                std::min(std::max(p.level[b] - 0.5f * p.fine[b], 0.5f * p.level[b]), p.level[b]);
            const float block = std::min(std::max(shape, blockLevel_[c][b]), p.level[b]);
            p.fine[b] = 2.0f * (p.level[b] - block);
        }
    }
}

} // namespace NE
