#include "cpu/denoiser_core.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t kMaxThreshold = 100000;
constexpr double kMaxStrength = 10000.0;

size_t checkedProduct(size_t a, size_t b)
{
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a)
        throw std::bad_alloc();
    return a * b;
}

// Zero-filled arrays. The luma planes are cleared as well: their padding
// columns and rows are read (never consulted) by the table kernels, and
// cleared memory keeps those reads defined.
template <typename T> std::unique_ptr<T[]> zeroedArray(size_t count)
{
    checkedProduct(count, sizeof(T));
    return std::unique_ptr<T[]>(new T[count]());
}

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
    if (referenceLumaCurrent)
        kernels->lumaPlane(referenceLumaPlane, paddedWidth, destination, destinationPitch, width,
                           height);
    kernels->copyRows(reference, paddedWidth * 4, destination, destinationPitch, width, height, 4);
    firstFrame = false;
}

void DenoiserCore::filterFrame()
{
    const bool temporalOn = temporalAllowed && threshold != 0 && !firstFrame;
    const bool spatialOn = spatialAllowed && static_cast<int32_t>(strength) != 0;
    if (!temporalOn && !spatialOn) {
        kernels->copyRows(destination, destinationPitch, source, sourcePitch, width, height, 4);
        return;
    }
    kernels->lumaPlane(sourceLuma.get(), paddedWidth, source, sourcePitch, width, height);
    if (temporalOn) {
        if (spatialOn)
            temporalPass(reinterpret_cast<uint8_t*>(temporalFrame.get()), paddedWidth * 4, true);
        else
            temporalPass(destination, destinationPitch, false);
    }
    if (!spatialOn)
        return;
    kernels->blockVariance(currentLuma, 2 * halfHeight, paddedWidth, varianceTable.get());
    spatialPass();
    copyBorder(destination, destinationPitch, input, inputPitch);
}

void DenoiserCore::temporalPass(uint8_t* passOutput, int32_t passPitch, bool lumaFollows)
{
    const int32_t framePitch = paddedWidth * 4;
    if (!referenceLumaCurrent)
        kernels->lumaPlane(referenceLumaPlane, paddedWidth, reference, framePitch, width, height);
    kernels->blockSad(sourceLuma.get(), referenceLumaPlane, 2 * halfHeight, paddedWidth,
                      sadTable.get());
    if (lumaFollows)
        std::memcpy(temporalLumaPlane, sourceLuma.get(),
                    static_cast<size_t>(paddedWidth) * static_cast<size_t>(height));

    TemporalBlendRow row{};
    row.sourcePitch = sourcePitch;
    row.referencePitch = framePitch;
    row.outputPitch = passPitch;
    row.lumaPitch = paddedWidth;
    row.width = width;
    row.threshold = threshold;
    row.reciprocal = reciprocalThreshold;
    for (int32_t j = 2; j + 1 < height; j += 2) {
        const ptrdiff_t y = j - 1;
        row.source = source + sourcePitch * y;
        row.reference = reference + framePitch * y;
        row.output = passOutput + passPitch * y;
        if (lumaFollows) {
            row.sourceLuma = sourceLuma.get() + paddedWidth * y;
            row.referenceLuma = referenceLumaPlane + paddedWidth * y;
            row.outputLuma = temporalLumaPlane + paddedWidth * y;
        }
        row.sad = sadTable.get() + static_cast<ptrdiff_t>(tableStride) * (j / 2 - 1);
        kernels->temporalBlendRow(row);
    }
    copyBorder(passOutput, passPitch, source, sourcePitch);
    input = passOutput;
    inputPitch = passPitch;
    currentLuma = temporalLumaPlane;
}

void DenoiserCore::spatialPass()
{
    updateWeights();
    SpatialBlendRow row{};
    row.inputPitch = inputPitch;
    row.outputPitch = destinationPitch;
    row.weights = weights.get();
    row.width = width;
    for (int32_t j = 2; j + 1 < height; j += 2) {
        const ptrdiff_t y = j - 1;
        row.input = input + inputPitch * y;
        row.output = destination + destinationPitch * y;
        row.variance = varianceTable.get() + static_cast<ptrdiff_t>(tableStride) * (j / 2 - 1);
        kernels->spatialBlendRow(row);
    }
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
