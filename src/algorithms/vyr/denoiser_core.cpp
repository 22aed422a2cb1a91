#include "algorithms/vyr/denoiser_core.h"

#include <algorithm>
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
    luma = &lumaPlaneKernels();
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
    firstFrame = false;
}

Bands DenoiserCore::blockBands() const
{
    return Bands(halfHeight, kBandBlockRows, threadsOf(pool));
}

// One pool call for the frame: the steps below run on the same bands of block
// rows, a band of a step after the bands next to it are done with the step
// before (the passes read the rows next to a band's own).
void DenoiserCore::filterFrame()
{
    const bool temporalOn = temporalAllowed && threshold != 0 && !firstFrame;
    const bool spatialOn = spatialAllowed && static_cast<int32_t>(strength) != 0;
    // The luma planes the passes read: the source's, the reference's unless
    // it is current, and the source's copied where the temporal pass blends
    // the luma for the spatial one.
    const bool referenceLuma = temporalOn && !referenceLumaCurrent;
    const bool lumaFollows = temporalOn && spatialOn;
    enum class Step { Copy, Luma, Temporal, Spatial, Reference };
    Step steps[4];
    int32_t stepCount = 0;
    if (!temporalOn && !spatialOn) {
        steps[stepCount++] = Step::Copy;
    } else {
        steps[stepCount++] = Step::Luma;
        if (temporalOn)
            steps[stepCount++] = Step::Temporal;
        if (spatialOn)
            steps[stepCount++] = Step::Spatial;
    }
    steps[stepCount++] = Step::Reference;

    // The temporal pass goes straight to the destination when it is the only one.
    uint8_t* temporalOutput =
        lumaFollows ? reinterpret_cast<uint8_t*>(temporalFrame.get()) : destination;
    const int32_t temporalPitch = lumaFollows ? paddedWidth * 4 : destinationPitch;
    if (temporalOn) {
        input = temporalOutput;
        inputPitch = temporalPitch;
        currentLuma = temporalLumaPlane;
    }
    if (spatialOn)
        updateWeights();
    // The reference's luma is the output's from now on where the temporal
    // pass may run on the next frame.
    const bool referenceLumaNext = temporalAllowed;

    forEachBandInSteps(
        pool, blockBands(), stepCount, [&](int32_t step, int32_t m0, int32_t m1, int32_t) {
            const int32_t first = m0 == 0 ? 0 : 2 * m0 + 1;
            const int32_t end = m1 == halfHeight ? height : 2 * m1 + 1;
            const int32_t rows = end - first;
            const ptrdiff_t y = first;
            switch (steps[step]) {
            case Step::Copy:
                if (rows > 0)
                    kernels->copyRows(destination + destinationPitch * y, destinationPitch,
                                      source + sourcePitch * y, sourcePitch, width, rows, 4);
                break;
            case Step::Luma:
                if (rows <= 0)
                    break;
                luma->lumaPlane(sourceLuma.get() + paddedWidth * y, paddedWidth,
                                source + sourcePitch * y, sourcePitch, width, rows);
                if (referenceLuma)
                    luma->lumaPlane(referenceLumaPlane + paddedWidth * y, paddedWidth,
                                    reference + paddedWidth * 4 * y, paddedWidth * 4, width, rows);
                if (lumaFollows)
                    std::memcpy(temporalLumaPlane + paddedWidth * y,
                                sourceLuma.get() + paddedWidth * y,
                                static_cast<size_t>(paddedWidth) * static_cast<size_t>(rows));
                break;
            case Step::Temporal:
                temporalRows(m0, m1, temporalOutput, temporalPitch, lumaFollows);
                copyBorder(temporalOutput, temporalPitch, source, sourcePitch, first, end);
                break;
            case Step::Spatial:
                spatialRows(m0, m1);
                copyBorder(destination, destinationPitch, input, inputPitch, first, end);
                break;
            case Step::Reference:
                if (rows <= 0)
                    break;
                if (referenceLumaNext)
                    luma->lumaPlane(referenceLumaPlane + paddedWidth * y, paddedWidth,
                                    destination + destinationPitch * y, destinationPitch, width,
                                    rows);
                kernels->copyRows(reference + paddedWidth * 4 * y, paddedWidth * 4,
                                  destination + destinationPitch * y, destinationPitch, width, rows,
                                  4);
                break;
            }
        });
    referenceLumaCurrent = referenceLumaNext;
}

// Block rows m0 ... m1-1: the table rows of the windows of pixel rows
// 2m ... 2m+3, and the blend of pixel rows 2m+1 and 2m+2 (those below the
// last pixel row but one stay border).
void DenoiserCore::temporalRows(int32_t m0, int32_t m1, uint8_t* passOutput, int32_t passPitch,
                                bool lumaFollows)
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
    const ptrdiff_t top = 2 * static_cast<ptrdiff_t>(m0) * paddedWidth;
    kernels->blockSad(sourceLuma.get() + top, referenceLumaPlane + top, 2 * (m1 - m0), paddedWidth,
                      sadTable.get() + static_cast<ptrdiff_t>(tableStride) * m0);
    for (int32_t m = m0; m < m1 && 2 * m + 3 < height; ++m) {
        const ptrdiff_t y = 2 * m + 1;
        row.source = source + sourcePitch * y;
        row.reference = reference + framePitch * y;
        row.output = passOutput + passPitch * y;
        if (lumaFollows) {
            row.sourceLuma = sourceLuma.get() + paddedWidth * y;
            row.referenceLuma = referenceLumaPlane + paddedWidth * y;
            row.outputLuma = temporalLumaPlane + paddedWidth * y;
        }
        row.sad = sadTable.get() + static_cast<ptrdiff_t>(tableStride) * m;
        kernels->temporalBlendRow(row);
    }
}

// Block rows m0 ... m1-1: the variance of their windows, then the blend of
// pixel rows 2m+1 and 2m+2 from input rows 2m ... 2m+3.
void DenoiserCore::spatialRows(int32_t m0, int32_t m1)
{
    kernels->blockVariance(currentLuma + 2 * static_cast<ptrdiff_t>(m0) * paddedWidth,
                           2 * (m1 - m0), paddedWidth,
                           varianceTable.get() + static_cast<ptrdiff_t>(tableStride) * m0);
    SpatialBlendRow row{};
    row.inputPitch = inputPitch;
    row.outputPitch = destinationPitch;
    row.weights = weights.get();
    row.width = width;
    for (int32_t m = m0; m < m1 && 2 * m + 3 < height; ++m) {
        const ptrdiff_t y = 2 * m + 1;
        row.input = input + inputPitch * y;
        row.output = destination + destinationPitch * y;
        row.variance = varianceTable.get() + static_cast<ptrdiff_t>(tableStride) * m;
        kernels->spatialBlendRow(row);
    }
}

// Of rows [first, end): the first row, the last two and the outer columns
// (one on the left, two on the right), or all of them without blocks.
void DenoiserCore::copyBorder(uint8_t* to, int32_t toPitch, const uint8_t* from, int32_t fromPitch,
                              int32_t first, int32_t end)
{
    auto copyRows = [&](int32_t y0, int32_t y1) {
        if (y1 > y0)
            kernels->copyRows(to + static_cast<ptrdiff_t>(toPitch) * y0, toPitch,
                              from + static_cast<ptrdiff_t>(fromPitch) * y0, fromPitch, width,
                              y1 - y0, 4);
    };
    if (width < 4 || height < 4) {
        copyRows(first, end);
        return;
    }
    const int32_t last = height - 2;
    copyRows(first, std::min(end, 1));
    copyRows(std::max(first, last), end);
    const ptrdiff_t right = 4 * static_cast<ptrdiff_t>(width - 2);
    for (int32_t y = std::max(first, 1); y < std::min(end, last); ++y) {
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
