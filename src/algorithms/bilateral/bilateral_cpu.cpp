#include "algorithms/bilateral/bilateral_cpu.h"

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
// Rows per band at the least: 2 * kMaxRadius, so that the rows near two seams
// never meet, and some more to keep the seams few.
constexpr int32_t kBandRows = 16;
} // namespace

BilateralCPU::BilateralCPU() : kernels_(bilateral::kernels(simdLevel()))
{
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

void BilateralCPU::init(int32_t width, int32_t height, const RunContext& run)
{
    // The scratch is sized for the pool's threads.
    pool_ = run.pool;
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
    const int32_t sets = threadsOf(pool_);
    const int64_t weights = weightStride * 3 * kWeightRows * sets;
    if (pixels >= kMaxBufferPixels || weights >= kMaxBufferPixels)
        throw std::bad_alloc();
    // Zeroed, so that no margin is ever read uninitialised. All four or none:
    // a failure part-way leaves the object without buffers.
    ZeroedArray<uint32_t> fresh[4];
    for (auto& buffer : fresh)
        buffer = zeroedArray<uint32_t>(static_cast<size_t>(pixels));
    ZeroedArray<int32_t> freshWeights = zeroedArray<int32_t>(static_cast<size_t>(weights));
    for (int i = 0; i < 4; ++i)
        buffers_[i] = std::move(fresh[i]);
    pairWeights_ = std::move(freshWeights);
    weightStride_ = static_cast<ptrdiff_t>(weightStride);
    weightSets_ = sets;
    paddedWidth_ = static_cast<int32_t>(paddedWidth);
    paddedHeight_ = static_cast<int32_t>(paddedHeight);
}

void BilateralCPU::release()
{
    for (auto& buffer : buffers_)
        buffer.reset();
    pairWeights_.reset();
    weightStride_ = 0;
    weightSets_ = 0;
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

int32_t* BilateralCPU::weightSet(int32_t thread) const
{
    return pairWeights_.get() + 3 * weightStride_ * kWeightRows * thread;
}

int32_t* BilateralCPU::horizontalWeights(int32_t* set, int32_t k) const
{
    return set + 3 * weightStride_ * (k - 1);
}

// The pair of rows (firstRow, firstRow + k); firstRow >= -k.
int32_t* BilateralCPU::verticalWeights(int32_t* set, int32_t k, int32_t firstRow) const
{
    const int32_t slot = (firstRow + k + 1) % (k + 1);
    return set + 3 * weightStride_ * (3 + kRingStart[k] + slot);
}

// In bands on the pool's threads: the copies need no scratch, and the first
// frame's copies touch the fresh buffers' pages on every thread.
void BilateralCPU::copySource(const uint8_t* source, int32_t sourcePitch)
{
    const Role roles[] = {Next, Current, Previous};
    const int count = frameCounter_ == 0 ? 3 : 1;
    forEachBand(pool_, Bands(height_, kBandRows, threadsOf(pool_)),
                [&](int32_t first, int32_t end, int32_t) {
                    for (int i = 0; i < count; ++i) {
                        uint32_t* rows = origin(roles[i]);
                        for (int32_t y = first; y < end; ++y)
                            std::memcpy(rows + static_cast<ptrdiff_t>(paddedWidth_) * y,
                                        rowAt(source, sourcePitch, y),
                                        static_cast<size_t>(width_) * 4);
                    }
                });
}

void BilateralCPU::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                             int32_t destinationPitch)
{
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    if (!buffers_[0] || width_ == 0 || height_ == 0)
        return;
    copySource(source, sourcePitch);
}

const int32_t* BilateralCPU::table(int32_t k) const
{
    return tables_ + bilateral::kTableSize * (k - 1) + bilateral::kTableCentre;
}

// The temporal pass of row y into the scratch frame, then the horizontal pass
// from there into the previous frame's row y, which the temporal pass has
// read.
void BilateralCPU::horizontalRow(int32_t y, int32_t* set) const
{
    const int32_t r = radius();
    const ptrdiff_t pitch = paddedWidth_;
    const uint32_t* around[2] = {origin(Previous) + pitch * y, origin(Next) + pitch * y};
    uint32_t* temporal = origin(Scratch) + pitch * y;
    kernels_.filterRow(reinterpret_cast<uint8_t*>(temporal), origin(Current) + pitch * y, around, 1,
                       tables_, width_);
    // The edge pixels repeated 3 times left and right of the row.
    for (int32_t i = 1; i <= kMargin; ++i) {
        temporal[-i] = temporal[0];
        temporal[width_ - 1 + i] = temporal[width_ - 1];
    }
    // Each pair (x, x + k) weighs the same seen from either side.
    const uint32_t* beside[2 * bilateral::kMaxRadius];
    const int32_t* besideWeights[2 * bilateral::kMaxRadius];
    for (int32_t k = 1; k <= r; ++k) {
        int32_t* w = horizontalWeights(set, k);
        kernels_.pairWeights(w, weightStride_, temporal - k, temporal, table(k), width_ + k);
        beside[2 * (k - 1)] = temporal - k;
        besideWeights[2 * (k - 1)] = w;
        beside[2 * (k - 1) + 1] = temporal + k;
        besideWeights[2 * (k - 1) + 1] = w + k;
    }
    uint32_t* row = origin(Previous) + pitch * y;
    kernels_.average(reinterpret_cast<uint8_t*>(row), temporal, beside, besideWeights,
                     weightStride_, 2 * r, width_);
    // The edge rows repeated above and below.
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    if (y == 0)
        for (int32_t k = 1; k <= r; ++k)
            std::memcpy(row - pitch * k, row, rowBytes);
    if (y == height_ - 1)
        for (int32_t k = 1; k <= r; ++k)
            std::memcpy(row + pitch * k, row, rowBytes);
}

// Each pair of rows (j, j + k) weighs the same seen from either side: the
// pair that a row starts is kept in the ring for row j + k. The rows from
// `first` on find the pairs that start above them here.
void BilateralCPU::startVerticalRing(int32_t first, int32_t* set) const
{
    const uint32_t* horizontal = origin(Previous);
    const ptrdiff_t pitch = paddedWidth_;
    for (int32_t k = 1; k <= radius(); ++k)
        for (int32_t j = first - k; j < first; ++j)
            kernels_.pairWeights(verticalWeights(set, k, j), weightStride_, horizontal + pitch * j,
                                 horizontal + pitch * (j + k), table(k), width_);
}

// The vertical pass of row y into the destination: rows y - r ... y + r of
// the horizontal pass must be done.
void BilateralCPU::verticalRow(int32_t y, int32_t* set) const
{
    const uint32_t* horizontal = origin(Previous);
    const ptrdiff_t pitch = paddedWidth_;
    auto rowOf = [&](int32_t j) { return horizontal + pitch * j; };
    const int32_t r = radius();
    const uint32_t* above[2 * bilateral::kMaxRadius];
    const int32_t* aboveWeights[2 * bilateral::kMaxRadius];
    for (int32_t k = 1; k <= r; ++k) {
        int32_t* w = verticalWeights(set, k, y);
        kernels_.pairWeights(w, weightStride_, rowOf(y), rowOf(y + k), table(k), width_);
        above[2 * (k - 1)] = rowOf(y - k);
        aboveWeights[2 * (k - 1)] = verticalWeights(set, k, y - k);
        above[2 * (k - 1) + 1] = rowOf(y + k);
        aboveWeights[2 * (k - 1) + 1] = w;
    }
    kernels_.average(rowAt(destination_, destinationPitch_, y), rowOf(y), above, aboveWeights,
                     weightStride_, 2 * r, width_);
}

void BilateralCPU::process(bool)
{
    if (buffers_[0] && width_ > 0 && height_ > 0 && destination_) {
        // Without the scratch of init (a failed one), this thread alone.
        WorkerPool* pool = threadsOf(pool_) <= weightSets_ ? pool_ : nullptr;
        const Bands bands(height_, kBandRows, threadsOf(pool));
        const int32_t r = radius();
        // Per band, the passes run interleaved by rows, each row soon after
        // its inputs, so that the working set stays in the cache: temporal and
        // horizontal pass of row y, then the vertical pass of row y - r, whose
        // last neighbour is row y. Rows within r of another band wait for the
        // second step, when all bands are through the horizontal pass. The
        // bytes are those of three whole-frame passes in turn.
        forEachBand(pool, bands, [&](int32_t first, int32_t end, int32_t thread) {
            int32_t* set = weightSet(thread);
            const int32_t top = first == 0 ? 0 : first + r;
            const int32_t bottom = end == height_ ? height_ : end - r;
            for (int32_t y = first; y < end + r; ++y) {
                if (y < end)
                    horizontalRow(y, set);
                const int32_t yv = y - r;
                if (yv == top && yv < bottom)
                    startVerticalRing(top, set);
                if (yv >= top && yv < bottom)
                    verticalRow(yv, set);
            }
        });
        // The rows around each seam between bands; bands are at least 2r rows
        // high, so these never overlap.
        if (bands.count() > 1) {
            const Bands seams(bands.count() - 1, 1, threadsOf(pool));
            forEachBand(pool, seams, [&](int32_t firstSeam, int32_t endSeam, int32_t thread) {
                int32_t* set = weightSet(thread);
                for (int32_t i = firstSeam; i < endSeam; ++i) {
                    const int32_t seam = bands.first(i + 1);
                    const int32_t top = seam - r;
                    const int32_t bottom = std::min(seam + r, height_);
                    startVerticalRing(top, set);
                    for (int32_t y = top; y < bottom; ++y)
                        verticalRow(y, set);
                }
            });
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
