/*
 * Derives fixed-point colour coefficients from a matrix's red and blue luma weights and converts
 * pixel rows to planes and back with them. The coefficients are computed once by the caller and
 * passed to whichever row kernel the table supplies. The scalar kernels accept any width, and the
 * SSE loops hand them the pixels left at the end of a row.
 */
#include "analysis/ycbcr.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor after adding a half rounds to nearest for negative values too, where a plain cast would
// round towards zero. 0.299 * 16384 = 4898.8 becomes 4899.
int32_t fixed(double v, double one)
{
    return static_cast<int32_t>(std::floor(v * one + 0.5));
}

int32_t clampPlane(int32_t v)
{
    return std::min(std::max(v, 0), 4095);
}

uint8_t clampByte(int32_t v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

void toPlanesRowScalar(const uint8_t* pixels, PlaneRows out, int32_t width,
                       const YCbCrCoefficients& k)
{
    for (int32_t x = 0; x < width; ++x, pixels += 4) {
        const int32_t r = pixels[2], g = pixels[1], b = pixels[0];
        for (int c = 0; c < 3; ++c)
            out.plane[c][x] = static_cast<uint16_t>(clampPlane(
                (k.toPlane[c][0] * r + k.toPlane[c][1] * g + k.toPlane[c][2] * b + k.toOffset[c]) >>
                10));
    }
}

void fromPlanesRowScalar(ConstPlaneRows in, uint8_t* pixels, int32_t width,
                         const YCbCrCoefficients& k)
{
    for (int32_t x = 0; x < width; ++x, pixels += 4) {
        // Scaling by 4096 puts luma at 16 fraction bits, and 32768 is the rounding half. Luma 4080
        // with zero chroma gives 16744448 >> 16 = 255.
        const int32_t y = in.plane[0][x] * 4096 + 32768;
        const int32_t cb = in.plane[1][x] - kChromaZero, cr = in.plane[2][x] - kChromaZero;
        pixels[0] = clampByte((y + k.cbToBlue * cb) >> 16);
        pixels[1] = clampByte((y - k.cbToGreen * cb - k.crToGreen * cr) >> 16);
        pixels[2] = clampByte((y + k.crToRed * cr) >> 16);
        pixels[3] = 0;
    }
}

} // namespace

YCbCrCoefficients ycbcrCoefficients(ColourMatrix matrix)
{
    double kr = 0.299, kb = 0.114;
    if (matrix == ColourMatrix::Bt709)
        kr = 0.2126, kb = 0.0722;
    else if (matrix == ColourMatrix::Bt2020)
        kr = 0.2627, kb = 0.0593;
    const double kg = 1.0 - kr - kb;
    // At this scale every forward coefficient fits a signed 16-bit lane, which the vector kernels
    // cast them to.
    const double one = 1 << 14;
    YCbCrCoefficients k{};
    // Rows are (R, G, B); the plane carries four fraction bits, hence >> 10.
    const double rows[3][3] = {{kr, kg, kb},
                               {-kr / (2 * (1 - kb)), -kg / (2 * (1 - kb)), 0.5},
                               {0.5, -kg / (2 * (1 - kr)), -kb / (2 * (1 - kr))}};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i)
            k.toPlane[c][i] = fixed(rows[c][i], one);
        // Luma rows sum to 1 << 14 exactly, the chroma rows to 0, so white is 4080.
        k.toOffset[c] = (c == 0 ? 0 : kChromaZero << 10) + (1 << 9);
    }
    // One entry per row is replaced by the remainder, after the loop has rounded them all, so
    // rounding errors cannot tint greys. For BT.601 green becomes 16384 - 4899 - 1868 = 9617, and
    // any grey yields chroma of exactly 2048.
    k.toPlane[0][1] = (1 << 14) - k.toPlane[0][0] - k.toPlane[0][2];
    k.toPlane[1][2] = -k.toPlane[1][0] - k.toPlane[1][1];
    k.toPlane[2][0] = -k.toPlane[2][1] - k.toPlane[2][2];
    // Back: the plane's four fraction bits and 1 << 12 for 1.0 make 16 bits.
    k.crToRed = fixed(2 * (1 - kr), 4096);
    k.cbToBlue = fixed(2 * (1 - kb), 4096);
    // Green comes from solving the luma equation for G, hence the division by kg. Both factors are
    // stored positive and subtracted by the kernels; the SSE2 product needs them in 0 .. 2^15 - 1.
    k.cbToGreen = fixed(2 * kb * (1 - kb) / kg, 4096);
    k.crToGreen = fixed(2 * kr * (1 - kr) / kg, 4096);
    return k;
}

const KernelFamily<YCbCrKernels>& ycbcrKernelFamily()
{
    static const KernelFamily<YCbCrKernels> family(
        YCbCrKernels{toPlanesRowScalar, fromPlanesRowScalar},
        {
            {SimdLevel::SSE2, installYCbCrKernelsSse2},
            {SimdLevel::SSE41, installYCbCrKernelsSse41},
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installYCbCrKernelsAvx2},
#endif
        });
    return family;
}

const YCbCrKernels& ycbcrKernels(SimdLevel level)
{
    return ycbcrKernelFamily()(level);
}

const YCbCrKernels& ycbcrKernels()
{
    return ycbcrKernelFamily()();
}
