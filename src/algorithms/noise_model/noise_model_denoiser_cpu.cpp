#include "algorithms/noise_model/noise_model_denoiser_cpu.h"

#include "algorithms/noise_model/own_planes_noise.h"

#include "algorithms/noise_model/planar_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The full noise model's own constants.
const PlanarTuning kTuning{};

} // namespace

void NoiseModelDenoiserCPU::init(int32_t width, int32_t height, const RunContext& run)
{
    release();
    matrix_ = static_cast<ColourMatrix>(run.colourMatrix);
    pool_ = run.pool;
    noiseModel_ = run.noiseModel;
    const int32_t threads = threadsOf(pool_);
    frame_.allocate(width, height, 0, threads);
    threads_ = threads;
    firstFrame_ = true;
    prepared_ = false;
    // The tables of a source without noise until a level is given: a frame
    // without a whole block of the noise model never gets one, and is still
    // denoised and written.
    adjust(0.0f, 0.0f);
}

void NoiseModelDenoiserCPU::release()
{
    // Until the next init, process finds no rows to copy.
    frame_.reset();
}

bool NoiseModelDenoiserCPU::query(int32_t* value, int32_t)
{
    *value = 0;
    return false;
}

void NoiseModelDenoiserCPU::setFrames(const uint8_t* source, int32_t sourcePitch,
                                      uint8_t* destination, int32_t destinationPitch)
{
    source_ = source;
    sourcePitch_ = sourcePitch;
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    prepared_ = false;
}

void NoiseModelDenoiserCPU::adjust(float noise, float bias)
{
    tables_.setLevel(noise, bias, kTuning);
}

void NoiseModelDenoiserCPU::measureNoise(bool newShot, float bias)
{
    if (noiseModel_)
        measureOwnPlanes(*this, *noiseModel_, newShot, bias);
}

void NoiseModelDenoiserCPU::setNoiseProfile(const NE::NoiseProfile& profile, float bias)
{
    tables_.setProfile(profile, bias, kTuning);
}

void NoiseModelDenoiserCPU::setSpatialPasses(const int passes[3])
{
    for (int c = 0; c < 3; ++c)
        tables_.spatialPasses[c] = std::clamp(passes[c], 1, kMostPasses);
}

// Rows [first, end) of the source into the planes; an odd last column and
// row are repeated.
void NoiseModelDenoiserCPU::convertRows(int32_t first, int32_t end)
{
    const YCbCrKernels& convert = ycbcrKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix_);
    const int32_t width = frame_.width;
    for (int32_t y = first; y < end; ++y) {
        const int32_t from = std::min(y, frame_.height - 1);
        uint16_t* rows[3];
        for (int c = 0; c < 3; ++c)
            rows[c] = frame_.at(frame_.current, c, y);
        convert.toPlanesRow(source_ + static_cast<ptrdiff_t>(sourcePitch_) * from,
                            PlaneRows{{rows[0], rows[1], rows[2]}}, width, k);
        if (width & 1)
            for (int c = 0; c < 3; ++c)
                rows[c][width] = rows[c][width - 1];
    }
}

void NoiseModelDenoiserCPU::prepare()
{
    if (frame_.width < 2 || frame_.height < 2)
        return;
    forEachBand(pool_, Bands(frame_.rows, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) { convertRows(first, end); });
    prepared_ = true;
}

void NoiseModelDenoiserCPU::sourcePlanes(const uint16_t* planes[3]) const
{
    for (int c = 0; c < 3; ++c)
        planes[c] = frame_.current.data() + c * frame_.plane;
}

void NoiseModelDenoiserCPU::process(bool sceneChange)
{
    const int32_t width = frame_.width, height = frame_.height;
    if (width < 2 || height < 2) {
        for (int32_t y = 0; y < height; ++y)
            std::copy(source_ + static_cast<ptrdiff_t>(sourcePitch_) * y,
                      source_ + static_cast<ptrdiff_t>(sourcePitch_) * y + 4 * width,
                      destination_ + static_cast<ptrdiff_t>(destinationPitch_) * y);
        return;
    }
    const YCbCrCoefficients k = ycbcrCoefficients(matrix_);
    const bool converted = prepared_;
    prepared_ = false;
    const bool restart = firstFrame_ || sceneChange;
    firstFrame_ = false;

    // All in one call on bands of block rows: step 0 is the temporal one
    // (each block row on its own: its two rows of the source into planes,
    // the temporal pass or a new start, and its spatial gains, which read only
    // the block row's own output), step p the spatial pass p; a band's rows
    // of a pass read the rows next to them of the pass before, so a band
    // starts when its neighbours are done with the step before.
    forEachBandInSteps(
        pool_, Bands(frame_.rows / 2, kBandRows / 2, threads_), PlanarFrame::passes(tables_) + 1,
        [&](int32_t step, int32_t first, int32_t end, int32_t thread) {
            if (step > 0) {
                frame_.spatialRows(step, 2 * first, std::min(2 * end, height), thread, tables_,
                                   destination_, destinationPitch_, k);
                return;
            }
            if (!converted)
                convertRows(2 * first, 2 * end);
            if (restart)
                frame_.restartRows(first, end);
            else
                frame_.temporalRows(first, end, thread, tables_);
            frame_.gainRows(first, end, tables_);
        });
}
