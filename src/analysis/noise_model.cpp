#include "analysis/noise_model.h"

#include "analysis/noise_model_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace NE {

namespace {

constexpr int kBlock = NoiseProfile::kBlockSize;
static_assert(kBlock == kNoiseBlockSize, "the kernels measure the model's blocks");
constexpr int kBands = NoiseProfile::kBands;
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

// The values of the bands interpolated between their centres.
float bandValueAt(const float* value, float intensity)
{
    const float band = intensity / 32.0f - 0.5f;
    if (band <= 0.0f)
        return value[0];
    if (band >= kBands - 1)
        return value[kBands - 1];
    const int i = static_cast<int>(band);
    const float t = band - static_cast<float>(i);
    return value[i] + t * (value[i + 1] - value[i]);
}

} // namespace

float NoiseProfile::levelAt(int plane, float intensity) const
{
    return bandValueAt(planes[plane].level, intensity);
}

float NoiseProfile::blockLevelAt(int plane, float intensity) const
{
    const float level = levelAt(plane, intensity);
    const float fine = bandValueAt(planes[plane].fine, intensity);
    return std::min(std::max(level - 0.5f * fine, 0.5f * level), level);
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
    planes_.clear(); // sized by the first frame converted here
    const size_t blocks =
        static_cast<size_t>(width_ / kBlock) * static_cast<size_t>(height_ / kBlock);
    fineSums_.assign(blocks * 3, 0);
    coarseSums_.assign(blocks * 3, 0);
    lumaSums_.assign(blocks, 0);
    bands_.assign(blocks, 0);
    scratch_.assign(blocks, 0);
    previous_ = NoiseProfile{};
}

void NoiseModel::release()
{
    planes_.clear();
    fineSums_.clear();
    coarseSums_.clear();
    lumaSums_.clear();
    bands_.clear();
    scratch_.clear();
}

void NoiseModel::measure(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                         NoiseProfile& out)
{
    const uint16_t* planes[3];
    convert(pixels, pitch, matrix, planes);
    measurePlanes(planes, width_, out);
}

void NoiseModel::convert(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                         const uint16_t* planes[3])
{
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    const YCbCrKernels& kernels = ycbcrKernels();
    const size_t planeSize = static_cast<size_t>(width_) * height_;
    planes_.resize(3 * planeSize);
    uint16_t* base = planes_.data();
    forEachBand(
        pool, Bands(height_, kBlock, threadsOf(pool)), [&](int32_t first, int32_t end, int32_t) {
            for (int32_t y = first; y < end; ++y) {
                const size_t row = static_cast<size_t>(y) * width_;
                kernels.toPlanesRow(
                    pixels + static_cast<ptrdiff_t>(pitch) * y,
                    PlaneRows{{base + row, base + planeSize + row, base + 2 * planeSize + row}},
                    width_, k);
            }
        });
    for (int c = 0; c < 3; ++c)
        planes[c] = base + c * planeSize;
}

void NoiseModel::measureInShot(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                               bool newShot, NoiseProfile& out)
{
    const uint16_t* planes[3];
    convert(pixels, pitch, matrix, planes);
    measurePlanesInShot(planes, width_, newShot, out);
}

void NoiseModel::measurePlanesInShot(const uint16_t* const planes[3], int32_t stride, bool newShot,
                                     NoiseProfile& out)
{
    NoiseProfile current;
    measurePlanes(planes, stride, current);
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
    // The blocks' readings row by row of blocks; each row is on its own, so
    // the bands give the same readings on any number of threads.
    const NoiseModelKernels& kernels = noiseModelKernels();
    forEachBand(pool, Bands(rows, 1, threadsOf(pool)), [&](int32_t first, int32_t end, int32_t) {
        for (int32_t by = first; by < end; ++by) {
            const ptrdiff_t offset = static_cast<ptrdiff_t>(stride) * by * kBlock;
            const size_t b = static_cast<size_t>(by) * columns;
            kernels.blockSumsRow(planes[0] + offset, stride, columns, lumaSums_.data() + b);
            for (int c = 0; c < 3; ++c)
                kernels.blockMediansRow(planes[c] + offset, stride, columns,
                                        fineSums_.data() + c * blocks + b,
                                        coarseSums_.data() + c * blocks + b);
        }
    });
    for (size_t b = 0; b < blocks; ++b) {
        // Mean luma of the block in 8-bit units, 32 levels a band.
        bands_[b] = static_cast<uint8_t>(
            std::min<uint32_t>(lumaSums_[b] >> (8 + kPlaneFractionBits + 5), kBands - 1));
        ++out.blocks[bands_[b]];
    }

    // One group of blocks (a band, or all of them): the quantiles of both scales.
    auto measureGroup = [&](int c, int band, float& fine, float& coarse, float& level,
                            float& coarseNoise) {
        size_t n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = fineSums_[c * blocks + b];
        fine = static_cast<float>(
            kFineBias * whiteSigma(static_cast<double>(quantile(scratch_.data(), n)), 2.0));
        n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = coarseSums_[c * blocks + b];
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
