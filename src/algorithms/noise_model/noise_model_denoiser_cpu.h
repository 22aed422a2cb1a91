#pragma once
// The temporal+spatial denoiser per plane of the source's YCbCr, steered by
// the noise model: each 2x2 block is averaged recursively with the previous
// output for as long as its difference in every plane is explained by the
// noise at its intensity (up to kMaxFrames frames), then each plane is
// smoothed by passes of a 3x3 filter whose range weights follow the noise
// left after the temporal pass (more passes for correlated noise; the chroma
// guided by the luma's edges). It delivers the current frame.
#include "analysis/noise_model.h"
#include "analysis/ycbcr.h"
#include "core/denoiser.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"
#include "algorithms/noise_model/planar_kernels.h"
#include "algorithms/noise_model/planar_tables.h"

#include <cstdint>

class PlanarDenoiserCPU final : public IDenoiser {
public:
    static constexpr int kMaxFrames = kPlanarMaxFrames;
    static constexpr int kLevels = kPlanarLevels; // luma levels of the lookup tables

    PlanarDenoiserCPU() = default;
    ~PlanarDenoiserCPU() = default;

    // Buffers for frames of this size, and the tables of a source without
    // noise until adjust or setNoiseProfile gives a level. Throws
    // std::bad_alloc when they cannot be had or a size cannot be represented;
    // the denoiser then holds none.
    void init(int32_t width, int32_t height) override;
    void release() override;
    // Without a noise model: one level for all planes and intensities.
    void adjust(float noise, float bias) override;
    void setParameters(const IParameters*) override {}
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    // Converts the source of the frames set into planes, so that a noise
    // model can measure them before process (which converts them itself
    // when this was not called for these frames).
    void prepare();
    // The planes of the prepared source (Y, Cb, Cr), rows planeStride()
    // samples apart.
    void sourcePlanes(const uint16_t* planes[3]) const;
    int32_t planeStride() const { return stride_; }
    void finish() override {}
    bool query(int32_t* value, int32_t) override;

    // The thresholds and strengths of the measured noise; bias -1 ... +1 as
    // for adjust. A profile that is not valid leaves them as they were.
    void setNoiseProfile(const NE::NoiseProfile& profile, float bias);

    ColourMatrix matrix = ColourMatrix::Bt601;
    // Runs the row bands of each step; none: the caller's thread alone. Set
    // it before init (the scratch is sized for its threads).
    WorkerPool* pool = nullptr;
    // Rows of a band; bands of block rows have half as many.
    static constexpr int32_t kBandRows = 16;

private:
    // Three planes of stride_ x rows_ samples.
    using Planes = ZeroedBuffer<uint16_t>;
    void convertRows(int32_t first, int32_t end);
    SpatialRow spatialRow(Planes& input, int c, int32_t y, uint16_t* out);

    int32_t width_ = 0, height_ = 0, rows_ = 0, stride_ = 0, blocks_ = 0, threads_ = 1;
    const uint8_t* source_ = nullptr;
    uint8_t* destination_ = nullptr;
    int32_t sourcePitch_ = 0, destinationPitch_ = 0;
    bool firstFrame_ = true;
    bool prepared_ = false; // current_ holds the planes of source_
    // Zeroed at init without a write (calloc): each page is first touched by
    // the band that first writes it.
    Planes current_, reference_, smoothed_, smoothedAgain_;
    ZeroedBuffer<uint16_t> output_;
    ZeroedBuffer<uint8_t> frames_; // frames averaged per block
    ZeroedBuffer<int16_t> difference_, weight_;
    ZeroedBuffer<uint16_t> blockLuma_, lumaDistance_, gain_;
    PlanarTables tables_;
};
