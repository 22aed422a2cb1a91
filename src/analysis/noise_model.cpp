#include "analysis/noise_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace NE {

namespace {

constexpr int kBlock = NoiseProfile::kBlockSize;
constexpr int kBands = NoiseProfile::kBands;
// Positions of the differences inside a block, at the finest and the coarse scale.
constexpr int kFinePositions = (kBlock - 1) * (kBlock - 1);
constexpr int kCoarsePositions = (kBlock - 3) * (kBlock - 3);
// The quantile of the block levels taken in a band, and the bands that need
// at least this many blocks to be measured on their own.
constexpr double kQuantile = 0.3;
constexpr int kMinBlocks = 3;
// The quantile of block levels of pure white noise lies below its deviation
// by these factors (measured on flat frames).
constexpr double kFineBias = 1.045;
constexpr double kCoarseBias = 1.05;
// A coarse reading beyond this many times the fine one is texture that the
// coarse scale cannot tell from noise (blurred noise stays below it).
constexpr double kMostCorrelated = 7.0;
// No band's level exceeds this many times the level of all blocks together.
constexpr float kBandSpread = 3.0f;

// The median of `count` magnitudes (reordered): half of the positions of a
// block may be edges or texture without moving it.
uint32_t median(uint32_t* values, int count)
{
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

// The median |D| over the block of the mixed difference
// D = p(x, y) - p(x+1, y) - p(x, y+1) + p(x+1, y+1), which is 0 wherever the
// plane is locally flat, a gradient or a horizontal or vertical edge, and
// has the deviation 2s on white noise of deviation s.
uint32_t fineMedian(const uint16_t* p, int32_t stride)
{
    uint32_t magnitudes[kFinePositions];
    int n = 0;
    for (int y = 0; y < kBlock - 1; ++y) {
        const uint16_t* a = p + static_cast<ptrdiff_t>(stride) * y;
        const uint16_t* b = a + stride;
        for (int x = 0; x < kBlock - 1; ++x)
            magnitudes[n++] = static_cast<uint32_t>(std::abs(a[x] - a[x + 1] - b[x] + b[x + 1]));
    }
    return median(magnitudes, n);
}

// The same difference on the plane averaged 2x2 (kept as sums of four), taps
// two samples apart: the deviation 4s on white noise.
uint32_t coarseMedian(const uint16_t* p, int32_t stride)
{
    int32_t box[kBlock - 1][kBlock - 1];
    for (int y = 0; y < kBlock - 1; ++y)
        for (int x = 0; x < kBlock - 1; ++x) {
            const uint16_t* q = p + static_cast<ptrdiff_t>(stride) * y + x;
            box[y][x] = q[0] + q[1] + q[stride] + q[stride + 1];
        }
    uint32_t magnitudes[kCoarsePositions];
    int n = 0;
    for (int y = 0; y + 2 < kBlock - 1; ++y)
        for (int x = 0; x + 2 < kBlock - 1; ++x)
            magnitudes[n++] = static_cast<uint32_t>(
                std::abs(box[y][x] - box[y][x + 2] - box[y + 2][x] + box[y + 2][x + 2]));
    return median(magnitudes, n);
}

// The deviation of white noise whose difference has the median magnitude
// `medianAbs` (0.6745 deviations of the difference, which are `gain`
// deviations of the noise), in 8-bit units of samples with four fraction bits.
double whiteSigma(double medianAbs, double gain)
{
    return medianAbs / 0.6744897501960817 / gain / static_cast<double>(1 << kPlaneFractionBits);
}

// Correlated noise reads low at the finest scale; with r = coarse/fine, the
// total deviation of binomial- and Gaussian-blurred white noise is about
// coarse * correction(r) (1 for white noise).
double correlationCorrection(double r)
{
    static const double points[][2] = {{1.0, 1.0},   {2.1, 0.862}, {3.45, 0.88}, {4.5, 1.04},
                                       {5.42, 1.31}, {6.12, 1.76}, {6.7, 2.46}};
    if (r <= points[0][0])
        return 1.0 / std::max(r, 1e-6);
    for (size_t i = 1; i < sizeof points / sizeof points[0]; ++i)
        if (r <= points[i][0]) {
            const double t = (r - points[i - 1][0]) / (points[i][0] - points[i - 1][0]);
            return points[i - 1][1] + t * (points[i][1] - points[i - 1][1]);
        }
    return points[sizeof points / sizeof points[0] - 1][1];
}

// The kQuantile-th value of `values` (reordered).
uint32_t quantile(uint32_t* values, size_t count)
{
    const size_t k = static_cast<size_t>(kQuantile * static_cast<double>(count - 1) + 0.5);
    std::nth_element(values, values + k, values + count);
    return values[k];
}

} // namespace

float NoiseProfile::levelAt(int plane, float intensity) const
{
    const float* level = planes[plane].level;
    const float band = intensity / 32.0f - 0.5f;
    if (band <= 0.0f)
        return level[0];
    if (band >= kBands - 1)
        return level[kBands - 1];
    const int i = static_cast<int>(band);
    const float t = band - static_cast<float>(i);
    return level[i] + t * (level[i + 1] - level[i]);
}

void NoiseProfile::keepLower(const NoiseProfile& other)
{
    if (!valid || !other.valid)
        return;
    // Only bands measured in both: a band that one frame lacks (a black
    // frame has only the darkest) keeps this frame's reading.
    int32_t total = 0;
    for (int band = 0; band < kBands; ++band)
        total += blocks[band];
    for (int c = 0; c < 3; ++c) {
        Plane& p = planes[c];
        const Plane& o = other.planes[c];
        double squares[3] = {};
        for (int band = 0; band < kBands; ++band) {
            if (blocks[band] >= kMinBlocks && other.blocks[band] >= kMinBlocks) {
                p.fine[band] = std::min(p.fine[band], o.fine[band]);
                p.coarse[band] = std::min(p.coarse[band], o.coarse[band]);
                p.level[band] = std::min(p.level[band], o.level[band]);
                p.coarseNoise[band] = std::min(p.coarseNoise[band], o.coarseNoise[band]);
            }
            squares[0] += static_cast<double>(blocks[band]) * p.level[band] * p.level[band];
            squares[1] += static_cast<double>(blocks[band]) * p.fine[band] * p.fine[band];
            squares[2] += static_cast<double>(blocks[band]) * p.coarse[band] * p.coarse[band];
        }
        p.overall = static_cast<float>(std::sqrt(squares[0] / total));
        p.overallFine = static_cast<float>(std::sqrt(squares[1] / total));
        p.overallCoarse = static_cast<float>(std::sqrt(squares[2] / total));
    }
}

void NoiseModel::init(int32_t width, int32_t height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    planes_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
    const size_t blocks =
        static_cast<size_t>(width_ / kBlock) * static_cast<size_t>(height_ / kBlock);
    fineSums_.assign(blocks * 3, 0);
    coarseSums_.assign(blocks * 3, 0);
    bands_.assign(blocks, 0);
    scratch_.assign(blocks, 0);
    previous_ = NoiseProfile{};
}

void NoiseModel::release()
{
    planes_.clear();
    fineSums_.clear();
    coarseSums_.clear();
    bands_.clear();
    scratch_.clear();
}

void NoiseModel::measure(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                         NoiseProfile& out)
{
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    const YCbCrKernels& kernels = ycbcrKernels();
    const size_t planeSize = static_cast<size_t>(width_) * height_;
    uint16_t* base = planes_.data();
    for (int32_t y = 0; y < height_; ++y) {
        const size_t row = static_cast<size_t>(y) * width_;
        kernels.toPlanesRow(
            pixels + static_cast<ptrdiff_t>(pitch) * y,
            PlaneRows{{base + row, base + planeSize + row, base + 2 * planeSize + row}}, width_, k);
    }
    const uint16_t* planes[3] = {base, base + planeSize, base + 2 * planeSize};
    measurePlanes(planes, width_, out);
}

void NoiseModel::measureInShot(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                               bool newShot, NoiseProfile& out)
{
    NoiseProfile current;
    measure(pixels, pitch, matrix, current);
    out = current;
    if (!newShot)
        out.keepLower(previous_);
    previous_ = current;
}

void NoiseModel::measurePlanes(const uint16_t* const planes[3], int32_t stride, NoiseProfile& out)
{
    out = NoiseProfile{};
    const int32_t columns = width_ / kBlock, rows = height_ / kBlock;
    const size_t blocks = static_cast<size_t>(columns) * rows;
    if (blocks == 0)
        return;
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            const size_t b = static_cast<size_t>(by) * columns + bx;
            const ptrdiff_t offset = static_cast<ptrdiff_t>(stride) * by * kBlock + bx * kBlock;
            uint32_t lumaSum = 0;
            for (int y = 0; y < kBlock; ++y)
                for (int x = 0; x < kBlock; ++x)
                    lumaSum += planes[0][offset + static_cast<ptrdiff_t>(stride) * y + x];
            // Mean luma of the block in 8-bit units, 32 levels a band.
            bands_[b] = static_cast<uint8_t>(
                std::min<uint32_t>(lumaSum >> (8 + kPlaneFractionBits + 5), kBands - 1));
            ++out.blocks[bands_[b]];
            for (int c = 0; c < 3; ++c) {
                fineSums_[3 * b + c] = fineMedian(planes[c] + offset, stride);
                coarseSums_[3 * b + c] = coarseMedian(planes[c] + offset, stride);
            }
        }

    // One group of blocks (a band, or all of them): the quantiles of both scales.
    auto measureGroup = [&](int c, int band, float& fine, float& coarse, float& level,
                            float& coarseNoise) {
        size_t n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = fineSums_[3 * b + c];
        fine = static_cast<float>(
            kFineBias * whiteSigma(static_cast<double>(quantile(scratch_.data(), n)), 2.0));
        n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = coarseSums_[3 * b + c];
        // Scaled so that white noise reads its own deviation at both scales.
        coarse = static_cast<float>(
            kCoarseBias * whiteSigma(static_cast<double>(quantile(scratch_.data(), n)), 4.0));
        const double ratio = fine > 0 ? coarse / fine : 1.0;
        const bool white = ratio <= 1.1 || ratio > kMostCorrelated;
        level = white ? fine : static_cast<float>(coarse * correlationCorrection(ratio));
        coarseNoise = white ? fine : coarse;
    };

    for (int c = 0; c < 3; ++c) {
        NoiseProfile::Plane& plane = out.planes[c];
        bool measured[kBands] = {};
        bool any = false;
        for (int band = 0; band < kBands; ++band) {
            if (out.blocks[band] < kMinBlocks)
                continue;
            measureGroup(c, band, plane.fine[band], plane.coarse[band], plane.level[band],
                         plane.coarseNoise[band]);
            measured[band] = any = true;
        }
        // The level of all blocks together: it serves when every band has too
        // few blocks, and bounds the bands, whose few blocks may all be texture
        // (the level of real noise changes slowly with the intensity).
        float pooledFine, pooledCoarse, pooledLevel, pooledCoarseNoise;
        measureGroup(c, -1, pooledFine, pooledCoarse, pooledLevel, pooledCoarseNoise);
        if (!any) {
            plane.fine[0] = pooledFine;
            plane.coarse[0] = pooledCoarse;
            plane.level[0] = pooledLevel;
            plane.coarseNoise[0] = pooledCoarseNoise;
            measured[0] = true;
        }
        for (int band = 0; band < kBands; ++band) {
            plane.level[band] = std::min(plane.level[band], kBandSpread * pooledLevel);
            plane.coarseNoise[band] =
                std::min(plane.coarseNoise[band], kBandSpread * pooledCoarseNoise);
        }
        // Bands without enough blocks take the nearest measured band's values.
        for (int band = 0; band < kBands; ++band) {
            if (measured[band])
                continue;
            int nearest = -1;
            for (int d = 1; d < kBands && nearest < 0; ++d) {
                if (band - d >= 0 && measured[band - d])
                    nearest = band - d;
                else if (band + d < kBands && measured[band + d])
                    nearest = band + d;
            }
            plane.fine[band] = plane.fine[nearest];
            plane.coarse[band] = plane.coarse[nearest];
            plane.level[band] = plane.level[nearest];
            plane.coarseNoise[band] = plane.coarseNoise[nearest];
        }
        auto rms = [&](const float* values) {
            double squares = 0;
            for (int band = 0; band < kBands; ++band)
                squares += static_cast<double>(out.blocks[band]) * values[band] * values[band];
            return static_cast<float>(std::sqrt(squares / static_cast<double>(blocks)));
        };
        plane.overall = rms(plane.level);
        plane.overallFine = rms(plane.fine);
        plane.overallCoarse = rms(plane.coarse);
    }
    out.valid = true;
}

} // namespace NE
