#include "analysis/motion_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

inline int32_t bilinear(const uint16_t* p, int32_t stride, int32_t fx, int32_t fy)
{
    return ((4 - fx) * (4 - fy) * p[0] + fx * (4 - fy) * p[1] + (4 - fx) * fy * p[stride] +
            fx * fy * p[stride + 1] + 8) >>
           4;
}

uint32_t blockSadScalar(const uint16_t* a, const uint16_t* b, int32_t stride)
{
    uint32_t sum = 0;
    for (int y = 0; y < kMotionBlock; ++y)
        for (int x = 0; x < kMotionBlock; ++x)
            sum += static_cast<uint32_t>(std::abs(a[y * stride + x] - b[y * stride + x]));
    return sum;
}

uint32_t blockSadQuarterScalar(const uint16_t* a, const uint16_t* b, int32_t stride, int32_t fx,
                               int32_t fy)
{
    uint32_t sum = 0;
    for (int y = 0; y < kMotionBlock; ++y)
        for (int x = 0; x < kMotionBlock; ++x)
            sum += static_cast<uint32_t>(
                std::abs(a[y * stride + x] - bilinear(b + y * stride + x, stride, fx, fy)));
    return sum;
}

void compensateRowScalar(const CompensateRow& row)
{
    for (int32_t b = 0; b < row.blocks; ++b) {
        const MotionVector v = row.vectors[b];
        const int32_t fx = phaseOf(v.x), fy = phaseOf(v.y);
        for (int32_t r = 0; r < row.rows; ++r) {
            const uint16_t* from = row.reference +
                                   static_cast<ptrdiff_t>(row.y + r + wholeOf(v.y)) * row.stride +
                                   kMotionBlock * b + wholeOf(v.x);
            uint16_t* out = row.out + static_cast<ptrdiff_t>(r) * row.outStride + kMotionBlock * b;
            if (fx == 0 && fy == 0) {
                std::copy(from, from + kMotionBlock, out);
                continue;
            }
            for (int x = 0; x < kMotionBlock; ++x)
                out[x] = static_cast<uint16_t>(bilinear(from + x, row.stride, fx, fy));
        }
    }
}

} // namespace

const KernelFamily<MotionKernels>& motionKernelFamily()
{
    static const KernelFamily<MotionKernels> family(
        MotionKernels{blockSadScalar, blockSadQuarterScalar, compensateRowScalar},
        {
            {SimdLevel::SSE2, installMotionKernelsSse2},
#ifdef VYR_HAVE_AVX2
            {SimdLevel::AVX2, installMotionKernelsAvx2},
#endif
        });
    return family;
}

const MotionKernels& motionKernels()
{
    return motionKernelFamily()();
}
