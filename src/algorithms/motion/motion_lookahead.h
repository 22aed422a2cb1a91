#pragma once
// The later frames of the motion denoiser's delayed output: the sources of
// up to kMostDelay frames after the centre frame, the vectors of the centre
// onto each, and the step that averages them into the centre's recursive
// estimate. Each 2x2 block of a later frame, moved onto the centre along its
// 8x8 block's vector, counts as one more frame where its difference with the
// estimate is what noise explains, as half a frame where it is near, and not
// at all where it is not (or its 8x8 block did not match); the estimate of
// n frames then takes it with weight 1 / (n + the frames so far), n at most
// kMostMovingFrames where the block moves. Nothing of
// the later frames enters the estimate that the next frame recurses from.
#include "algorithms/noise_model/planar_frame.h"
#include "algorithms/noise_model/planar_tables.h"
#include "analysis/motion_estimator.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"

#include <cstdint>

class MotionLookahead {
public:
    static constexpr int kMostDelay = kMostMotionDelay;
    using Planes = PlanarFrame::Planes;

    // Buffers for `delay` later frames of the frame's size and `threads`
    // threads (the frame allocated). Throws std::bad_alloc; then nothing is held.
    void allocate(const PlanarFrame& frame, int delay, int32_t threads, WorkerPool* pool);
    void release();
    int delay() const { return delay_; }

    // The tests of the later frames from the noise levels (the same as the
    // recursive step's tables take) and bias -1 .. +1.
    void setLevel(float noise, float bias);
    void setProfile(const NE::NoiseProfile& profile, float bias);

    // Vectors of the centre (frame.current) onto each of the first `count`
    // later frames.
    void estimate(PlanarFrame& frame, int count);
    // Forgets the vectors of the frame before (at a cut).
    void forget();
    // Block rows [first, end) of the estimate (frame.reference, with
    // frame.frames) averaged with the first `count` later frames; the frames
    // each block averaged become frame.frames. `past` holds the vectors the
    // estimate came along (whether a block moves).
    void averageRows(PlanarFrame& frame, int count, int32_t first, int32_t end, int32_t thread,
                     const MotionEstimator& past);

    // The sources of the later frames, in order (planes like the frame's).
    Planes later[kMostDelay];

private:
    void setTests(float bias);
    uint16_t* alignedRow(int32_t thread, int k, int c, int32_t y);
    void compensate(PlanarFrame& frame, int k, int32_t first, int32_t end, int32_t thread);
    void averageChunk(PlanarFrame& frame, int count, int32_t first, int32_t end, int32_t thread,
                      const MotionEstimator& past);

    int delay_ = 0;
    MotionEstimator estimators_[kMostDelay];
    PlanarTables tables_;
    // Per thread and later frame, the rows of one row of motion blocks of it
    // moved onto the centre (three planes, rows alignedStride_ apart).
    ZeroedBuffer<uint16_t> aligned_;
    size_t alignedStride_ = 0;
    // Per luma level: an 8x8 block's difference that noise explains (two
    // sources, no estimate's share); half of it counts whole.
    uint32_t vectorLimit_[kPlanarLevels] = {};
    // Per thread: block scratch.
    ZeroedBuffer<int16_t> difference_, weight_, blend_;
    ZeroedBuffer<uint16_t> luma_, lumaDistance_;
    ZeroedBuffer<uint8_t> test_, total_, start_;
    size_t scratch_ = 0;
};
