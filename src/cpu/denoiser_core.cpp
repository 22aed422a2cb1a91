#include "cpu/denoiser_core.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t kMaxThreshold = 100000;
constexpr double kMaxStrength = 10000.0;

} // namespace

void DenoiserCore::allocate(int32_t frameWidth, int32_t frameHeight)
{
    release();
    if (frameWidth < 0 || frameHeight < 0)
        throw std::bad_alloc();
    // The frame buffers' pitch (paddedWidth*4 bytes) must be an int32.
    const int64_t padded = (static_cast<int64_t>(frameWidth) + 7) & ~int64_t{7};
    if (padded * 4 > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const size_t lumaBytes =
        checkedProduct(static_cast<size_t>(frameHeight) + 2, static_cast<size_t>(padded));
    const size_t framePixels =
        checkedProduct(static_cast<size_t>(padded), static_cast<size_t>(frameHeight));
    const size_t tableEntries =
        checkedProduct(static_cast<size_t>(padded / 2), static_cast<size_t>(frameHeight / 2));
    // Zero-filled. The luma planes are cleared as well: their padding columns
    // and rows are read (never consulted) by the table kernels, and cleared
    // memory keeps those reads defined.
    try {
        sourceLuma = zeroedArray<uint8_t>(lumaBytes);
        referenceLuma = zeroedArray<uint8_t>(lumaBytes);
        temporalLuma = zeroedArray<uint8_t>(lumaBytes);
        referenceFrame = zeroedArray<uint32_t>(framePixels);
        temporalFrame = zeroedArray<uint32_t>(framePixels);
        sadTable = zeroedArray<uint16_t>(tableEntries);
        varianceTable = zeroedArray<uint16_t>(tableEntries);
        weights = zeroedArray<SpatialWeights>(kMaxBlockVariance + 1);
    } catch (...) {
        release();
        throw;
    }
    width = frameWidth;
    halfWidth = frameWidth / 2;
    height = frameHeight;
    halfHeight = frameHeight / 2;
    paddedWidth = static_cast<int32_t>(padded);
    tableStride = paddedWidth / 2;
    referenceLumaPlane = referenceLuma.get();
    temporalLumaPlane = temporalLuma.get();
    reference = reinterpret_cast<uint8_t*>(referenceFrame.get());
    weightsStrength = -1.0;
    kernels = &vyrKernels();
    firstFrame = true;
    referenceLumaCurrent = false;
}

void DenoiserCore::release()
{
    sourceLuma.reset();
    referenceLuma.reset();
    temporalLuma.reset();
    referenceFrame.reset();
    temporalFrame.reset();
    sadTable.reset();
    varianceTable.reset();
    weights.reset();
    currentLuma = nullptr;
    referenceLumaPlane = nullptr;
    temporalLumaPlane = nullptr;
    reference = nullptr;
    input = nullptr;
    output = nullptr;
    source = nullptr;
    destination = nullptr;
    width = halfWidth = height = halfHeight = paddedWidth = tableStride = 0;
    referenceLumaCurrent = false;
    weightsStrength = -1.0;
}

void DenoiserCore::run(const uint8_t* sourcePixels, int32_t sourceRowPitch,
                       uint8_t* destinationPixels, int32_t destinationRowPitch, bool temporal,
                       int32_t temporalThreshold, bool spatial, double spatialStrength)
{
    if (!sourceLuma)
        return; // not sized: nothing to process
    source = sourcePixels;
    sourcePitch = sourceRowPitch;
    destination = destinationPixels;
    destinationPitch = destinationRowPitch;
    currentLuma = sourceLuma.get();
    referenceLumaPlane = referenceLuma.get();
    temporalLumaPlane = temporalLuma.get();
    input = source;
    inputPitch = sourcePitch;
    output = destination;
    temporalAllowed = temporal;
    spatialAllowed = spatial;

    // A negative threshold read as unsigned is above the cap as well.
    threshold = static_cast<uint32_t>(temporalThreshold);
    if (threshold > kMaxThreshold)
        threshold = kMaxThreshold;
    // NaN (the negated comparison) switches the pass off like a strength of 0.
    strength = spatialStrength;
    if (!(strength >= 0.0))
        strength = 0.0;
    if (strength > kMaxStrength)
        strength = kMaxStrength;
    // Reciprocals only of values that can be used: a pass with 0 is off.
    reciprocalThreshold = threshold ? 1.0 / threshold : 0.0;
    negativeReciprocalStrength = strength > 0.0 ? -1.0 / strength : 0.0;

    filterFrame();

    referenceLumaCurrent = temporal;
    forEachPixelBand([&](int32_t first, int32_t rows) {
        const ptrdiff_t y = first;
        if (referenceLumaCurrent)
            kernels->lumaPlane(referenceLumaPlane + paddedWidth * y, paddedWidth,
                               destination + destinationPitch * y, destinationPitch, width, rows);
        kernels->copyRows(reference + paddedWidth * 4 * y, paddedWidth * 4,
                          destination + destinationPitch * y, destinationPitch, width, rows, 4);
    });
    firstFrame = false;
}

Bands DenoiserCore::blockBands() const
{
    return Bands(halfHeight, kBandBlockRows, threadsOf(pool));
}

template <typename F> void DenoiserCore::forEachPixelBand(const F& f)
{
    // The pixel rows of each block-row band: rows 2m+1 and 2m+2 of its block
    // rows m, the first band from row 0 and the last to the bottom.
    const Bands bands = blockBands();
    forEachBand(pool, bands, [&](int32_t m0, int32_t m1, int32_t) {
        const int32_t first = m0 == 0 ? 0 : 2 * m0 + 1;
        const int32_t end = m1 == halfHeight ? height : 2 * m1 + 1;
        if (end > first)
            f(first, end - first);
    });
}

void DenoiserCore::filterFrame()
{
    const bool temporalOn = temporalAllowed && threshold != 0 && !firstFrame;
    const bool spatialOn = spatialAllowed && static_cast<int32_t>(strength) != 0;
    if (!temporalOn && !spatialOn) {
        forEachPixelBand([&](int32_t first, int32_t rows) {
            const ptrdiff_t y = first;
            kernels->copyRows(destination + destinationPitch * y, destinationPitch,
                              source + sourcePitch * y, sourcePitch, width, rows, 4);
        });
        return;
    }
    // The luma planes the passes read: the source's, the reference's unless
    // it is current, and the source's copied where the temporal pass blends
    // the luma for the spatial one.
    const bool referenceLuma = temporalOn && !referenceLumaCurrent;
    const bool lumaFollows = temporalOn && spatialOn;
    forEachPixelBand([&](int32_t first, int32_t rows) {
        const ptrdiff_t y = first;
        const ptrdiff_t lumaRow = paddedWidth * y;
        kernels->lumaPlane(sourceLuma.get() + lumaRow, paddedWidth, source + sourcePitch * y,
                           sourcePitch, width, rows);
        if (referenceLuma)
            kernels->lumaPlane(referenceLumaPlane + lumaRow, paddedWidth,
                               reference + paddedWidth * 4 * y, paddedWidth * 4, width, rows);
        if (lumaFollows)
            std::memcpy(temporalLumaPlane + lumaRow, sourceLuma.get() + lumaRow,
                        static_cast<size_t>(paddedWidth) * static_cast<size_t>(rows));
    });
    if (temporalOn) {
        if (lumaFollows)
            temporalPass(reinterpret_cast<uint8_t*>(temporalFrame.get()), paddedWidth * 4, true);
        else
            temporalPass(destination, destinationPitch, false);
    }
    if (!spatialOn)
        return;
    spatialPass();
    copyBorder(destination, destinationPitch, input, inputPitch);
}

// Block rows m of a band: the table rows of the windows of pixel rows
// 2m ... 2m+3, and the blend of pixel rows 2m+1 and 2m+2 (those below the
// last pixel row but one stay border).
void DenoiserCore::temporalPass(uint8_t* passOutput, int32_t passPitch, bool lumaFollows)
{
    const int32_t framePitch = paddedWidth * 4;
    TemporalBlendRow row{};
    row.sourcePitch = sourcePitch;
    row.referencePitch = framePitch;
    row.outputPitch = passPitch;
    row.lumaPitch = paddedWidth;
    row.width = width;
    row.threshold = threshold;
    row.reciprocal = reciprocalThreshold;
    forEachBand(pool, blockBands(), [&](int32_t m0, int32_t m1, int32_t) {
        const ptrdiff_t top = 2 * static_cast<ptrdiff_t>(m0) * paddedWidth;
        kernels->blockSad(sourceLuma.get() + top, referenceLumaPlane + top, 2 * (m1 - m0),
                          paddedWidth, sadTable.get() + static_cast<ptrdiff_t>(tableStride) * m0);
        TemporalBlendRow band = row;
        for (int32_t m = m0; m < m1 && 2 * m + 3 < height; ++m) {
            const ptrdiff_t y = 2 * m + 1;
            band.source = source + sourcePitch * y;
            band.reference = reference + framePitch * y;
            band.output = passOutput + passPitch * y;
            if (lumaFollows) {
                band.sourceLuma = sourceLuma.get() + paddedWidth * y;
                band.referenceLuma = referenceLumaPlane + paddedWidth * y;
                band.outputLuma = temporalLumaPlane + paddedWidth * y;
            }
            band.sad = sadTable.get() + static_cast<ptrdiff_t>(tableStride) * m;
            kernels->temporalBlendRow(band);
        }
    });
    copyBorder(passOutput, passPitch, source, sourcePitch);
    input = passOutput;
    inputPitch = passPitch;
    currentLuma = temporalLumaPlane;
}

// Block rows m of a band: the variance of their windows, then the blend of
// pixel rows 2m+1 and 2m+2 from input rows 2m ... 2m+3.
void DenoiserCore::spatialPass()
{
    updateWeights();
    SpatialBlendRow row{};
    row.inputPitch = inputPitch;
    row.outputPitch = destinationPitch;
    row.weights = weights.get();
    row.width = width;
    forEachBand(pool, blockBands(), [&](int32_t m0, int32_t m1, int32_t) {
        kernels->blockVariance(currentLuma + 2 * static_cast<ptrdiff_t>(m0) * paddedWidth,
                               2 * (m1 - m0), paddedWidth,
                               varianceTable.get() + static_cast<ptrdiff_t>(tableStride) * m0);
        SpatialBlendRow band = row;
        for (int32_t m = m0; m < m1 && 2 * m + 3 < height; ++m) {
            const ptrdiff_t y = 2 * m + 1;
            band.input = input + inputPitch * y;
            band.output = destination + destinationPitch * y;
            band.variance = varianceTable.get() + static_cast<ptrdiff_t>(tableStride) * m;
            kernels->spatialBlendRow(band);
        }
    });
}

void DenoiserCore::copyBorder(uint8_t* to, int32_t toPitch, const uint8_t* from, int32_t fromPitch)
{
    if (width < 4 || height < 4) {
        // No blocks: the whole frame is border.
        kernels->copyRows(to, toPitch, from, fromPitch, width, height, 4);
        return;
    }
    const ptrdiff_t last = height - 2;
    kernels->copyRows(to, toPitch, from, fromPitch, width, 1, 4);
    kernels->copyRows(to + toPitch * last, toPitch, from + fromPitch * last, fromPitch, width, 2,
                      4);
    const ptrdiff_t right = 4 * static_cast<ptrdiff_t>(width - 2);
    for (int32_t y = 1; y < height - 2; ++y) {
        uint8_t* t = to + static_cast<ptrdiff_t>(toPitch) * y;
        const uint8_t* f = from + static_cast<ptrdiff_t>(fromPitch) * y;
        std::memcpy(t, f, 4);
        std::memcpy(t + right, f + right, 8);
    }
}

void DenoiserCore::updateWeights()
{
    if (strength == weightsStrength)
        return;
    for (int32_t v = 0; v <= kMaxBlockVariance; ++v)
        weights[v] = spatialWeights(v, negativeReciprocalStrength);
    weightsStrength = strength;
}
