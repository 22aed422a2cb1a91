#include "algorithms/motion/motion_lookahead.h"

#include "algorithms/motion/motion_tests.h"
#include "analysis/motion_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

// The test of a later frame against the estimate: the recursive step's,
// looser by the later frame's own noise, which the estimate's tables count
// as a fifth.
PlanarTuning tuning()
{
    PlanarTuning t;
    t.motion = 1.4 * 1.3;
    t.distance = 6.0 * 1.3;
    t.leastLevel = 1.0;
    return t;
}
const PlanarTuning kTuning = tuning();

// An 8x8 block of a later frame whose difference at its vector exceeds this
// many times what the noise of two sources gives it is not taken; below half
// of it, it is taken whole. Looser than the recursive step's: the block test
// of each 2x2 block decides the rest.
constexpr double kVectorTest = 2.5;

// The weights of the block test (temporalTestRow on blocks of two frames):
// moved 0, near half a frame, still a whole one, in halves.
constexpr int kTestFrames = 2;
constexpr int16_t kTestWeights[kPlanarMaxFrames] = {0, 1, 0, 2};

// Against a later frame, the recursive estimate of a block that moves counts
// as this many frames at the most: carried along interpolated vectors, its
// error is more than its frame count says. One that stands still counts them
// all.
constexpr int kMostMovingFrames = 3;

} // namespace

void MotionLookahead::allocate(const PlanarFrame& frame, int delay, int32_t threads,
                               WorkerPool* pool)
{
    release();
    delay = std::min(std::max(delay, 0), kMostDelay);
    if (delay == 0)
        return;
    try {
        for (int k = 0; k < delay; ++k) {
            frame.allocatePlanes(later[k]);
            estimators_[k].pool = pool;
            estimators_[k].init(frame.width, frame.height);
        }
        scratch_ = static_cast<size_t>(frame.blocks) + 16;
        const size_t all = checkedProduct(scratch_, std::max(threads, 1));
        alignedStride_ = static_cast<size_t>(frame.stride);
        aligned_.allocate(checkedProduct(
            checkedProduct(alignedStride_, 3 * kMotionBlock * static_cast<size_t>(delay)),
            std::max(threads, 1)));
        difference_.allocate(checkedProduct(3, all));
        weight_.allocate(all);
        blend_.allocate(all);
        luma_.allocate(all);
        lumaDistance_.allocate(all);
        test_.allocate(all);
        total_.allocate(all);
        start_.allocate(all);
    } catch (...) {
        release();
        throw;
    }
    delay_ = delay;
}

void MotionLookahead::release()
{
    for (int k = 0; k < kMostDelay; ++k) {
        later[k].reset();
        estimators_[k].release();
    }
    aligned_.reset();
    alignedStride_ = 0;
    for (auto* b : {&difference_, &weight_, &blend_})
        b->reset();
    luma_.reset();
    lumaDistance_.reset();
    test_.reset();
    total_.reset();
    start_.reset();
    scratch_ = 0;
    delay_ = 0;
}

void MotionLookahead::setLevel(float noise, float bias)
{
    tables_.setLevel(noise, bias, kTuning);
    setTests(bias);
}

void MotionLookahead::setProfile(const NE::NoiseProfile& profile, float bias)
{
    if (!profile.valid)
        return;
    tables_.setProfile(profile, bias, kTuning);
    setTests(bias);
}

// Two sources: the difference of two samples has sqrt(2) deviations.
void MotionLookahead::setTests(float bias)
{
    const MotionTests tests =
        motionTests(tables_.lumaLevel, kTuning.leastLevel, kVectorTest, std::sqrt(2.0), bias);
    std::copy(tests.vectorLimit, tests.vectorLimit + kPlanarLevels, vectorLimit_);
    for (MotionEstimator& e : estimators_) {
        e.penalty = tests.penalty;
        e.leastRise = tests.leastRise;
    }
}

void MotionLookahead::forget()
{
    for (int k = 0; k < delay_; ++k)
        estimators_[k].forget();
}

void MotionLookahead::estimate(PlanarFrame& frame, int count)
{
    // A frame further on starts from the motion to the first, that many
    // times over.
    for (int k = 0; k < std::min(count, delay_); ++k) {
        if (k > 0)
            estimators_[k].expect(estimators_[0].vectors(), k + 1);
        estimators_[k].estimate(frame.at(frame.current, 0, 0), frame.at(later[k], 0, 0),
                                frame.stride);
    }
}

// Row y of plane c of later frame k moved onto the centre, in the thread's
// rows of one row of motion blocks.
uint16_t* MotionLookahead::alignedRow(int32_t thread, int k, int c, int32_t y)
{
    const size_t row = ((static_cast<size_t>(thread) * delay_ + k) * 3 + c) * kMotionBlock +
                       static_cast<size_t>(y % kMotionBlock);
    return aligned_.data() + row * alignedStride_;
}

// Block rows [first, end), inside one row of motion blocks, of later frame k
// moved along its vectors.
void MotionLookahead::compensate(PlanarFrame& frame, int k, int32_t first, int32_t end,
                                 int32_t thread)
{
    const MotionKernels& kernels = motionKernels();
    const MotionEstimator& e = estimators_[k];
    const int32_t wide = e.blocksWide();
    const int32_t y = 2 * first;
    const int32_t by = std::min(y / kMotionBlock, e.blocksHigh() - 1);
    for (int c = 0; c < 3; ++c)
        kernels.compensateRow(CompensateRow{frame.at(later[k], c, 0), frame.stride, y,
                                            2 * (end - first),
                                            e.vectors() + static_cast<size_t>(by) * wide, wide,
                                            alignedRow(thread, k, c, y),
                                            static_cast<int32_t>(alignedStride_)});
}

void MotionLookahead::averageRows(PlanarFrame& frame, int count, int32_t first, int32_t end,
                                  int32_t thread, const MotionEstimator& past)
{
    count = std::min(count, delay_);
    if (count <= 0)
        return;
    // A row of motion blocks at a time: each later frame moved along its
    // vectors, then averaged in a row of 2x2 blocks at a time.
    constexpr int32_t kChunk = kMotionBlock / 2;
    for (int32_t chunk = first; chunk < end;) {
        const int32_t chunkEnd = std::min(end, (chunk / kChunk + 1) * kChunk);
        for (int k = 0; k < count; ++k)
            compensate(frame, k, chunk, chunkEnd, thread);
        averageChunk(frame, count, chunk, chunkEnd, thread, past);
        chunk = chunkEnd;
    }
}

void MotionLookahead::averageChunk(PlanarFrame& frame, int count, int32_t first, int32_t end,
                                   int32_t thread, const MotionEstimator& past)
{
    const PlanarKernels& kernels = planarKernels();
    const int32_t evenWidth = (frame.width + 1) & ~1;
    const int32_t blocks = evenWidth / 2;
    int16_t* difference = difference_.data() + 3 * scratch_ * thread;
    int16_t* weight = weight_.data() + scratch_ * thread;
    int16_t* blend = blend_.data() + scratch_ * thread;
    uint16_t* luma = luma_.data() + scratch_ * thread;
    uint16_t* lumaDistance = lumaDistance_.data() + scratch_ * thread;
    uint8_t* test = test_.data() + scratch_ * thread;
    uint8_t* total = total_.data() + scratch_ * thread;
    uint8_t* start = start_.data() + scratch_ * thread;
    for (int32_t m = first; m < end; ++m) {
        uint8_t* frames = frame.frames.data() + static_cast<size_t>(m) * frame.blocks;
        // In halves: the estimate's frames, then each later frame's share.
        const MotionVector* moved =
            past.vectors() +
            static_cast<size_t>(std::min(2 * m / kMotionBlock, past.blocksHigh() - 1)) *
                past.blocksWide();
        for (int32_t b = 0; b < blocks; ++b) {
            const MotionVector v = moved[2 * b / kMotionBlock];
            const int most = (v.x | v.y) ? kMostMovingFrames : kPlanarMaxFrames;
            start[b] = total[b] = static_cast<uint8_t>(2 * std::min(frames[b] + 1, most));
        }
        for (int k = 0; k < count; ++k) {
            const MotionEstimator& e = estimators_[k];
            const int32_t by = std::min(2 * m / kMotionBlock, e.blocksHigh() - 1);
            const uint32_t* errors = e.errors() + static_cast<size_t>(by) * e.blocksWide();
            BlockDifferencesRow row{};
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 2; ++r) {
                    row.current[c][r] = alignedRow(thread, k, c, 2 * m + r);
                    row.reference[c][r] = frame.at(frame.reference, c, 2 * m + r);
                }
                row.difference[c] = difference + c * scratch_;
            }
            row.luma = luma;
            row.lumaDistance = lumaDistance;
            row.blocks = blocks;
            kernels.blockDifferencesRow(row);
            std::fill(test, test + blocks, static_cast<uint8_t>(kTestFrames));
            kernels.temporalTestRow(tables_.testRow(row, test, weight, kTestWeights));
            for (int32_t b = 0; b < blocks; ++b) {
                const int level = std::min(luma[b] >> 10, kPlanarLevels - 1);
                const uint32_t error = errors[2 * b / kMotionBlock];
                const int most = error > vectorLimit_[level]       ? 0
                                 : 2 * error > vectorLimit_[level] ? 1
                                                                   : 2;
                const int share = std::min<int>(weight[b], most);
                total[b] = static_cast<uint8_t>(total[b] + share);
                // share / total of the later block, in 15 bits.
                blend[b] = static_cast<int16_t>((32768 * share + total[b] / 2) / total[b]);
            }
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 2; ++r)
                    kernels.temporalBlendRow(alignedRow(thread, k, c, 2 * m + r),
                                             frame.at(frame.reference, c, 2 * m + r), blend,
                                             evenWidth);
        }
        for (int32_t b = 0; b < blocks; ++b)
            frames[b] = static_cast<uint8_t>(
                std::min(frames[b] + (total[b] - start[b]) / 2, kPlanarMaxFrames - 1));
    }
}
