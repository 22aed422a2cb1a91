#pragma once
#include "algorithms/vyr/denoiser_core.h"
#include "algorithms/vyr/vyr_denoiser.h"

// The temporal+spatial denoiser on the CPU. It delivers the current frame;
// the previous output steers and feeds the temporal pass.
class VyrDenoiserCPU final : public VyrDenoiser {
public:
    VyrDenoiserCPU() = default;
    ~VyrDenoiserCPU() = default;

    void init(int32_t width, int32_t height, const RunContext& run) override;
    void release() override;
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    void finish() override;

    DenoiserCore core;
    // The frame binding of the current frame.
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    int32_t sourcePitch = 0;
    int32_t destinationPitch = 0;
};
