#include "cpu/bilateral_cpu.h"

#include "core/frame.h"
#include "core/numeric.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int32_t kMargin = 3;
// A buffer of this many pixels or more is refused: 4 bytes per pixel would no
// longer fit a 32-bit size.
constexpr int64_t kMaxBufferPixels = int64_t(1) << 30;
// Rows of pair weights: 3 for the horizontal pass, 2 + 3 + 4 for the rings of
// the vertical pass.
constexpr int32_t kWeightRows = 3 + 2 + 3 + 4;
constexpr int32_t kRingStart[4] = {0, 0, 2, 5};
} // namespace

BilateralCPU::BilateralCPU() : kernels_(bilateral::kernels(simdLevel()))
{
    level = 3;
    maxLevel = 3;
    spatial = 50;
    photometric = 65;
    buildTables();
}

BilateralCPU::~BilateralCPU() = default;

int32_t BilateralCPU::radius() const
{
    // `level` is 1..3 by contract; the tables hold no more than three.
    return std::clamp(level, 1, bilateral::kMaxRadius);
}

void BilateralCPU::buildTables()
{
    using namespace bilateral;
    const Gaussians g = gaussians(spatial, photometric);
    float range[kTableCentre + 1];
    for (int32_t d = 0; d <= kTableCentre; ++d)
        range[d] = gaussianWeight(g.photometricCoefficient, d * d);
    const int32_t filled = radius();
    for (int32_t k = 1; k <= kMaxRadius; ++k) {
        int32_t* table = tables_ + kTableSize * (k - 1) + kTableCentre;
        const float space = k <= filled ? gaussianWeight(g.spatialCoefficient, k * k) : 0.0f;
        for (int32_t d = 0; d <= kTableCentre; ++d) {
            // Both weights lie in [0, 1], so the entry lies in 0..65536.
            const int32_t entry = saturatingTruncate(
                static_cast<double>(range[d]) * static_cast<double>(space) * 65536.0 + 0.5);
            table[d] = entry;
            table[-d] = entry;
        }
    }
}

int32_t BilateralCPU::weight(int32_t k, int32_t d) const
{
    using namespace bilateral;
    if (k < 1 || k > kMaxRadius || d < -kTableCentre || d > kTableCentre)
        return 0;
    return tables_[kTableSize * (k - 1) + kTableCentre + d];
}

void BilateralCPU::init(int32_t width, int32_t height)
{
    // A second init without release frees the old buffers first (the
    // unique_ptr assignments below) instead of leaking them.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    frameCounter_ = 0;
    role_[0] = 0, role_[1] = 1, role_[2] = 2, role_[3] = 3;
    kernels_ = bilateral::kernels(simdLevel());
    buildTables();

    const int64_t paddedWidth = int64_t(width_) + 2 * kMargin;
    const int64_t paddedHeight = int64_t(height_) + 2 * kMargin;
    const int64_t pixels = paddedWidth * paddedHeight;
    release();
    // Rows of pair weights reach 3 pixels into the margins; a multiple of 8
    // keeps every plane aligned.
    const int64_t weightStride = (int64_t(width_) + kMargin + 7) / 8 * 8;
    const int64_t weights = weightStride * 3 * kWeightRows;
    if (pixels >= kMaxBufferPixels || weights >= kMaxBufferPixels)
        throw std::bad_alloc();
    // Zeroed, so that no margin is ever read uninitialised. All four or none:
    // a failure part-way leaves the object without buffers.
    std::unique_ptr<uint32_t[]> fresh[4];
    for (auto& buffer : fresh)
        buffer.reset(new uint32_t[static_cast<size_t>(pixels)]());
    std::unique_ptr<int32_t[]> freshWeights(new int32_t[static_cast<size_t>(weights)]());
    for (int i = 0; i < 4; ++i)
        buffers_[i] = std::move(fresh[i]);
    pairWeights_ = std::move(freshWeights);
    weightStride_ = static_cast<ptrdiff_t>(weightStride);
    paddedWidth_ = static_cast<int32_t>(paddedWidth);
    paddedHeight_ = static_cast<int32_t>(paddedHeight);
}

void BilateralCPU::release()
{
    for (auto& buffer : buffers_)
        buffer.reset();
    pairWeights_.reset();
    weightStride_ = 0;
    paddedWidth_ = 0;
    paddedHeight_ = 0;
}

void BilateralCPU::adjust(float noise, float bias)
{
    applyAdjustment(noise, bias);
    buildTables();
}

void BilateralCPU::setParameters(const IParameters* parameters)
{
    if (applyParameters(parameters))
        buildTables();
}

uint32_t* BilateralCPU::origin(Role role) const
{
    return buffers_[role_[role]].get() + static_cast<ptrdiff_t>(paddedWidth_) * kMargin + kMargin;
}

int32_t* BilateralCPU::horizontalWeights(int32_t k) const
{
    return pairWeights_.get() + 3 * weightStride_ * (k - 1);
}

// The pair of rows (firstRow, firstRow + k); firstRow >= -k.
int32_t* BilateralCPU::verticalWeights(int32_t k, int32_t firstRow) const
{
    const int32_t slot = (firstRow + k + 1) % (k + 1);
    return pairWeights_.get() + 3 * weightStride_ * (3 + kRingStart[k] + slot);
}

void BilateralCPU::copyFrameInto(Role role, const uint8_t* source, int32_t sourcePitch)
{
    uint32_t* rows = origin(role);
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(rows + static_cast<ptrdiff_t>(paddedWidth_) * y, rowAt(source, sourcePitch, y),
                    static_cast<size_t>(width_) * 4);
}

void BilateralCPU::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                             int32_t destinationPitch)
{
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    if (!buffers_[0] || width_ == 0 || height_ == 0)
        return;
    copyFrameInto(Next, source, sourcePitch);
    if (frameCounter_ == 0) {
        copyFrameInto(Current, source, sourcePitch);
        copyFrameInto(Previous, source, sourcePitch);
    }
}

void BilateralCPU::process(bool)
{
    if (buffers_[0] && width_ > 0 && height_ > 0 && destination_) {
        const int32_t r = radius();
        const ptrdiff_t pitch = paddedWidth_;
        const size_t rowBytes = static_cast<size_t>(width_) * 4;
        const uint32_t* previous = origin(Previous);
        const uint32_t* current = origin(Current);
        const uint32_t* next = origin(Next);
        uint32_t* scratch = origin(Scratch);
        uint32_t* horizontal = origin(Previous);
        auto table = [&](int32_t k) {
            return tables_ + bilateral::kTableSize * (k - 1) + bilateral::kTableCentre;
        };

        // The three passes run interleaved by rows, each row soon after its
        // inputs, so that the working set stays in the cache: temporal and
        // horizontal pass of row y, then the vertical pass of row y - r, whose
        // last neighbour is row y. The horizontal pass may overwrite row y of
        // the previous frame because the temporal pass has read it. The bytes
        // are those of three whole-frame passes in turn.
        for (int32_t y = 0; y < height_ + r; ++y) {
            if (y < height_) {
                const uint32_t* around[2] = {previous + pitch * y, next + pitch * y};
                uint32_t* temporal = scratch + pitch * y;
                kernels_.filterRow(reinterpret_cast<uint8_t*>(temporal), current + pitch * y,
                                   around, 1, tables_, width_);
                // The edge pixels repeated 3 times left and right of the row.
                for (int32_t i = 1; i <= kMargin; ++i) {
                    temporal[-i] = temporal[0];
                    temporal[width_ - 1 + i] = temporal[width_ - 1];
                }
                // Each pair (x, x + k) weighs the same seen from either side.
                const uint32_t* beside[2 * bilateral::kMaxRadius];
                const int32_t* besideWeights[2 * bilateral::kMaxRadius];
                for (int32_t k = 1; k <= r; ++k) {
                    int32_t* w = horizontalWeights(k);
                    kernels_.pairWeights(w, weightStride_, temporal - k, temporal, table(k),
                                         width_ + k);
                    beside[2 * (k - 1)] = temporal - k;
                    besideWeights[2 * (k - 1)] = w;
                    beside[2 * (k - 1) + 1] = temporal + k;
                    besideWeights[2 * (k - 1) + 1] = w + k;
                }
                uint32_t* row = horizontal + pitch * y;
                kernels_.average(reinterpret_cast<uint8_t*>(row), temporal, beside, besideWeights,
                                 weightStride_, 2 * r, width_);
                // The edge rows repeated above and below.
                if (y == 0)
                    for (int32_t k = 1; k <= r; ++k)
                        std::memcpy(row - pitch * k, row, rowBytes);
                if (y == height_ - 1)
                    for (int32_t k = 1; k <= r; ++k)
                        std::memcpy(row + pitch * k, row, rowBytes);
            }
            const int32_t yv = y - r;
            if (yv >= 0) {
                auto rowOf = [&](int32_t j) { return horizontal + pitch * j; };
                // Each pair of rows (j, j + k) weighs the same seen from either
                // side: the pair that row yv starts is kept for row yv + k.
                if (yv == 0)
                    for (int32_t k = 1; k <= r; ++k)
                        for (int32_t j = -k; j < 0; ++j)
                            kernels_.pairWeights(verticalWeights(k, j), weightStride_, rowOf(j),
                                                 rowOf(j + k), table(k), width_);
                const uint32_t* above[2 * bilateral::kMaxRadius];
                const int32_t* aboveWeights[2 * bilateral::kMaxRadius];
                for (int32_t k = 1; k <= r; ++k) {
                    int32_t* w = verticalWeights(k, yv);
                    kernels_.pairWeights(w, weightStride_, rowOf(yv), rowOf(yv + k), table(k),
                                         width_);
                    above[2 * (k - 1)] = rowOf(yv - k);
                    aboveWeights[2 * (k - 1)] = verticalWeights(k, yv - k);
                    above[2 * (k - 1) + 1] = rowOf(yv + k);
                    aboveWeights[2 * (k - 1) + 1] = w;
                }
                kernels_.average(rowAt(destination_, destinationPitch_, yv), rowOf(yv), above,
                                 aboveWeights, weightStride_, 2 * r, width_);
            }
        }
    }
    // Previous <- current <- next <- scratch <- previous.
    const int oldPrevious = role_[Previous];
    role_[Previous] = role_[Current];
    role_[Current] = role_[Next];
    role_[Next] = role_[Scratch];
    role_[Scratch] = oldPrevious;
    if (frameCounter_ < INT32_MAX)
        ++frameCounter_;
}

void BilateralCPU::finish() {}
