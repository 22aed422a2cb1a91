/*
 * Computes block differences, motion compensation and row halving in plain integer arithmetic, and
 * builds the table through which callers reach these or the vector versions. The table starts from
 * the scalar functions, and the SSE2 and, where built in, AVX2 installers then override its
 * entries. The level searches are templates from the search header, instantiated here with a small
 * adapter so that they call the scalar differences directly. The scalar row halving also finishes
 * row ends for the vector versions, so its results must match theirs exactly.
 */
#include "analysis/motion_kernels.h"

#include "analysis/motion_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

// The four weights sum to 16, so adding 8 before the shift rounds to nearest. At phase (1, 0)
// samples 100 and 104 give (1200 + 416 + 8) >> 4 = 101. The right and lower neighbours are read
// even where their weight is 0.
inline int32_t bilinear(const uint16_t* p, int32_t stride, int32_t fx, int32_t fy)
{
    return ((4 - fx) * (4 - fy) * p[0] + fx * (4 - fy) * p[1] + (4 - fx) * fy * p[stride] +
            fx * fy * p[stride + 1] + 8) >>
           4;
}

// Four samples `step` apart through the taps, rounded: (sum + 32) >> 6.
int32_t tapped(const uint16_t* p, ptrdiff_t step, const int16_t* taps)
{
    // Tap 1 belongs to the sample itself, so callers pass p one step before it.
    int32_t sum = 0;
    for (int j = 0; j < 4; ++j)
        sum += taps[j] * p[j * step];
    return (sum + 32) >> 6;
}
int32_t tappedValues(const int32_t* v, const int16_t* taps)
{
    // The inputs are signed because the pass across is not clamped: its negative taps can take a
    // value below 0 or above 4095.
    int32_t sum = 0;
    for (int j = 0; j < 4; ++j)
        sum += taps[j] * v[j];
    return (sum + 32) >> 6;
}

uint32_t blockSadScalar(const uint16_t* a, const uint16_t* b, int32_t stride)
{
    uint32_t sum = 0;
    for (int y = 0; y < kMotionBlock; ++y)
        for (int x = 0; x < kMotionBlock; ++x)
            sum += static_cast<uint32_t>(std::abs(a[y * stride + x] - b[y * stride + x]));
    return sum;
}

uint32_t blockCellSadScalar(const uint16_t* a, const uint16_t* b, int32_t stride)
{
    auto cell = [stride](const uint16_t* p, int y, int x) {
        return p[y * stride + x] + p[y * stride + x + 1] + p[(y + 1) * stride + x] +
               p[(y + 1) * stride + x + 1];
    };
    // Opposite differences inside a cell cancel before the absolute value is taken, so this sum
    // never exceeds the plain one for the same blocks.
    uint32_t sum = 0;
    for (int y = 0; y < kMotionBlock; y += 2)
        for (int x = 0; x < kMotionBlock; x += 2)
            sum += static_cast<uint32_t>(std::abs(cell(a, y, x) - cell(b, y, x)));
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
        // Floor and phase stay consistent for negative vectors: -5 quarters is whole -2 and phase
        // 3, since -8 + 3 = -5.
        const int32_t fx = phaseOf(v.x), fy = phaseOf(v.y);
        for (int32_t r = 0; r < row.rows; ++r) {
            // The reference is addressed from the top of the plane, hence row.y here, while out
            // already points at the first row to write.
            const uint16_t* from = row.reference +
                                   static_cast<ptrdiff_t>(row.y + r + wholeOf(v.y)) * row.stride +
                                   kMotionBlock * b + wholeOf(v.x);
            uint16_t* out = row.out + static_cast<ptrdiff_t>(r) * row.outStride + kMotionBlock * b;
            for (int x = 0; x < kMotionBlock; ++x) {
                int32_t column[4];
                // Rows -1 to 2 around the sample are filtered across first. Both passes round, so
                // swapping them could change the result.
                for (int k = 0; k < 4; ++k)
                    column[k] = tapped(from + x + static_cast<ptrdiff_t>(k - 1) * row.stride - 1, 1,
                                       kCubicTaps[fx]);
                out[x] = static_cast<uint16_t>(
                    std::min(std::max(tappedValues(column, kCubicTaps[fy]), 0), 4095));
            }
        }
    }
}

void halveRowScalar(const uint16_t* r0, const uint16_t* r1, uint16_t* out, int32_t width,
                    int32_t rowWidth)
{
    for (int32_t x = 0; x < width; ++x) {
        // Only the second column is clamped: with rowWidth 5, output 2 uses column 4 twice. Column
        // 2 * x must itself lie inside the row.
        const int32_t x1 = std::min(2 * x + 1, rowWidth - 1);
        out[x] = static_cast<uint16_t>((r0[2 * x] + r0[x1] + r1[2 * x] + r1[x1] + 2) >> 2);
    }
}

// The scalar difference of a block, for the search.
struct ScalarSad {
    // Only the pointer is kept, so the block must stay readable while candidates are measured.
    const uint16_t* block;
    int32_t stride;
    ScalarSad(const uint16_t* block, int32_t stride) : block(block), stride(stride) {}
    uint32_t at(const uint16_t* match) const { return blockSadScalar(block, match, stride); }
    uint32_t quarter(const uint16_t* match, int32_t fx, int32_t fy) const
    {
        return blockSadQuarterScalar(block, match, stride, fx, fy);
    }
};

} // namespace

const KernelFamily<MotionKernels>& motionKernelFamily()
{
    // Built once, on the first call, even when several threads arrive together.
    static const KernelFamily<MotionKernels> family(
        MotionKernels{blockSadScalar, blockCellSadScalar, blockSadQuarterScalar,
                      compensateRowScalar, halveRowScalar, motion::searchRows<ScalarSad>,
                      motion::reviseRows<ScalarSad>, motion::refineRows<ScalarSad>},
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
