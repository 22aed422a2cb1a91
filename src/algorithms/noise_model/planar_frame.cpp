/*
 * Carries a frame from source planes to destination rows in steps that work on bands. restartRows
 * or temporalRows brings `reference` and the per-block `frames` up to date, gainRows turns both
 * into filter gains, and spatialRows filters from `reference` through two alternating buffers into
 * the destination. The spatial steps read `reference` without writing it, so the next temporal
 * step recurses from samples that were not spatially smoothed. Row buffers and scratch are picked
 * by thread number, so bands running at once need different ones.
 */
#include "algorithms/noise_model/planar_frame.h"

#include <algorithm>
#include <limits>

namespace {

// The chroma planes are guided by the luma with half its spatial gain.
constexpr int kGuideShift = 1;

} // namespace

void PlanarFrame::allocate(int32_t frameWidth, int32_t frameHeight, int32_t border, int32_t threads)
{
    reset();
    const int64_t w = std::max(frameWidth, 0), h = std::max(frameHeight, 0);
    // Room for the kernels' last group of eight past an odd end.
    const int64_t rowStride = ((w + 1) & ~int64_t{1}) + 2 * int64_t{border} + 16;
    // Both limits are tested in 64 bits before the narrowing casts below; the + 1 leaves room for
    // rounding an odd height up.
    if (rowStride > std::numeric_limits<int32_t>::max() / 4 ||
        h + 2 * int64_t{border} + 1 > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const int32_t evenRows = static_cast<int32_t>((h + 1) & ~int64_t{1});
    const size_t planeSize =
        checkedProduct(static_cast<size_t>(rowStride), std::max(evenRows + 2 * border, 1));
    // A 5 x 3 frame without border gets a stride of 6 + 16 = 22, 4 rows, 11 blocks per row and 4 /
    // 2 + 1 = 3 block rows, the last one spare.
    const size_t rowBlocks = static_cast<size_t>(rowStride / 2);
    const size_t blockRows = static_cast<size_t>(evenRows / 2 + 1);
    // Row buffers and block scratch for each thread of the pool.
    const size_t scratch = rowBlocks + 16;
    const size_t scratches = checkedProduct(scratch, std::max(threads, 1));
    try {
        // Called only for its overflow check, which the plain 3 * planeSize in the loop relies on.
        checkedProduct(3, planeSize);
        for (Planes* p : {&current, &reference, &smoothed, &smoothedAgain})
            p->allocate(3 * planeSize);
        output_.allocate(checkedProduct(3 * static_cast<size_t>(rowStride), std::max(threads, 1)));
        frames.allocate(checkedProduct(rowBlocks, blockRows));
        difference_.allocate(checkedProduct(3, scratches));
        weight_.allocate(scratches);
        blockLuma_.allocate(scratches);
        lumaDistance_.allocate(scratches);
        gain_.allocate(
            checkedProduct(checkedProduct(4, static_cast<size_t>(rowStride)), blockRows) + 32);
    } catch (...) {
        // Drops the buffers already obtained; the sizes are still zero from the reset at the top,
        // so a failed call leaves an empty frame.
        reset();
        throw;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    rows = evenRows;
    stride = static_cast<int32_t>(rowStride);
    blocks = static_cast<int32_t>(rowBlocks);
    plane = planeSize;
    origin = static_cast<size_t>(border) * stride + border;
    scratch_ = scratch;
}

void PlanarFrame::reset()
{
    for (Planes* p : {&current, &reference, &smoothed, &smoothedAgain})
        p->reset();
    output_.reset();
    frames.reset();
    difference_.reset();
    weight_.reset();
    blockLuma_.reset();
    lumaDistance_.reset();
    gain_.reset();
    width = height = rows = stride = blocks = 0;
    plane = origin = scratch_ = 0;
}

void PlanarFrame::restartRows(int32_t first, int32_t end)
{
    const int32_t evenWidth = (width + 1) & ~1;
    // Copies the even width, repeated last column included, because the next temporal test reads
    // it as part of the last block.
    for (int c = 0; c < 3; ++c)
        for (int32_t y = 2 * first; y < 2 * end; ++y)
            std::copy(at(current, c, y), at(current, c, y) + evenWidth, at(reference, c, y));
    // The last band clears the spare row past the last block row too.
    const size_t endFrames = end == rows / 2 ? frames.size() : static_cast<size_t>(end) * blocks;
    // A count of 0 means that the block holds the current frame alone; the first test it passes
    // raises it to 1.
    std::fill(frames.begin() + static_cast<ptrdiff_t>(first) * blocks,
              frames.begin() + static_cast<ptrdiff_t>(endFrames), 0);
}

// Works in place: `reference` enters as the previous estimate and leaves as the new one, and
// `frames` is updated with it. Running it twice over the same rows would therefore average the
// current frame in twice.
void PlanarFrame::temporalRows(int32_t first, int32_t end, int32_t thread,
                               const PlanarTables& tables)
{
    const PlanarKernels& kernels = planarKernels();
    const int32_t evenWidth = (width + 1) & ~1;
    int16_t* difference = difference_.data() + 3 * scratch_ * thread;
    int16_t* weight = weight_.data() + scratch_ * thread;
    uint16_t* blockLuma = blockLuma_.data() + scratch_ * thread;
    uint16_t* lumaDistance = lumaDistance_.data() + scratch_ * thread;
    for (int32_t m = first; m < end; ++m) {
        BlockDifferencesRow row{};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                row.current[c][r] = at(current, c, 2 * m + r);
                row.reference[c][r] = at(reference, c, 2 * m + r);
            }
            row.difference[c] = difference + c * scratch_;
        }
        row.luma = blockLuma;
        row.lumaDistance = lumaDistance;
        row.blocks = evenWidth / 2;
        // The differences, luma sums and distances of the whole block row must be taken before the
        // blend below overwrites the reference they are measured against. The test then turns them
        // into one weight per block.
        kernels.blockDifferencesRow(row);
        kernels.temporalTestRow(tables.testRow(
            row, frames.data() + static_cast<size_t>(m) * blocks, weight, tables.blendWeights));
        // All three planes share the block's weight, so a block that moved in one plane restarts
        // in the others too.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r)
                kernels.temporalBlendRow(at(current, c, 2 * m + r), at(reference, c, 2 * m + r),
                                         weight, evenWidth);
    }
}

// The fourth row of gains is the luma's for guiding the chroma, at a wider
// reach.
void PlanarFrame::gainRows(int32_t first, int32_t end, const PlanarTables& tables)
{
    const PlanarKernels& kernels = planarKernels();
    for (int32_t m = first; m < end; ++m) {
        SpatialGainsRow row{};
        row.luma[0] = at(reference, 0, 2 * m);
        row.luma[1] = at(reference, 0, 2 * m + 1);
        row.frames = frames.data() + static_cast<size_t>(m) * blocks;
        for (int c = 0; c < 3; ++c)
            row.table[c] = &tables.spatialGain[c][0][0];
        row.guideShift = kGuideShift;
        // The gains are stored as four stacked planes of rows / 2 rows each, one gain per sample
        // across and one row per two sample rows. With 1080 rows they start at rows 0, 540, 1080
        // and 1620.
        for (int c = 0; c < 4; ++c)
            row.gain[c] = gain_.data() + (static_cast<size_t>(c) * (rows / 2) + m) * stride;
        row.blocks = ((width + 1) & ~1) / 2;
        kernels.spatialGainsRow(row);
    }
}

int PlanarFrame::passes(const PlanarTables& tables)
{
    // The largest count decides, since the last step converts all three planes together and has to
    // wait for the slowest.
    return std::max({tables.spatialPasses[0], tables.spatialPasses[1], tables.spatialPasses[2]});
}

PlanarFrame::Planes& PlanarFrame::passOutput(int pass)
{
    // Pass 0 stands for the temporal result. Odd and even passes alternate between two buffers, so
    // a pass never writes the one it reads: pass 3 reads smoothedAgain and writes smoothed.
    return pass == 0 ? reference : pass % 2 ? smoothed : smoothedAgain;
}

// The spatial pass of row y of plane c of `input` into `out`; the chroma
// planes are guided by the luma, so that they are not smoothed across its edges.
SpatialRow PlanarFrame::spatialRow(Planes& input, int c, int32_t y, uint16_t* out)
{
    auto row = [&](Planes& v, int p, int32_t r) {
        // Clamps to the true height, not the even one, so row 0 reads rows 0, 0 and 1, and the
        // repeated row of an odd height is left out.
        return at(v, p, std::min(std::max(r, 0), height - 1));
    };
    auto gain = [&](int p) {
        return gain_.data() + (static_cast<size_t>(p) * (rows / 2) + y / 2) * stride;
    };
    SpatialRow s{};
    for (int r = 0; r < 3; ++r)
        s.rows[r] = row(input, c, y - 1 + r);
    if (c > 0) {
        // The guide is the temporal luma in every pass, so the chroma passes do not depend on how
        // far the luma has been smoothed.
        for (int r = 0; r < 3; ++r)
            s.guide[r] = row(reference, 0, y - 1 + r);
        s.guideGain = gain(3);
    }
    s.gain = gain(c);
    s.out = out;
    s.width = width;
    return s;
}

// Planes whose noise asks for it take more passes, each over the one before
// (a 3x3 reach each); the last pass goes to the row buffers and into the
// destination.
void PlanarFrame::spatialRows(int pass, int32_t first, int32_t end, int32_t thread,
                              const PlanarTables& tables, uint8_t* destination, int32_t pitch,
                              const YCbCrCoefficients& k)
{
    const PlanarKernels& kernels = planarKernels();
    if (pass < passes(tables)) {
        // A plane with fewer passes sits out the later ones, and its last intermediate result
        // stays in place. With counts 2, 4 and 4, luma is written in step 1 only, chroma in steps
        // 1 to 3.
        for (int c = 0; c < 3; ++c)
            if (pass < tables.spatialPasses[c])
                for (int32_t y = first; y < end; ++y)
                    kernels.spatialRow(
                        spatialRow(passOutput(pass - 1), c, y, at(passOutput(pass), c, y)));
        return;
    }
    const YCbCrKernels& convert = ycbcrKernels();
    for (int32_t y = first; y < end; ++y) {
        uint16_t* out[3];
        for (int c = 0; c < 3; ++c) {
            out[c] = output_.data() + (3 * static_cast<size_t>(thread) + c) * stride;
            // Each plane continues from its own last intermediate pass: with counts 2, 4 and 4,
            // luma reads pass 1 and chroma pass 3, both in smoothed. A count of 1 reads the
            // reference directly.
            kernels.spatialRow(spatialRow(passOutput(tables.spatialPasses[c] - 1), c, y, out[c]));
        }
        convert.fromPlanesRow(ConstPlaneRows{{out[0], out[1], out[2]}},
                              destination + static_cast<ptrdiff_t>(pitch) * y, width, k);
    }
}
