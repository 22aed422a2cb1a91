#include "analysis/noise_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace NE {

namespace {

constexpr int kBlock = NoiseProfile::kBlockSize;
constexpr int kBands = NoiseProfile::kBands;
// Positions of the 3x3 mask inside a block, at the finest and the coarse scale.
constexpr int kFinePositions = (kBlock - 2) * (kBlock - 2);
constexpr int kCoarsePositions = (kBlock - 5) * (kBlock - 5);
// The quantile of the block levels taken in a band, and the bands that need
// at least this many blocks to be measured on their own.
constexpr double kQuantile = 0.3;
constexpr int kMinBlocks = 3;
// The quantile of block levels of pure white noise lies below its deviation
// by these factors (measured on flat frames).
constexpr double kFineBias = 1.045;
constexpr double kCoarseBias = 1.065;

// sum |L| over the block of the mask [1 -2 1; -2 4 -2; 1 -2 1], whose
// response to white noise of sigma s has the deviation 6s; its mean absolute
// value is that times sqrt(2/pi).
uint32_t fineSum(const uint16_t* p, int32_t stride)
{
    uint32_t sum = 0;
    for (int y = 1; y < kBlock - 1; ++y) {
        const uint16_t* a = p + static_cast<ptrdiff_t>(stride) * (y - 1);
        const uint16_t* b = a + stride;
        const uint16_t* c = b + stride;
        for (int x = 1; x < kBlock - 1; ++x) {
            const int32_t l = (a[x - 1] + a[x + 1] + c[x - 1] + c[x + 1]) -
                              2 * (a[x] + c[x] + b[x - 1] + b[x + 1]) + 4 * b[x];
            sum += static_cast<uint32_t>(std::abs(l));
        }
    }
    return sum;
}

// The same mask on the plane averaged 2x2, taps two samples apart, at every
// position whose support lies inside the block (kept as sums of four).
uint32_t coarseSum(const uint16_t* p, int32_t stride)
{
    int32_t box[kBlock - 1][kBlock - 1];
    for (int y = 0; y < kBlock - 1; ++y)
        for (int x = 0; x < kBlock - 1; ++x) {
            const uint16_t* q = p + static_cast<ptrdiff_t>(stride) * y + x;
            box[y][x] = q[0] + q[1] + q[stride] + q[stride + 1];
        }
    uint32_t sum = 0;
    for (int y = 2; y < kBlock - 3; ++y)
        for (int x = 2; x < kBlock - 3; ++x) {
            const int32_t l =
                (box[y - 2][x - 2] + box[y - 2][x + 2] + box[y + 2][x - 2] + box[y + 2][x + 2]) -
                2 * (box[y - 2][x] + box[y + 2][x] + box[y][x - 2] + box[y][x + 2]) + 4 * box[y][x];
            sum += static_cast<uint32_t>(std::abs(l));
        }
    return sum;
}

// sigma of white noise from the mean |L|, in 8-bit units of samples with
// `fractionBits` fraction bits.
double whiteSigma(double meanAbs, int fractionBits)
{
    return meanAbs * std::sqrt(3.14159265358979323846 / 2.0) / 6.0 /
           static_cast<double>(1 << fractionBits);
}

// Correlated noise reads low at the finest scale; with r = coarse/fine, the
// total deviation of binomial- and Gaussian-blurred white noise is about
// coarse * correction(r) (1 for white noise).
double correlationCorrection(double r)
{
    static const double points[][2] = {{1.0, 1.0},  {2.5, 0.95},  {6.0, 1.0},
                                       {8.5, 1.38}, {10.2, 1.47}, {13.0, 2.1}};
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
                fineSums_[3 * b + c] = fineSum(planes[c] + offset, stride);
                coarseSums_[3 * b + c] = coarseSum(planes[c] + offset, stride);
            }
        }

    // One group of blocks (a band, or all of them): the quantiles of both scales.
    auto measureGroup = [&](int c, int band, float& fine, float& coarse, float& level) {
        size_t n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = fineSums_[3 * b + c];
        fine = static_cast<float>(
            kFineBias *
            whiteSigma(quantile(scratch_.data(), n) / double(kFinePositions), kPlaneFractionBits));
        n = 0;
        for (size_t b = 0; b < blocks; ++b)
            if (band < 0 || bands_[b] == band)
                scratch_[n++] = coarseSums_[3 * b + c];
        // Sums of four samples: two more fraction bits; the averaged plane of
        // white noise has half its deviation.
        coarse =
            static_cast<float>(kCoarseBias * 2.0 *
                               whiteSigma(quantile(scratch_.data(), n) / double(kCoarsePositions),
                                          kPlaneFractionBits + 2));
        const double ratio = fine > 0 ? coarse / fine : 1.0;
        level = ratio <= 1.2 ? fine : static_cast<float>(coarse * correlationCorrection(ratio));
    };

    for (int c = 0; c < 3; ++c) {
        NoiseProfile::Plane& plane = out.planes[c];
        bool measured[kBands] = {};
        bool any = false;
        for (int band = 0; band < kBands; ++band) {
            if (out.blocks[band] < kMinBlocks)
                continue;
            measureGroup(c, band, plane.fine[band], plane.coarse[band], plane.level[band]);
            measured[band] = any = true;
        }
        // Too few blocks in every band: one level from all of them.
        if (!any) {
            measureGroup(c, -1, plane.fine[0], plane.coarse[0], plane.level[0]);
            measured[0] = true;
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
