/*
 * Turns 8-bit planar YCbCr frames into BGRA row by row in integer arithmetic. The coefficients
 * from yuvToBgraCoefficients go with the planes into convertYuvToBgra, which leaves the size check
 * of yuvToBgraExact to its caller. It takes the row kernel from one shared family, whose base
 * entry is the scalar row defined here and whose AVX2 entry is added when that is built in.
 */
#include "yuv_to_bgra.h"

#include <algorithm>
#include <cstddef>

namespace {

// Rounded to 16.16 and kept within 16 bits, as the library keeps them.
int32_t roundedGain(int64_t value)
{
    const int64_t r = (value + (1 << 15)) >> 16;
    return static_cast<int16_t>(r < -0x7FFF ? 0x8000 : r > 0x7FFF ? 0x7FFF : r);
}

// The cast back to signed makes a wrapped negative sum negative again, so the clamp takes it to 0;
// the upper bound of 2^30 - 1 shifts down to exactly 255.
uint8_t channel(uint32_t sum)
{
    const int32_t v = static_cast<int32_t>(sum);
    return static_cast<uint8_t>(std::min(std::max(v, 0), (1 << 30) - 1) >> 22);
}

// Sums wrap as unsigned 32-bit values, as the library's do.
void rowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* bgra, int32_t width,
               bool halfChroma, const YuvToBgraCoefficients& k)
{
    for (int32_t x = 0; x < width; ++x, bgra += 4) {
        const int32_t c = halfChroma ? x >> 1 : x;
        const uint32_t luma =
            static_cast<uint32_t>((y[x] << 9) - k.yOffset) * static_cast<uint32_t>(k.yGain) +
            (1u << 21);
        const uint32_t u = static_cast<uint32_t>((cb[c] - 128) * 512);
        const uint32_t v = static_cast<uint32_t>((cr[c] - 128) * 512);
        bgra[0] = channel(luma + u * static_cast<uint32_t>(k.cbToBlue));
        bgra[1] = channel(luma + v * static_cast<uint32_t>(k.crToGreen) +
                          u * static_cast<uint32_t>(k.cbToGreen));
        bgra[2] = channel(luma + v * static_cast<uint32_t>(k.crToRed));
        bgra[3] = 255;
    }
}

} // namespace

YuvToBgraCoefficients yuvToBgraCoefficients(const int table[4], bool fullRange)
{
    int64_t cr = table[0], cb = table[1], cbGreen = -table[2], crGreen = -table[3];
    int64_t gain = 1 << 16, offset = 0;
    if (fullRange) {
        // Full-range chroma spans 255 steps where the table assumes 224, so a red entry of 104597
        // shrinks to 91881, which roundedGain then stores as 11485.
        cr = cr * 224 / 255;
        cb = cb * 224 / 255;
        cbGreen = cbGreen * 224 / 255;
        crGreen = crGreen * 224 / 255;
    } else {
        // Stretches luma 16..235 to 0..255: the gain becomes 76309, stored as 9539, and the offset
        // is stored as 8192, which is 16 << 9 and so cancels y = 16 exactly.
        gain = gain * 255 / 219;
        offset = 16 << 16;
    }
    YuvToBgraCoefficients k;
    k.yOffset = roundedGain(offset * (1 << 9));
    k.yGain = roundedGain(gain * (1 << 13));
    k.crToRed = roundedGain(cr * (1 << 13));
    k.crToGreen = roundedGain(crGreen * (1 << 13));
    k.cbToGreen = roundedGain(cbGreen * (1 << 13));
    k.cbToBlue = roundedGain(cb * (1 << 13));
    return k;
}

const KernelFamily<YuvToBgraKernels>& yuvToBgraKernelFamily()
{
    static const KernelFamily<YuvToBgraKernels> family(
        YuvToBgraKernels{rowScalar}, {
#ifdef VYR_HAVE_AVX2
                                         {SimdLevel::AVX2, installYuvToBgraKernelsAvx2},
#endif
                                     });
    return family;
}

bool yuvToBgraExact(int chromaShiftX, int chromaShiftY, int width, int height)
{
    const bool shifts = chromaShiftX >= 0 && chromaShiftX <= 1 && chromaShiftY >= 0 &&
                        chromaShiftY <= 1 && chromaShiftY <= chromaShiftX;
    // Only a subsampled direction needs an even size: 1919x1080 is refused for 4:2:0 but accepted
    // for 4:4:4.
    return shifts && width > 0 && height > 0 && (chromaShiftX == 0 || width % 2 == 0) &&
           (chromaShiftY == 0 || height % 2 == 0);
}

void convertYuvToBgra(const YuvPlanes& in, int width, int height, uint8_t* bgra, int32_t pitch,
                      const YuvToBgraCoefficients& k)
{
    const YuvToBgraRowFn row = yuvToBgraKernelFamily()().row;
    for (int r = 0; r < height; ++r) {
        // With vertical subsampling, luma rows 0 and 1 both read chroma row 0.
        const int c = r >> in.chromaShiftY;
        row(in.plane[0] + static_cast<ptrdiff_t>(r) * in.pitch[0],
            in.plane[1] + static_cast<ptrdiff_t>(c) * in.pitch[1],
            in.plane[2] + static_cast<ptrdiff_t>(c) * in.pitch[2],
            bgra + static_cast<ptrdiff_t>(r) * pitch, width, in.chromaShiftX == 1, k);
    }
}
