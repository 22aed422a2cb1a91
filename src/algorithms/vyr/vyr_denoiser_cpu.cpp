/*
 * Adapts DenoiserCore to the denoiser interface: init sizes the core, setFrames only stores the
 * binding, and process does all the work.
 */
#include "algorithms/vyr/vyr_denoiser_cpu.h"

void VyrDenoiserCPU::init(int32_t width, int32_t height, const RunContext& run)
{
    core.pool = run.pool;
    core.allocate(width, height);
}

void VyrDenoiserCPU::release()
{
    core.release();
}

void VyrDenoiserCPU::setFrames(const uint8_t* sourcePixels, int32_t sourceRowPitch,
                               uint8_t* destinationPixels, int32_t destinationRowPitch)
{
    source = sourcePixels;
    destination = destinationPixels;
    sourcePitch = sourceRowPitch;
    destinationPitch = destinationRowPitch;
}

void VyrDenoiserCPU::process(bool sceneChange)
{
    // A scene change drops the temporal pass for this frame only; the core still renews its
    // reference.
    core.run(source, sourcePitch, destination, destinationPitch, temporalEnabled && !sceneChange,
             temporalThreshold, spatialEnabled, static_cast<double>(spatialStrength));
}

void VyrDenoiserCPU::finish() {}
