#pragma once
// Block motion between two luma planes: for each 8x8 block of the current
// plane, the displacement in quarter samples at which the reference matches
// it best. The search runs on a pyramid of 2x2 means (where the noise is
// lower), exhaustively on the coarsest level, then from the vectors of the
// block above each block and its neighbours down to the full plane. There the
// fraction of each component comes from the differences one sample either
// side (an equiangular fit of the V they form, to a quarter sample): whole
// positions only, whose noise is the same at each, so interpolation, which
// lowers the reference's noise, cannot pull a block off. Every block of a level is
// found from the level above alone, so the vectors are the same on any
// number of threads.
#include "analysis/motion_kernels.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"

#include <cstdint>

class MotionEstimator {
public:
    static constexpr int kLevels = 4; // the plane and three halvings
    // Samples searched either way on the coarsest level (32 on the plane).
    static constexpr int kSearch = 4;
    // Border that the planes given to estimate must carry (replicated edge
    // samples) on every side; vectors never reach beyond it.
    static constexpr int kBorder = 64;

    // Buffers for planes of this size. Throws std::bad_alloc.
    void init(int32_t width, int32_t height);
    void release();
    // Forgets the vectors of the frame before (at a cut): the search takes
    // each block's vector of the last frame as a candidate.
    void forget();
    // Takes `times` these vectors (one per block) as those of the frame before,
    // for the next estimate: the motion to a frame further away along the
    // same motion.
    void expect(const MotionVector* vectors, int32_t times);

    // Vectors of current against reference: both planes width x height
    // samples at (0, 0) of the pointers, rows `stride` apart, with kBorder
    // samples of border replicated around them.
    void estimate(const uint16_t* current, const uint16_t* reference, int32_t stride);

    int32_t blocksWide() const { return grid_[0].wide; }
    int32_t blocksHigh() const { return grid_[0].high; }
    // Per block, rows of blocksWide(): the vector, and the sum of absolute
    // differences of the block at it.
    const MotionVector* vectors() const { return vectors_.data(); }
    const uint32_t* errors() const { return errors_.data(); }

    // A candidate's cost is its difference plus `penalty` per sample of
    // distance from what the level above found for it (halved on each level
    // above the plane, where the noise is lower), so that where the picture
    // is flat noise alone does not scatter the vectors. In units of the planes.
    uint32_t penalty = 0;
    // A component takes a fraction only where the difference one sample
    // either side rises by at least this much: below it the V is noise.
    uint32_t leastRise = 0;
    WorkerPool* pool = nullptr;

private:
    struct Grid {
        int32_t width = 0, height = 0; // samples of the level
        int32_t wide = 0, high = 0;    // blocks
        int32_t border = 0, stride = 0;
    };
    void buildLevel(int level, int32_t first, int32_t end);
    MotionLevel levelOf(int level, bool revision);
    void searchLevel(int level, int32_t first, int32_t end);
    void reviseLevel(int level, int32_t first, int32_t end);
    void refineRows(int32_t first, int32_t end);
    const uint16_t* levelPlane(int image, int level) const;

    Grid grid_[kLevels];
    // Levels 1 .. kLevels-1 of the current (0) and reference (1) pyramids.
    ZeroedBuffer<uint16_t> pyramid_[2][kLevels];
    ZeroedBuffer<MotionVector> levelVectors_[kLevels]; // whole samples, 1 ..
    // Per level, the vectors of the search, which the revision reads.
    ZeroedBuffer<MotionVector> searched_[kLevels];
    ZeroedBuffer<MotionVector> vectors_, previous_;
    ZeroedBuffer<uint32_t> errors_;
    const uint16_t* planes_[2] = {};
    int32_t planeStride_ = 0;
};
