#include "algorithms/noise_model/noise_model_denoiser_cpu.h"

#include "algorithms/noise_model/planar_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The full noise model's own constants.
const PlanarTuning kTuning{};
// The chroma planes are guided by the luma with half its spatial gain.
constexpr int kGuideShift = 1;

} // namespace

void PlanarDenoiserCPU::init(int32_t width, int32_t height)
{
    release();
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    // Room for the kernels' last group of eight past an odd end.
    const int64_t stride = ((w + 1) & ~int64_t{1}) + 16;
    if (stride > std::numeric_limits<int32_t>::max() || h + 1 > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const int32_t rows = static_cast<int32_t>((h + 1) & ~int64_t{1});
    const size_t plane = checkedProduct(static_cast<size_t>(stride), std::max(rows, 1));
    const size_t planes = checkedProduct(3, plane);
    const int32_t threads = threadsOf(pool);
    const size_t blocks = static_cast<size_t>(stride / 2);
    const size_t blockRows = static_cast<size_t>(rows / 2 + 1);
    // Row buffers and block scratch for each thread of the pool.
    const size_t scratch = checkedProduct(blocks + 16, threads);
    try {
        current_.allocate(planes);
        reference_.allocate(planes);
        smoothed_.allocate(planes);
        smoothedAgain_.allocate(planes);
        output_.allocate(checkedProduct(3 * static_cast<size_t>(stride), threads));
        frames_.allocate(checkedProduct(blocks, blockRows));
        difference_.allocate(checkedProduct(3, scratch));
        weight_.allocate(scratch);
        blockLuma_.allocate(scratch);
        lumaDistance_.allocate(scratch);
        gain_.allocate(checkedProduct(checkedProduct(4, static_cast<size_t>(stride)), blockRows) +
                       32);
    } catch (...) {
        release();
        throw;
    }
    width_ = static_cast<int32_t>(w);
    height_ = static_cast<int32_t>(h);
    rows_ = rows;
    stride_ = static_cast<int32_t>(stride);
    blocks_ = static_cast<int32_t>(blocks);
    threads_ = threads;
    firstFrame_ = true;
    prepared_ = false;
    // The tables of a source without noise until a level is given: a frame
    // without a whole block of the noise model never gets one, and is still
    // denoised and written.
    adjust(0.0f, 0.0f);
}

void PlanarDenoiserCPU::release()
{
    current_.reset();
    reference_.reset();
    smoothed_.reset();
    smoothedAgain_.reset();
    output_.reset();
    frames_.reset();
    difference_.reset();
    weight_.reset();
    blockLuma_.reset();
    lumaDistance_.reset();
    gain_.reset();
    // Until the next init, process finds no rows to copy.
    width_ = height_ = rows_ = stride_ = blocks_ = 0;
}

bool PlanarDenoiserCPU::query(int32_t* value, int32_t)
{
    *value = 0;
    return false;
}

void PlanarDenoiserCPU::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                  int32_t destinationPitch)
{
    source_ = source;
    sourcePitch_ = sourcePitch;
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    prepared_ = false;
}

void PlanarDenoiserCPU::adjust(float noise, float bias)
{
    tables_.setLevel(noise, bias, kTuning);
}

void PlanarDenoiserCPU::setNoiseProfile(const NE::NoiseProfile& profile, float bias)
{
    tables_.setProfile(profile, bias, kTuning);
}

// The spatial pass of row y of plane c of `input` into `out`; the chroma
// planes are guided by the luma, so that they are not smoothed across its edges.
SpatialRow PlanarDenoiserCPU::spatialRow(Planes& input, int c, int32_t y, uint16_t* out)
{
    const size_t plane = static_cast<size_t>(stride_) * rows_;
    auto row = [&](Planes& v, int p, int32_t r) {
        return v.data() + p * plane +
               static_cast<size_t>(stride_) * std::min(std::max(r, 0), height_ - 1);
    };
    auto gain = [&](int p) {
        return gain_.data() + (static_cast<size_t>(p) * (rows_ / 2) + y / 2) * stride_;
    };
    SpatialRow s{};
    for (int r = 0; r < 3; ++r)
        s.rows[r] = row(input, c, y - 1 + r);
    if (c > 0) {
        for (int r = 0; r < 3; ++r)
            s.guide[r] = row(reference_, 0, y - 1 + r);
        s.guideGain = gain(3);
    }
    s.gain = gain(c);
    s.out = out;
    s.width = width_;
    return s;
}

// Rows [first, end) of the source into the planes; an odd last column and
// row are repeated.
void PlanarDenoiserCPU::convertRows(int32_t first, int32_t end)
{
    const YCbCrKernels& convert = ycbcrKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    const size_t plane = static_cast<size_t>(stride_) * rows_;
    for (int32_t y = first; y < end; ++y) {
        const int32_t from = std::min(y, height_ - 1);
        uint16_t* rows[3];
        for (int c = 0; c < 3; ++c)
            rows[c] = current_.data() + c * plane + static_cast<size_t>(stride_) * y;
        convert.toPlanesRow(source_ + static_cast<ptrdiff_t>(sourcePitch_) * from,
                            PlaneRows{{rows[0], rows[1], rows[2]}}, width_, k);
        if (width_ & 1)
            for (int c = 0; c < 3; ++c)
                rows[c][width_] = rows[c][width_ - 1];
    }
}

void PlanarDenoiserCPU::prepare()
{
    if (width_ < 2 || height_ < 2)
        return;
    forEachBand(pool, Bands(rows_, kBandRows, threads_),
                [&](int32_t first, int32_t end, int32_t) { convertRows(first, end); });
    prepared_ = true;
}

void PlanarDenoiserCPU::sourcePlanes(const uint16_t* planes[3]) const
{
    const size_t plane = static_cast<size_t>(stride_) * rows_;
    for (int c = 0; c < 3; ++c)
        planes[c] = current_.data() + c * plane;
}

void PlanarDenoiserCPU::process(bool sceneChange)
{
    if (width_ < 2 || height_ < 2) {
        for (int32_t y = 0; y < height_; ++y)
            std::copy(source_ + static_cast<ptrdiff_t>(sourcePitch_) * y,
                      source_ + static_cast<ptrdiff_t>(sourcePitch_) * y + 4 * width_,
                      destination_ + static_cast<ptrdiff_t>(destinationPitch_) * y);
        return;
    }
    const YCbCrKernels& convert = ycbcrKernels();
    const PlanarKernels& kernels = planarKernels();
    const YCbCrCoefficients k = ycbcrCoefficients(matrix);
    const size_t plane = static_cast<size_t>(stride_) * rows_;
    auto at = [&](Planes& v, int c, int32_t y) {
        return v.data() + c * plane + static_cast<size_t>(stride_) * y;
    };

    const bool converted = prepared_;
    prepared_ = false;
    const bool restart = firstFrame_ || sceneChange;
    firstFrame_ = false;
    const int32_t evenWidth = (width_ + 1) & ~1;
    const int32_t usedBlocks = evenWidth / 2;

    // Each block row on its own: its two rows of the source into planes, the
    // temporal pass (or a new start) and its spatial gains, which read only
    // the block row's own output.
    auto temporal = [&](int32_t first, int32_t end, int32_t thread) {
        if (!converted)
            convertRows(2 * first, 2 * end);
        if (restart) {
            for (int c = 0; c < 3; ++c)
                std::copy(at(current_, c, 2 * first), at(current_, c, 2 * end),
                          at(reference_, c, 2 * first));
            // The last band clears the spare row past the last block row too.
            const size_t endFrames =
                end == rows_ / 2 ? frames_.size() : static_cast<size_t>(end) * blocks_;
            std::fill(frames_.begin() + static_cast<ptrdiff_t>(first) * blocks_,
                      frames_.begin() + static_cast<ptrdiff_t>(endFrames), 0);
        } else {
            const size_t scratch = static_cast<size_t>(blocks_) + 16;
            int16_t* difference = difference_.data() + 3 * scratch * thread;
            int16_t* weight = weight_.data() + scratch * thread;
            uint16_t* blockLuma = blockLuma_.data() + scratch * thread;
            uint16_t* lumaDistance = lumaDistance_.data() + scratch * thread;
            for (int32_t m = first; m < end; ++m) {
                BlockDifferencesRow row{};
                for (int c = 0; c < 3; ++c) {
                    for (int r = 0; r < 2; ++r) {
                        row.current[c][r] = at(current_, c, 2 * m + r);
                        row.reference[c][r] = at(reference_, c, 2 * m + r);
                    }
                    row.difference[c] = difference + c * scratch;
                }
                row.luma = blockLuma;
                row.lumaDistance = lumaDistance;
                row.blocks = usedBlocks;
                kernels.blockDifferencesRow(row);
                TemporalTestRow test{};
                for (int c = 0; c < 3; ++c) {
                    test.difference[c] = row.difference[c];
                    test.threshold[c] = tables_.threshold[c];
                    test.reciprocal[c] = tables_.reciprocal[c];
                }
                test.luma = blockLuma;
                test.lumaDistance = lumaDistance;
                test.frames = frames_.data() + static_cast<size_t>(m) * blocks_;
                test.weight = weight;
                test.blocks = usedBlocks;
                test.distanceThreshold = tables_.distanceThreshold;
                test.weights = tables_.blendWeights;
                kernels.temporalTestRow(test);
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 2; ++r)
                        kernels.temporalBlendRow(at(current_, c, 2 * m + r),
                                                 at(reference_, c, 2 * m + r), weight, evenWidth);
            }
        }
        // Spatial gains per block from its luma and the frames it averaged;
        // the fourth row of gains is the luma's for guiding the chroma, at a
        // wider reach.
        for (int32_t m = first; m < end; ++m) {
            SpatialGainsRow row{};
            row.luma[0] = at(reference_, 0, 2 * m);
            row.luma[1] = at(reference_, 0, 2 * m + 1);
            row.frames = frames_.data() + static_cast<size_t>(m) * blocks_;
            for (int c = 0; c < 3; ++c)
                row.table[c] = &tables_.spatialGain[c][0][0];
            row.guideShift = kGuideShift;
            for (int c = 0; c < 4; ++c)
                row.gain[c] = gain_.data() + (static_cast<size_t>(c) * (rows_ / 2) + m) * stride_;
            row.blocks = usedBlocks;
            kernels.spatialGainsRow(row);
        }
    };

    // Planes whose noise asks for it take more passes, each over the one
    // before (a 3x3 reach each); the last pass goes to the row buffers and
    // into the destination.
    const int passes =
        std::max({tables_.spatialPasses[0], tables_.spatialPasses[1], tables_.spatialPasses[2]});
    auto passOutput = [&](int pass) -> Planes& {
        return pass == 0 ? reference_ : pass % 2 ? smoothed_ : smoothedAgain_;
    };
    auto spatial = [&](int pass, int32_t first, int32_t end, int32_t thread) {
        if (pass < passes) {
            for (int c = 0; c < 3; ++c)
                if (pass < tables_.spatialPasses[c])
                    for (int32_t y = first; y < end; ++y)
                        kernels.spatialRow(
                            spatialRow(passOutput(pass - 1), c, y, at(passOutput(pass), c, y)));
            return;
        }
        for (int32_t y = first; y < end; ++y) {
            uint16_t* out[3];
            for (int c = 0; c < 3; ++c) {
                out[c] = output_.data() + (3 * static_cast<size_t>(thread) + c) * stride_;
                kernels.spatialRow(
                    spatialRow(passOutput(tables_.spatialPasses[c] - 1), c, y, out[c]));
            }
            convert.fromPlanesRow(ConstPlaneRows{{out[0], out[1], out[2]}},
                                  destination_ + static_cast<ptrdiff_t>(destinationPitch_) * y,
                                  width_, k);
        }
    };

    // All in one call on bands of block rows: step 0 is the temporal one,
    // step p the spatial pass p; a band's rows of a pass read the rows next
    // to them of the pass before, so a band starts when its neighbours are
    // done with the step before.
    forEachBandInSteps(pool, Bands(rows_ / 2, kBandRows / 2, threads_), passes + 1,
                       [&](int32_t step, int32_t first, int32_t end, int32_t thread) {
                           if (step == 0)
                               temporal(first, end, thread);
                           else
                               spatial(step, 2 * first, std::min(2 * end, height_), thread);
                       });
}
