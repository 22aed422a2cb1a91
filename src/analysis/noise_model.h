#pragma once
// The noise of a frame per plane of its own YCbCr, as a function of the
// intensity: a noise level function over luma bands, measured at the finest
// scale and on the 2x2-averaged plane so that correlated noise (demosaicked,
// compressed, grain) is seen, and robust against texture by taking a low
// quantile of the levels of 16x16 blocks in each band.
#include "analysis/ycbcr.h"
#include "core/worker_pool.h"

#include <cstdint>
#include <vector>

namespace NE {

struct NoiseProfile {
    static constexpr int kBands = 8; // luma bands of 32 levels each
    static constexpr int kBlockSize = 16;
    struct Plane {
        // Standard deviations in 8-bit units of the plane, per band:
        float fine[kBands];   // from the finest scale, as white noise would read
        float coarse[kBands]; // from the 2x2-averaged plane, scaled as white noise
        float level[kBands];  // the model's level: the two combined
        // The coarse reading that the level stands on: the coarse one, or
        // the fine one where the noise is white or the coarse one is texture.
        float coarseNoise[kBands];
        // Root mean squares over the frame's blocks of level, fine and coarse.
        float overall, overallFine, overallCoarse;
    };
    Plane planes[3];        // Y, Cb, Cr
    int32_t blocks[kBands]; // blocks that fell in each band
    bool valid = false;     // false when the frame has no whole block

    // Every reading the lower of this one's and `other`'s (both valid).
    void keepLower(const NoiseProfile& other);
    // The level of a plane at 8-bit luma `intensity`, interpolated between
    // the centres of the bands.
    float levelAt(int plane, float intensity) const;
    // The deviation of the noise's 2x2 mean at that intensity. With lag-one
    // correlation rho, the mixed difference reads fine = level * (1 - rho)
    // and the 2x2 mean has the deviation level * (1 + rho) / 2 = level -
    // fine / 2: level / 2 for white noise, up to level for smooth noise.
    float blockLevelAt(int plane, float intensity) const;
};

class NoiseModel {
public:
    // Buffers for frames of this size.
    void init(int32_t width, int32_t height);
    void release();

    // Measures a 32-bit frame (blue, green, red, unused) in the given matrix.
    void measure(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix, NoiseProfile& out);
    // Measures a frame of a shot: a new shot starts afresh; otherwise each
    // level is the lower of this frame's and the previous measurement's, so
    // that a frame whose content itself looks like noise (texture everywhere)
    // is outweighed by the next one.
    void measureInShot(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix, bool newShot,
                       NoiseProfile& out);
    // Measures planes already converted (four fraction bits, rows `stride`
    // samples apart).
    void measurePlanes(const uint16_t* const planes[3], int32_t stride, NoiseProfile& out);
    // measureInShot on planes already converted.
    void measurePlanesInShot(const uint16_t* const planes[3], int32_t stride, bool newShot,
                             NoiseProfile& out);

    // Runs the row bands of a measurement; none: the caller's thread alone.
    // The model is the same on any number of threads.
    WorkerPool* pool = nullptr;

private:
    // The frame into planes_, in the given matrix.
    void convert(const uint8_t* pixels, int32_t pitch, ColourMatrix matrix,
                 const uint16_t* planes[3]);

    int32_t width_ = 0, height_ = 0;
    std::vector<uint16_t> planes_;
    // Per plane and block, in block order: the blocks' median differences.
    std::vector<uint32_t> fineSums_, coarseSums_;
    std::vector<uint32_t> lumaSums_;
    std::vector<uint8_t> bands_;
    std::vector<uint32_t> scratch_;
    NoiseProfile previous_;
};

} // namespace NE
