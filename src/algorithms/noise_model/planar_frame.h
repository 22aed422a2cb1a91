#pragma once
// The buffers of a per-plane denoiser for frames of one size, and the steps
// over them that the per-plane denoisers share: the temporal test and blend
// of a row of 2x2 blocks against the reference, the spatial gains, and the
// spatial passes into the destination. Each step works on a band of rows, so
// that a frame can run in one pool call (see forEachBandInSteps).
#include "algorithms/noise_model/planar_kernels.h"
#include "algorithms/noise_model/planar_tables.h"
#include "analysis/ycbcr.h"
#include "core/zeroed_array.h"

#include <cstddef>
#include <cstdint>

class PlanarFrame {
public:
    // Three planes of stride x (rows + 2 * border) samples, the frame at
    // (border, border) of each.
    using Planes = ZeroedBuffer<uint16_t>;

    // Buffers for width x height frames with `border` samples of room around
    // each plane, and scratch for `threads` threads; all zeroed (calloc, each
    // page first touched by the band that first writes it). Throws
    // std::bad_alloc when they cannot be had or a size cannot be represented;
    // then nothing is held.
    void allocate(int32_t width, int32_t height, int32_t border, int32_t threads);
    void reset();
    // New planes of this frame's size.
    void allocatePlanes(Planes& planes) const { planes.allocate(3 * plane); }

    // Sample (0, y) of plane c.
    uint16_t* at(Planes& v, int c, int32_t y) const
    {
        return v.data() + c * plane + origin + static_cast<ptrdiff_t>(stride) * y;
    }

    // Block rows [first, end) start again from the current frame.
    void restartRows(int32_t first, int32_t end);
    // Block rows [first, end) of the current frame tested against the
    // reference and blended into it, with the frames averaged per block.
    void temporalRows(int32_t first, int32_t end, int32_t thread, const PlanarTables& tables);
    // The spatial gains of block rows [first, end) from the reference's luma
    // and the frames each block averaged.
    void gainRows(int32_t first, int32_t end, const PlanarTables& tables);
    // Spatial passes of the tables: the steps after the temporal one.
    static int passes(const PlanarTables& tables);
    // Rows [first, end) of spatial pass `pass` (1 .. passes()); the last goes
    // into the destination rows, `pitch` bytes apart.
    void spatialRows(int pass, int32_t first, int32_t end, int32_t thread,
                     const PlanarTables& tables, uint8_t* destination, int32_t pitch,
                     const YCbCrCoefficients& k);

    int32_t width = 0, height = 0, rows = 0, stride = 0, blocks = 0;
    size_t plane = 0, origin = 0;
    Planes current, reference, smoothed, smoothedAgain;
    ZeroedBuffer<uint8_t> frames; // frames averaged per block, rows `blocks` apart

private:
    SpatialRow spatialRow(Planes& input, int c, int32_t y, uint16_t* out);
    Planes& passOutput(int pass);

    ZeroedBuffer<uint16_t> output_;
    ZeroedBuffer<int16_t> difference_, weight_;
    ZeroedBuffer<uint16_t> blockLuma_, lumaDistance_, gain_;
    size_t scratch_ = 0;
};
