#pragma once
// The temporal+spatial denoiser per plane of the source's YCbCr, steered by
// the noise model: each 2x2 block is averaged recursively with the previous
// output for as long as its difference in every plane is explained by the
// noise at its intensity (up to kMaxFrames frames), then each plane is
// smoothed by passes of a 3x3 filter whose range weights follow the noise
// left after the temporal pass (more passes for correlated noise; the chroma
// guided by the luma's edges). It delivers the current frame.
#include "algorithms/noise_model/planar_frame.h"
#include "algorithms/noise_model/planar_kernels.h"
#include "algorithms/noise_model/planar_tables.h"
#include "analysis/noise_model.h"
#include "analysis/ycbcr.h"
#include "core/denoiser.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"

#include <cstdint>

class NoiseModelDenoiserCPU final : public IDenoiser {
public:
    static constexpr int kMaxFrames = kPlanarMaxFrames;
    static constexpr int kLevels = kPlanarLevels; // luma levels of the lookup tables

    NoiseModelDenoiserCPU() = default;
    ~NoiseModelDenoiserCPU() = default;

    // Buffers for frames of this size, and the tables of a source without
    // noise until adjust or setNoiseProfile gives a level. Throws
    // std::bad_alloc when they cannot be had or a size cannot be represented;
    // the denoiser then holds none.
    void init(int32_t width, int32_t height, const RunContext& run) override;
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
    int32_t planeStride() const { return frame_.stride; }
    void finish() override {}
    bool query(int32_t* value, int32_t) override;

    // The thresholds and strengths of the measured noise; bias -1 ... +1 as
    // for adjust. A profile that is not valid leaves them as they were.
    void setNoiseProfile(const NE::NoiseProfile& profile, float bias);
    // Measures the planes of the source of the frames set with the run's
    // noise model (newShot: the model starts over) and follows the profile;
    // without a model in the run, nothing.
    void measureNoise(bool newShot, float bias);
    // The 3x3 passes of each plane: what the last profile chose (two, four
    // for correlated noise), or any count 1 .. kMostPasses set here until the
    // next profile; each plane takes its own.
    static constexpr int kMostPasses = 8;
    int spatialPasses(int plane) const { return tables_.spatialPasses[plane]; }
    void setSpatialPasses(const int passes[3]);
    // Rows of a band; bands of block rows have half as many.
    static constexpr int32_t kBandRows = 16;

private:
    // From the run: the source's matrix, the threads of the row bands of each
    // step (none: the caller's thread alone; the scratch is sized for them),
    // the noise model that measures the planes.
    ColourMatrix matrix_ = ColourMatrix::Bt601;
    WorkerPool* pool_ = nullptr;
    NE::NoiseModel* noiseModel_ = nullptr;
    void convertRows(int32_t first, int32_t end);

    int32_t threads_ = 1;
    const uint8_t* source_ = nullptr;
    uint8_t* destination_ = nullptr;
    int32_t sourcePitch_ = 0, destinationPitch_ = 0;
    bool firstFrame_ = true;
    bool prepared_ = false; // frame_.current holds the planes of source_
    PlanarFrame frame_;
    PlanarTables tables_;
};
