/*
 * Scalar versions of the denoiser's row kernels, and the per-level tables that choose between them
 * and the vector versions. The two block kernels reduce a plane to one table entry per 2x2 step,
 * and the two blends read those entries: the SAD decides between copying and mixing with the
 * reference, and the variance picks a row of spatial weights. The tables must therefore be filled
 * before the blend that reads them runs.
 */
#include "algorithms/vyr/vyr_kernels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void copyRowsScalar(uint8_t* destination, int32_t destinationPitch, const uint8_t* source,
                    int32_t sourcePitch, int32_t width, int32_t rows, int32_t bytesPerPixel)
{
    // Only the pixels are copied, so any padding between width and pitch in the destination keeps
    // its old bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + static_cast<ptrdiff_t>(destinationPitch) * y,
                    source + static_cast<ptrdiff_t>(sourcePitch) * y, bytes);
}

void blockSadScalar(const uint8_t* current, const uint8_t* previous, int32_t rows, int32_t pitch,
                    uint16_t* table)
{
    const int32_t stride = pitch / 2;
    // Windows are four rows high but advance by two, so with rows = 8 the last one (m = 3) reads
    // rows 6 to 9.
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = current + static_cast<ptrdiff_t>(pitch) * 2 * m;
        const uint8_t* b = previous + static_cast<ptrdiff_t>(pitch) * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(stride) * m;
        int32_t previousPair = 0;
        for (int32_t n = 0; n < stride; ++n) {
            int32_t pair = 0;
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 2 * n; c < 2 * n + 2; ++c)
                    pair += std::abs(a[r * pitch + c] - b[r * pitch + c]);
            // At most 16 * 255 = 4080, so the cast loses nothing.
            entry[n] = static_cast<uint16_t>(pair + previousPair);
            // Neighbouring windows share two columns, so each pair is summed once and reused by
            // the next entry.
            previousPair = pair;
        }
    }
}

void blockVarianceScalar(const uint8_t* luma, int32_t rows, int32_t pitch, uint16_t* table)
{
    const int32_t stride = pitch / 2;
    for (int32_t m = 0; m < rows / 2; ++m) {
        const uint8_t* a = luma + static_cast<ptrdiff_t>(pitch) * 2 * m;
        uint16_t* entry = table + static_cast<ptrdiff_t>(stride) * m;
        int32_t previousSum = 0, previousSquares = 0;
        for (int32_t n = 0; n < stride; ++n) {
            int32_t sum = 0, squares = 0;
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 2 * n; c < 2 * n + 2; ++c) {
                    const int32_t x = a[r * pitch + c];
                    sum += x;
                    squares += x * x;
                }
            const int32_t s = sum + previousSum;
            const int32_t q = squares + previousSquares;
            // Neither product exceeds 4080 * 4080, which fits 32 bits, and the difference is never
            // negative. Eight bytes of 0 and eight of 255 give s = 2040 and q = 520200, hence
            // 4161600 >> 8 = 16256, the maximum.
            entry[n] = static_cast<uint16_t>((16 * q - s * s) >> 8);
            previousSum = sum;
            previousSquares = squares;
        }
    }
}

void temporalBlendRowScalar(const TemporalBlendRow& row)
{
    // Column 0 and the columns after the last whole block are not written: width 8 covers columns
    // 1 to 6, width 7 only 1 to 4.
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        const uint32_t sad = row.sad[k / 2];
        for (int32_t dy = 0; dy < 2; ++dy) {
            const uint8_t* source = row.source + row.sourcePitch * dy + 4 * (k - 1);
            uint8_t* output = row.output + row.outputPitch * dy + 4 * (k - 1);
            // Blending needs r below 1; above that wp would turn negative.
            if (sad >= row.threshold) {
                std::memcpy(output, source, 8);
                if (row.outputLuma)
                    std::memcpy(row.outputLuma + row.lumaPitch * dy + (k - 1),
                                row.sourceLuma + row.lumaPitch * dy + (k - 1), 2);
                continue;
            }
            // The two forms can round differently, so the vector versions make the same choice to
            // produce equal bytes.
            const double r =
                row.outputLuma ? sad * row.reciprocal : static_cast<double>(sad) / row.threshold;
            // The weights add up to 1. SAD 0 averages both frames; with threshold 100, SAD 50
            // gives 0.75 and 0.25, so source 100 and reference 60 become 90.
            const double wc = (1.0 + r) * 0.5;
            const double wp = (1.0 - r) * 0.5;
            const uint8_t* reference = row.reference + row.referencePitch * dy + 4 * (k - 1);
            for (int32_t i = 0; i < 8; i += 4) {
                for (int32_t c = 0; c < 3; ++c)
                    output[i + c] = static_cast<uint8_t>(
                        static_cast<int32_t>(source[i + c] * wc + reference[i + c] * wp));
                output[i + 3] = 0;
            }
            if (row.outputLuma) {
                const ptrdiff_t at = row.lumaPitch * dy + (k - 1);
                for (int32_t i = 0; i < 2; ++i)
                    row.outputLuma[at + i] = static_cast<uint8_t>(static_cast<int32_t>(
                        row.sourceLuma[at + i] * wc + row.referenceLuma[at + i] * wp));
            }
        }
    }
}

void spatialBlendRowScalar(const SpatialBlendRow& row)
{
    const ptrdiff_t pitch = row.inputPitch;
    // The 3x3 window spans columns k-2 to k+1, which these bounds keep inside the row.
    for (int32_t k = 2; k + 1 < row.width; k += 2) {
        const SpatialWeights& w = row.weights[row.variance[k / 2]];
        for (int32_t dy = 0; dy < 2; ++dy) {
            const uint8_t* centre = row.input + pitch * dy + 4 * (k - 1);
            uint8_t* output = row.output + row.outputPitch * dy + 4 * (k - 1);
            for (int32_t i = 0; i < 8; i += 4) {
                for (int32_t c = 0; c < 3; ++c) {
                    const uint8_t* p = centre + i + c;
                    const int32_t corners =
                        p[-pitch - 4] + p[-pitch + 4] + p[pitch - 4] + p[pitch + 4];
                    const int32_t edges = p[-pitch] + p[pitch] + p[-4] + p[4];
                    // Keep this grouping: another order of additions may round differently and
                    // change the truncated byte.
                    const double value = (corners * w.corner + edges * w.edge) + *p * w.centre;
                    output[i + c] = static_cast<uint8_t>(static_cast<int32_t>(value));
                }
                output[i + 3] = 0;
            }
        }
    }
}

VyrKernels scalarKernels()
{
    // Positional, so the order must follow the fields of VyrKernels.
    return VyrKernels{copyRowsScalar, blockSadScalar, blockVarianceScalar, temporalBlendRowScalar,
                      spatialBlendRowScalar};
}

} // namespace

// Centre, four edges and four corners add up to 1, which preserves flat areas up to rounding.
// Variance 0 gives e = 1 and nine equal weights of 1/9; with a negative reciprocal, growing
// variance drives e towards 0 and leaves the pixel nearly unchanged.
SpatialWeights spatialWeights(int32_t variance, double negativeReciprocal)
{
    const double e = std::exp(variance * negativeReciprocal);
    const double centre = 1.0 / ((e * e + e) * 4.0 + 1.0);
    return SpatialWeights{centre, e * centre, e * e * centre};
}

const KernelFamily<VyrKernels>& vyrKernelFamily()
{
    // Built on the first call and kept until the program ends, so later calls share the same
    // tables.
    static const KernelFamily<VyrKernels> family(scalarKernels(),
                                                 {
                                                     {SimdLevel::SSE2, installVyrKernelsSse2},
                                                     {SimdLevel::SSE41, installVyrKernelsSse41},
#ifdef VYR_HAVE_AVX2
                                                     {SimdLevel::AVX2, installVyrKernelsAvx2},
#endif
                                                 });
    return family;
}

const VyrKernels& vyrKernels(SimdLevel level)
{
    return vyrKernelFamily()(level);
}

const VyrKernels& vyrKernels()
{
    return vyrKernelFamily()();
}
