/*
 * Runs one CPU denoiser over a sequence of frames. start builds the helpers of a run and copies
 * the stored settings into the chosen denoiser, runFrame passes each frame through it and renews
 * the noise estimate when due, and end frees what start made. `active` ties them together: start
 * sets it on success, runFrame dereferences it unchecked, and end reads it to see whether a
 * release is owed. The two denoiser objects outlive a run and go in deinit, after which start has
 * nothing to run.
 */
#include "core/filter_instance.h"

#include "analysis/block_histograms.h"
#include "analysis/extract_luma.h"
#include "analysis/mad.h"
#include "core/denoiser.h"
#include "cpu/bilateral_cpu.h"
#include "cpu/vyr_denoiser_cpu.h"

#include <algorithm>
#include <new>

namespace {

// Bytes of a width x height luma plane; a size beyond what can be addressed
// fails like any other allocation.
size_t lumaBytes(int32_t width, int32_t height)
{
    // Negative sides count as 0, and the product of two int32 values fits 64 bits.
    const int64_t bytes = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    if (static_cast<uint64_t>(bytes) > PTRDIFF_MAX)
        throw std::bad_alloc();
    return static_cast<size_t>(bytes);
}

} // namespace

FilterInstance::FilterInstance(platform::ModuleHandle module) : moduleHandle(module)
{
    cpuVyr = std::make_unique<VyrDenoiserCPU>();
    cpuBilateral = std::make_unique<BilateralCPU>();
    spatialStrength = 20;
    bilateralSpatial = 20;
    temporalStrength = 50;
    spatialEnabled = true;
    temporalEnabled = true;
    bilateralPhotometric = 70;
    autoStrength = 50;
    estimationPeriod = 30;
    algorithm = 0;
    useGPU = gpuAvailable();
    automatic = true;
}

FilterInstance::~FilterInstance()
{
    deinit();
}

bool FilterInstance::gpuAvailable() const
{
    // No GPU implementation is built into this instance.
    return false;
}

void FilterInstance::start(const FramePair& frames)
{
    // Buffers follow the destination's size, but runFrame extracts luma with the source's, so both
    // must agree.
    const int32_t width = frames.destination.width;
    const int32_t height = frames.destination.height;
    IDenoiser* chosen = nullptr;
    try {
        lumaBuffer.reset(new uint8_t[lumaBytes(width, height)]);
        shotDetector = std::make_unique<BlockHistograms>(width, height);
        shotDetector->init();
        noiseEstimator = std::make_unique<NE::MAD>();
        noiseEstimator->init(width, height);

        // 0 is a multiple of every period, so the first frame of an automatic run gets an
        // estimate.
        frameCounter = 0;
        if (algorithm == 0) {
            VyrDenoiser* vyr = cpuVyr.get();
            vyr->spatialStrength = static_cast<float>(spatialStrength);
            vyr->temporalThreshold = temporalStrength;
            vyr->spatialEnabled = spatialEnabled;
            vyr->temporalEnabled = temporalEnabled;
            chosen = vyr;
        } else {
            Bilateral* bilateral = cpuBilateral.get();
            // Values 1 to 3 double as the filter radius; another nonzero value keeps the radius
            // already set.
            if (algorithm >= 1 && algorithm <= 3)
                bilateral->level = std::min(bilateral->maxLevel, algorithm);
            bilateral->spatial = bilateralSpatial;
            bilateral->photometric = bilateralPhotometric;
            chosen = bilateral;
        }
        chosen->init(width, height);
        // Comes last, so a start that throws never marks its denoiser as running.
        active = chosen;
    } catch (...) {
        // Null if a helper failed first; otherwise release also follows an init that threw midway.
        if (chosen)
            chosen->release();
        freeRunObjects();
        throw;
    }
}

void FilterInstance::runFrame(const FramePair& frames)
{
    const FrameRef& source = frames.source;
    const FrameRef& destination = frames.destination;
    active->setFrames(source.pixels, source.pitch, destination.pixels, destination.pitch);

    bool sceneChange = false;
    if (carefulSceneChanges)
        sceneChange = shotDetector->detect(source.pixels, source.pitch);
    // The remainder in 64 bits: defined for every stored period (INT_MIN and -1
    // included) and every counter value.
    const bool estimationFrame = static_cast<int64_t>(frameCounter) % estimationPeriod == 0;
    // A detected scene change forces an estimate off schedule, in manual mode too.
    if ((automatic && estimationFrame) || sceneChange) {
        extractLuma(source.pixels, lumaBuffer.get(), source.width, source.height, source.pitch,
                    source.width);
        noiseEstimator->estimate(lumaBuffer.get(), 0, 0);
        float noise = 0.0f, second = 0.0f, third = 0.0f;
        noiseEstimator->getResults(&noise, &second, &third);
        // In double throughout: a script may store any int32 as the strength.
        const float bias = static_cast<float>((static_cast<double>(autoStrength) - 50.0) / 50.0);
        active->adjust(noise, bias);
    }

    active->process(sceneChange);
    active->finish();
    // Wraps instead of overflowing on endless runs; the schedule stays defined.
    frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameCounter) + 1u);
}

void FilterInstance::end()
{
    // A second call, or one without a start, finds null here and does no harm.
    if (active) {
        active->release();
        active = nullptr;
    }
    freeRunObjects();
}

// Also cleans up after a failed start, when some of the helpers may not exist yet.
void FilterInstance::freeRunObjects()
{
    if (noiseEstimator) {
        noiseEstimator->release();
        noiseEstimator.reset();
    }
    if (shotDetector) {
        shotDetector->release();
        shotDetector.reset();
    }
    lumaBuffer.reset();
}

void FilterInstance::deinit()
{
    // `active` points into one of the two objects below, so it must be released before they are
    // destroyed.
    if (active)
        end();
    cpuVyr.reset();
    cpuBilateral.reset();
}
