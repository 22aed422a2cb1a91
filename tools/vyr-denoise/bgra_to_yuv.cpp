/*
 * Turns BGRA rows into planar luma and chroma in fixed point: each pixel becomes a weighted sum at
 * 14 bits, which is then rounded and clamped to a byte. convertBgraToYuv walks the frame, fetches
 * the row kernels once from the kernel family and gives them one pixel row per luma row and one or
 * two per chroma row. The scalar kernels here also finish the row ends of the AVX2 ones, so a
 * change to the rounding must be made in both. The weights come from bgraToYuvCoefficients and are
 * passed through unchanged.
 */
#include "bgra_to_yuv.h"

#include <algorithm>
#include <cstddef>

namespace {

// The 256 is half of the 512 that sample() divides by. Black gives ((16 << 15) + 256) >> 9 = 1024,
// and (1024 + 32) >> 6 = 16.
constexpr int32_t kLumaOffset = (16 << 15) + 256, kChromaOffset = (128 << 15) + 256;

int32_t sample(const uint8_t* pixel, const int32_t* k, int32_t offset)
{
    // The weights are in the order R, G, B but the bytes in the order B, G, R, so the indices run
    // against each other; alpha is not read.
    return (k[0] * pixel[2] + k[1] * pixel[1] + k[2] * pixel[0] + offset) >> 9;
}

uint8_t clampByte(int32_t v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

void lumaRowScalar(const uint8_t* bgra, uint8_t* y, int32_t width, const BgraToYuvCoefficients& k)
{
    for (int32_t x = 0; x < width; ++x)
        y[x] = clampByte((sample(bgra + 4 * x, k.luma, kLumaOffset) + 32) >> 6);
}

void chromaRowScalar(const uint8_t* first, const uint8_t* second, uint8_t* cb, uint8_t* cr,
                     int32_t width, bool halfWidth, const BgraToYuvCoefficients& k)
{
    const int across = halfWidth ? 2 : 1, rows = second ? 2 : 1;
    // Brings the sum of a block to that of four samples (1 for 2x2, 2 for two pixels, 4 for one),
    // so one shift by 8 serves: 6 bits from 14 to 8, and 2 for the four. Four grey samples of 8192
    // give (32768 + 128) >> 8 = 128.
    const int32_t scale = 4 / (across * rows);
    for (int32_t x = 0; x < width / across; ++x) {
        int32_t sumCb = 0, sumCr = 0;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < across; ++i) {
                const uint8_t* pixel = (r ? second : first) + 4 * (across * x + i);
                sumCb += sample(pixel, k.cb, kChromaOffset);
                sumCr += sample(pixel, k.cr, kChromaOffset);
            }
        cb[x] = clampByte((scale * sumCb + 128) >> 8);
        cr[x] = clampByte((scale * sumCr + 128) >> 8);
    }
}

// Division rounded as the library rounds: half away from zero for b > 0.
int64_t roundedDivision(int64_t a, int64_t b)
{
    // C++ division truncates towards zero, so the half takes the sign of a: -7 / 2 becomes (-7 -
    // 1) / 2 = -4.
    return (a >= 0 ? a + (b >> 1) : a - (b >> 1)) / b;
}

} // namespace

BgraToYuvCoefficients bgraToYuvCoefficients(const int table[4], bool libraryDefault)
{
    BgraToYuvCoefficients k;
    const int64_t one = 1 << 16, unit = 1 << 15;
    if (libraryDefault) {
        // Rounds the magnitude and then restores the sign, as the cast truncates: 0.299 gives
        // 8414.4 + 0.5, so 8414.
        auto c = [&](double v, double range) {
            const int32_t magnitude =
                static_cast<int32_t>((v < 0 ? -v : v) * range / 255 * unit + 0.5);
            return v < 0 ? -magnitude : magnitude;
        };
        k = {{c(0.299, 219), c(0.587, 219), c(0.114, 219)},
             {c(-0.169, 224), c(-0.331, 224), c(0.500, 224)},
             {c(0.500, 224), c(-0.419, 224), c(-0.081, 224)}};
        return k;
    }
    const int64_t cr = table[0], cb = table[1], cbGreen = -table[2], crGreen = -table[3];
    const int64_t gain = one * 255 / 219;
    // The table holds the way back to RGB: R = Y + cr V, B = Y + cb U, G = Y + cbGreen U + crGreen
    // V. Replacing U and V in the last gives Y = (G - w B - v R) / z, with w, v and z scaled by 1
    // << 32. The first two entries are divisors and must not be zero; the products need 64 bits.
    const int64_t w = roundedDivision(one * one * cbGreen, cb);
    const int64_t v = roundedDivision(one * one * crGreen, cr);
    const int64_t z = one * one - w - v;
    const int64_t cy = roundedDivision(gain * z, one), cu = roundedDivision(cb * z, one),
                  cv = roundedDivision(cr * z, one);
    k.luma[0] = static_cast<int32_t>(-roundedDivision(unit * v, cy));
    k.luma[1] = static_cast<int32_t>(roundedDivision(unit * one * one, cy));
    k.luma[2] = static_cast<int32_t>(-roundedDivision(unit * w, cy));
    // U is (B - Y) / cb, and V below is (R - Y) / cr. Since v + z + w equals one * one, each row
    // sums to zero before rounding, which keeps grey at 128.
    k.cb[0] = static_cast<int32_t>(roundedDivision(unit * v, cu));
    k.cb[1] = static_cast<int32_t>(-roundedDivision(unit * one * one, cu));
    k.cb[2] = static_cast<int32_t>(roundedDivision(unit * (z + w), cu));
    k.cr[0] = static_cast<int32_t>(roundedDivision(unit * (v + z), cv));
    k.cr[1] = static_cast<int32_t>(-roundedDivision(unit * one * one, cv));
    k.cr[2] = static_cast<int32_t>(roundedDivision(unit * w, cv));
    return k;
}

const KernelFamily<BgraToYuvKernels>& bgraToYuvKernelFamily()
{
    static const KernelFamily<BgraToYuvKernels> family(
        BgraToYuvKernels{lumaRowScalar, chromaRowScalar},
        {
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installBgraToYuvKernelsAvx2},
#endif
        });
    return family;
}

bool bgraToYuvExact(int chromaShiftX, int chromaShiftY, int width, int height)
{
    auto side = [](int shift, int size) {
        // A shift above 1 is refused, whatever the size.
        return shift == 0 ? size > 0 : shift == 1 && size >= 4 && size % 2 == 0;
    };
    // Chroma halved in height but not in width is refused too.
    return chromaShiftY <= chromaShiftX && side(chromaShiftX, width) && side(chromaShiftY, height);
}

void convertBgraToYuv(const uint8_t* bgra, int32_t pitch, int width, int height,
                      const YuvOutPlanes& out, const BgraToYuvCoefficients& k)
{
    const BgraToYuvKernels& kernels = bgraToYuvKernelFamily()();
    // Widened before the product, which could pass 32 bits on a large frame.
    auto row = [&](int r) { return bgra + static_cast<ptrdiff_t>(r) * pitch; };
    for (int r = 0; r < height; ++r)
        kernels.lumaRow(row(r), out.plane[0] + static_cast<ptrdiff_t>(r) * out.pitch[0], width, k);
    for (int c = 0; c < height >> out.chromaShiftY; ++c) {
        const int r = c << out.chromaShiftY;
        kernels.chromaRow(row(r), out.chromaShiftY ? row(r + 1) : nullptr,
                          out.plane[1] + static_cast<ptrdiff_t>(c) * out.pitch[1],
                          out.plane[2] + static_cast<ptrdiff_t>(c) * out.pitch[2], width,
                          out.chromaShiftX == 1, k);
    }
}
