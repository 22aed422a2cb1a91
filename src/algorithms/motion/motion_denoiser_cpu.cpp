#include "algorithms/motion/motion_denoiser_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kBorder = MotionEstimator::kBorder;

// The constants of the tables: those of the full noise model with the
// looser temporal test that aligned content allows, and a spatial pass of
// shorter reach in luma, whose noise level no longer carries the texture.
PlanarTuning tuning()
{
    PlanarTuning t;
    t.motion = 1.4;
    t.distance = 6.0;
    t.range = 2.5;
    t.leastLevel = 1.0;
    return t;
}
const PlanarTuning kTuning = tuning();

// An 8x8 block whose difference at its vector exceeds this many times what
// noise alone gives it (with the previous output's share) was not followed.
constexpr double kVectorTest = 1.6;
// The search's cost per sample of distance from the predicted vector (or
// from none), in deviations of the luma noise.
constexpr double kPenalty = 2.0;
// A vector takes a fraction where the difference one sample off rises by
// this share of the difference that noise alone gives a block.
constexpr double kLeastRise = 0.1;

} // namespace

void MotionDenoiserCPU::init(int32_t width, int32_t height)
{
    release();
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    const int64_t evenWidth = (w + 1) & ~int64_t{1};
    // The border either side, and room for the kernels' last group past the
    // end of a row and for the last block of eight.
    const int64_t stride = ((evenWidth + 2 * kBorder + 16) + 15) & ~int64_t{15};
    if (stride > std::numeric_limits<int32_t>::max() / 4 ||
        h + 2 * kBorder + 2 > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const int32_t rows = static_cast<int32_t>((h + 1) & ~int64_t{1});
    const size_t plane =
        checkedProduct(static_cast<size_t>(stride), static_cast<size_t>(rows) + 2 * kBorder);
    const size_t planes = checkedProduct(3, plane);
    const int32_t threads = threadsOf(pool);
    const size_t blocks = static_cast<size_t>(stride / 2);
    const size_t blockRows = static_cast<size_t>(rows / 2 + 1);
    const size_t scratch = checkedProduct(blocks + 16, threads);
    try {
        current_.allocate(planes);
        lastSource_.allocate(planes);
        previous_.allocate(planes);
        reference_.allocate(planes);
        smoothed_.allocate(planes);
        smoothedAgain_.allocate(planes);
        output_.allocate(checkedProduct(3 * static_cast<size_t>(stride), threads));
        previousFrames_.allocate(checkedProduct(blocks, blockRows));
        frames_.allocate(checkedProduct(blocks, blockRows));
        difference_.allocate(checkedProduct(3, scratch));
        weight_.allocate(scratch);
        blockLuma_.allocate(scratch);
        lumaDistance_.allocate(scratch);
        gain_.allocate(checkedProduct(checkedProduct(4, static_cast<size_t>(stride)), blockRows) +
                       32);
        estimator_.pool = pool;
        alignedNoise_.pool = pool;
        if (w >= 2 && h >= 2) {
            estimator_.init(static_cast<int32_t>(w), static_cast<int32_t>(h));
            alignedNoise_.init(static_cast<int32_t>(w), static_cast<int32_t>(h));
        }
    } catch (...) {
        release();
        throw;
    }
    width_ = static_cast<int32_t>(w);
    height_ = static_cast<int32_t>(h);
    rows_ = rows;
    stride_ = static_cast<int32_t>(stride);
    blocks_ = static_cast<int32_t>(blocks);
    threads_ = threads;
    plane_ = plane;
    origin_ = static_cast<size_t>(kBorder) * stride + kBorder;
    firstFrame_ = true;
    prepared_ = false;
    // The tables of a source without noise until a level is given: a frame
    // without a whole block of the noise model never gets one, and is still
    // denoised and written.
    adjust(0.0f, 0.0f);
}

void MotionDenoiserCPU::release()
{
    for (Planes* p :
         {&current_, &lastSource_, &previous_, &reference_, &smoothed_, &smoothedAgain_})
        p->reset();
    output_.reset();
    previousFrames_.reset();
    frames_.reset();
    difference_.reset();
    weight_.reset();
    blockLuma_.reset();
    lumaDistance_.reset();
    gain_.reset();
    estimator_.release();
    alignedNoise_.release();
    width_ = height_ = rows_ = stride_ = blocks_ = 0;
}

bool MotionDenoiserCPU::query(int32_t* value, int32_t)
{
    *value = 0;
    return false;
}

void MotionDenoiserCPU::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                  int32_t destinationPitch)
{
    source_ = source;
    sourcePitch_ = sourcePitch;
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    prepared_ = false;
}

void MotionDenoiserCPU::adjust(float noise, float bias)
{
    profile_.valid = false;
    tables_.setLevel(noise, bias, kTuning);
    setTests(bias);
}

void MotionDenoiserCPU::setNoiseProfile(const NE::NoiseProfile& profile, float bias)
{
    if (!profile.valid)
        return;
    profile_ = profile;
    bias_ = bias;
    tables_.setProfile(profile, bias, kTuning);
    setTests(bias);
}

void MotionDenoiserCPU::setTests(float bias)
{
    const double scale =
        1.0 + 0.5 * std::min(std::max(std::isfinite(bias) ? bias : 0.0f, -1.0f), 1.0f);
    double most = 0.0;
    for (int l = 0; l < kLevels; ++l) {
        // The mean magnitude of the difference of two noisy samples is about
        // 0.8 * sqrt(2) deviations; 64 samples with four fraction bits.
        const double level = std::max<double>(tables_.lumaLevel[l], kTuning.leastLevel);
        vectorLimit_[l] =
            static_cast<uint32_t>(kVectorTest * scale * 64.0 * 16.0 * 0.8 * 1.2 * level + 0.5);
        most = std::max(most, level);
    }
    estimator_.penalty = static_cast<uint32_t>(kPenalty * 16.0 * most + 0.5);
    estimator_.leastRise = static_cast<uint32_t>(kLeastRise * 64.0 * 16.0 * 0.8 * 1.2 * most + 0.5);
}

uint16_t* MotionDenoiserCPU::at(Planes& v, int c, int32_t y)
{
    return v.data() + c * plane_ + origin_ + static_cast<ptrdiff_t>(stride_) * y;
}

// Rows [first, end) of the source into the planes, with their side borders.
void MotionDenoiserCPU::convertRows(int32_t first, int32_t end)
{
    const YCbCrKernels& convert = ycbcrKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    end = std::min(end, height_);
    for (int32_t y = first; y < end; ++y)
        convert.toPlanesRow(source_ + static_cast<ptrdiff_t>(sourcePitch_) * y,
                            PlaneRows{{at(current_, 0, y), at(current_, 1, y), at(current_, 2, y)}},
                            width_, k);
    padColumns(current_, first, end);
}

void MotionDenoiserCPU::padColumns(Planes& v, int32_t first, int32_t end)
{
    end = std::min(end, height_);
    for (int c = 0; c < 3; ++c)
        for (int32_t y = first; y < end; ++y) {
            uint16_t* row = at(v, c, y);
            std::fill(row - kBorder, row, row[0]);
            std::fill(row + width_, row + stride_ - kBorder, row[width_ - 1]);
        }
}

// The rows above and below the frame (from row height - 1 on) as copies of
// its first and last row, side borders included.
void MotionDenoiserCPU::padRows(Planes& v)
{
    for (int c = 0; c < 3; ++c) {
        const uint16_t* top = at(v, c, 0) - kBorder;
        const uint16_t* bottom = at(v, c, height_ - 1) - kBorder;
        for (int32_t r = 1; r <= kBorder; ++r)
            std::memcpy(at(v, c, -r) - kBorder, top, sizeof(uint16_t) * stride_);
        for (int32_t y = height_; y < rows_ + kBorder; ++y)
            std::memcpy(at(v, c, y) - kBorder, bottom, sizeof(uint16_t) * stride_);
    }
}

void MotionDenoiserCPU::prepare()
{
    if (width_ < 2 || height_ < 2)
        return;
    forEachBand(pool, Bands(height_, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) { convertRows(first, end); });
    padRows(current_);
    prepared_ = true;
}

void MotionDenoiserCPU::sourcePlanes(const uint16_t* planes[3]) const
{
    for (int c = 0; c < 3; ++c)
        planes[c] = current_.data() + c * plane_ + origin_;
}

// Block rows [first, end): the previous output and the frames it averaged
// moved along the vectors. A block whose vector does not match within the
// noise starts again.
void MotionDenoiserCPU::compensateRows(int32_t first, int32_t end, int32_t)
{
    const MotionKernels& kernels = motionKernels();
    const int32_t wide = estimator_.blocksWide();
    const MotionVector* vectors = estimator_.vectors();
    const uint32_t* errors = estimator_.errors();
    const int32_t usedBlocks = ((width_ + 1) & ~1) / 2;
    const int32_t blockRows = rows_ / 2;
    for (int32_t y = 2 * first; y < 2 * end; ++y) {
        const int32_t by = std::min(y / kMotionBlock, estimator_.blocksHigh() - 1);
        for (int c = 0; c < 3; ++c)
            kernels.compensateRow(CompensateRow{at(previous_, c, 0), stride_, y,
                                                vectors + static_cast<size_t>(by) * wide, wide,
                                                at(reference_, c, y)});
    }
    for (int32_t m = first; m < end; ++m) {
        const int32_t by = std::min(2 * m / kMotionBlock, estimator_.blocksHigh() - 1);
        const uint16_t* luma[2] = {at(current_, 0, 2 * m), at(current_, 0, 2 * m + 1)};
        uint8_t* frames = frames_.data() + static_cast<size_t>(m) * blocks_;
        for (int32_t b = 0; b < usedBlocks; ++b) {
            const size_t i = static_cast<size_t>(by) * wide + 2 * b / kMotionBlock;
            const MotionVector v = vectors[i];
            const int32_t sum =
                luma[0][2 * b] + luma[0][2 * b + 1] + luma[1][2 * b] + luma[1][2 * b + 1];
            const int level = std::min(sum >> 10, kLevels - 1);
            if (errors[i] > vectorLimit_[level]) {
                frames[b] = 0;
                continue;
            }
            // The block the content came from, to the nearest sample.
            const int32_t sx =
                std::min(std::max((2 * b + wholeOf(v.x + 2)) >> 1, 0), usedBlocks - 1);
            const int32_t sy =
                std::min(std::max((2 * m + wholeOf(v.y + 2)) >> 1, 0), blockRows - 1);
            frames[b] = previousFrames_[static_cast<size_t>(sy) * blocks_ + sx];
        }
    }
}

// The spatial pass of row y of plane c of `input` into `out`, the chroma
// guided by the luma of the temporal output.
SpatialRow MotionDenoiserCPU::spatialRow(Planes& input, int c, int32_t y, uint16_t* out)
{
    auto row = [&](Planes& v, int p, int32_t r) {
        return at(v, p, std::min(std::max(r, 0), height_ - 1));
    };
    auto gain = [&](int p) {
        return gain_.data() + (static_cast<size_t>(p) * (rows_ / 2) + y / 2) * stride_;
    };
    SpatialRow s{};
    for (int r = 0; r < 3; ++r)
        s.rows[r] = row(input, c, y - 1 + r);
    if (c > 0) {
        for (int r = 0; r < 3; ++r)
            s.guide[r] = row(reference_, 0, y - 1 + r);
        s.guideGain = gain(3);
    }
    s.gain = gain(c);
    s.out = out;
    s.width = width_;
    return s;
}

void MotionDenoiserCPU::process(bool sceneChange)
{
    if (width_ < 2 || height_ < 2) {
        for (int32_t y = 0; y < height_; ++y)
            std::copy(source_ + static_cast<ptrdiff_t>(sourcePitch_) * y,
                      source_ + static_cast<ptrdiff_t>(sourcePitch_) * y + 4 * width_,
                      destination_ + static_cast<ptrdiff_t>(destinationPitch_) * y);
        return;
    }
    const YCbCrKernels& convert = ycbcrKernels();
    const PlanarKernels& kernels = planarKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    const bool restart = firstFrame_ || sceneChange;
    firstFrame_ = false;
    const int32_t evenWidth = (width_ + 1) & ~1;
    const int32_t usedBlocks = evenWidth / 2;

    // The source into planes and the previous output's borders; then the
    // motion of the one onto the other.
    const bool converted = prepared_;
    prepared_ = false;
    std::swap(previous_, reference_);
    std::swap(previousFrames_, frames_);
    forEachBand(pool, Bands(height_, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) {
                    if (!converted)
                        convertRows(first, end);
                    if (!restart)
                        padColumns(previous_, first, end);
                });
    if (!converted)
        padRows(current_);
    if (restart)
        estimator_.forget();
    else {
        padRows(previous_);
        estimator_.estimate(at(current_, 0, 0), at(previous_, 0, 0), stride_);
        if (profile_.valid) {
            const uint16_t* current[3] = {at(current_, 0, 0), at(current_, 1, 0),
                                          at(current_, 2, 0)};
            const uint16_t* last[3] = {at(lastSource_, 0, 0), at(lastSource_, 1, 0),
                                       at(lastSource_, 2, 0)};
            alignedNoise_.measure(current, last, stride_, estimator_.vectors());
            NE::NoiseProfile refined = profile_;
            alignedNoise_.refine(refined);
            tables_.setProfile(refined, bias_, kTuning);
            setTests(bias_);
        }
    }

    auto temporal = [&](int32_t first, int32_t end, int32_t thread) {
        if (restart) {
            for (int c = 0; c < 3; ++c)
                for (int32_t y = 2 * first; y < 2 * end; ++y)
                    std::copy(at(current_, c, y), at(current_, c, y) + evenWidth,
                              at(reference_, c, y));
            const size_t endFrames =
                end == rows_ / 2 ? frames_.size() : static_cast<size_t>(end) * blocks_;
            std::fill(frames_.begin() + static_cast<ptrdiff_t>(first) * blocks_,
                      frames_.begin() + static_cast<ptrdiff_t>(endFrames), 0);
        } else {
            compensateRows(first, end, thread);
            const size_t scratch = static_cast<size_t>(blocks_) + 16;
            int16_t* difference = difference_.data() + 3 * scratch * thread;
            int16_t* weight = weight_.data() + scratch * thread;
            uint16_t* blockLuma = blockLuma_.data() + scratch * thread;
            uint16_t* lumaDistance = lumaDistance_.data() + scratch * thread;
            for (int32_t m = first; m < end; ++m) {
                BlockDifferencesRow row{};
                for (int c = 0; c < 3; ++c) {
                    for (int r = 0; r < 2; ++r) {
                        row.current[c][r] = at(current_, c, 2 * m + r);
                        row.reference[c][r] = at(reference_, c, 2 * m + r);
                    }
                    row.difference[c] = difference + c * scratch;
                }
                row.luma = blockLuma;
                row.lumaDistance = lumaDistance;
                row.blocks = usedBlocks;
                kernels.blockDifferencesRow(row);
                TemporalTestRow test{};
                for (int c = 0; c < 3; ++c) {
                    test.difference[c] = row.difference[c];
                    test.threshold[c] = tables_.threshold[c];
                    test.reciprocal[c] = tables_.reciprocal[c];
                }
                test.luma = blockLuma;
                test.lumaDistance = lumaDistance;
                test.frames = frames_.data() + static_cast<size_t>(m) * blocks_;
                test.weight = weight;
                test.blocks = usedBlocks;
                test.distanceThreshold = tables_.distanceThreshold;
                test.weights = tables_.blendWeights;
                kernels.temporalTestRow(test);
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 2; ++r)
                        kernels.temporalBlendRow(at(current_, c, 2 * m + r),
                                                 at(reference_, c, 2 * m + r), weight, evenWidth);
            }
        }
        for (int32_t m = first; m < end; ++m) {
            SpatialGainsRow row{};
            row.luma[0] = at(reference_, 0, 2 * m);
            row.luma[1] = at(reference_, 0, 2 * m + 1);
            row.frames = frames_.data() + static_cast<size_t>(m) * blocks_;
            for (int c = 0; c < 3; ++c)
                row.table[c] = &tables_.spatialGain[c][0][0];
            row.guideShift = 1;
            for (int c = 0; c < 4; ++c)
                row.gain[c] = gain_.data() + (static_cast<size_t>(c) * (rows_ / 2) + m) * stride_;
            row.blocks = usedBlocks;
            kernels.spatialGainsRow(row);
        }
    };

    const int* passCount = tables_.spatialPasses;
    const int passes = std::max({passCount[0], passCount[1], passCount[2]});
    auto passOutput = [&](int pass) -> Planes& {
        return pass == 0 ? reference_ : pass % 2 ? smoothed_ : smoothedAgain_;
    };
    auto spatial = [&](int pass, int32_t first, int32_t end, int32_t thread) {
        if (pass < passes) {
            for (int c = 0; c < 3; ++c)
                if (pass < passCount[c])
                    for (int32_t y = first; y < end; ++y)
                        kernels.spatialRow(
                            spatialRow(passOutput(pass - 1), c, y, at(passOutput(pass), c, y)));
            return;
        }
        for (int32_t y = first; y < end; ++y) {
            uint16_t* out[3];
            for (int c = 0; c < 3; ++c) {
                out[c] = output_.data() + (3 * static_cast<size_t>(thread) + c) * stride_;
                kernels.spatialRow(spatialRow(passOutput(passCount[c] - 1), c, y, out[c]));
            }
            convert.fromPlanesRow(ConstPlaneRows{{out[0], out[1], out[2]}},
                                  destination_ + static_cast<ptrdiff_t>(destinationPitch_) * y,
                                  width_, k);
        }
    };
    forEachBandInSteps(pool, Bands(rows_ / 2, kBandRows / 2, threads_), passes + 1,
                       [&](int32_t step, int32_t first, int32_t end, int32_t thread) {
                           if (step == 0)
                               temporal(first, end, thread);
                           else
                               spatial(step, 2 * first, std::min(2 * end, height_), thread);
                       });
    // The source of this frame is the one before for the next.
    std::swap(current_, lastSource_);
}
