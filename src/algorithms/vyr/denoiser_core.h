#pragma once
// The engine of VyrDenoiserCPU: a motion-adaptive temporal blend with the
// previous output per 2x2 block, then a variance-steered 3x3 smoothing.
//
// Everything the object points at lives on the heap or in static tables, so
// the host may move the whole instance with memcpy.
#include "algorithms/vyr/vyr_kernels.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"
#include "cpu/luma_plane_kernels.h"

#include <cstdint>
#include <memory>

// Block rows per band at the least.
constexpr int32_t kBandBlockRows = 8;

class DenoiserCore {
public:
    DenoiserCore() = default;
    DenoiserCore(const DenoiserCore&) = delete;
    DenoiserCore& operator=(const DenoiserCore&) = delete;

    // Sizes the buffers for width x height frames, picks the kernels of the
    // SIMD level in use and sets firstFrame. Throws std::bad_alloc when a size
    // cannot be represented or allocated.
    void allocate(int32_t width, int32_t height);
    // Frees every buffer; run does nothing until the next allocate.
    void release();

    void run(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
             int32_t destinationPitch, bool temporal, int32_t threshold, bool spatial,
             double strength);
    // The passes of the frame that run has set up, and the reference for the
    // next one.
    void filterFrame();

    ZeroedArray<uint8_t> sourceLuma;
    const uint8_t* currentLuma = nullptr;
    ZeroedArray<uint8_t> referenceLuma;
    uint8_t* referenceLumaPlane = nullptr;
    ZeroedArray<uint8_t> temporalLuma;
    uint8_t* temporalLumaPlane = nullptr;
    ZeroedArray<uint32_t> referenceFrame;
    uint8_t* reference = nullptr;
    const uint8_t* input = nullptr;
    int32_t inputPitch = 0;
    uint8_t* output = nullptr;
    ZeroedArray<uint32_t> temporalFrame;
    int32_t width = 0;
    int32_t halfWidth = 0;
    int32_t height = 0;
    int32_t halfHeight = 0;
    int32_t paddedWidth = 0;
    int32_t tableStride = 0;
    ZeroedArray<uint16_t> sadTable;
    ZeroedArray<uint16_t> varianceTable;
    bool firstFrame = false;
    // referenceLuma already holds the luma of referenceFrame: computed from
    // the output while it is fresh in the cache, when the next frame is
    // likely to blend with it.
    bool referenceLumaCurrent = false;
    int32_t sourcePitch = 0;
    int32_t destinationPitch = 0;
    double strength = 0.0;
    uint32_t threshold = 0;
    double negativeReciprocalStrength = 0.0;
    double reciprocalThreshold = 0.0;
    bool temporalAllowed = false;
    bool spatialAllowed = false;

    // Spatial weights per variance value for weightsStrength, rebuilt when the
    // strength changes (one exp per value instead of one per block).
    ZeroedArray<SpatialWeights> weights;
    double weightsStrength = -1.0;
    const VyrKernels* kernels = nullptr;
    const LumaPlaneKernels* luma = nullptr;
    // Runs the bands of each pass; none: the caller's thread alone.
    WorkerPool* pool = nullptr;

private:
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;

    void temporalRows(int32_t m0, int32_t m1, uint8_t* passOutput, int32_t passPitch,
                      bool lumaFollows);
    void spatialRows(int32_t m0, int32_t m1);
    // Copies the pixels of rows [first, end) that a pass leaves alone from
    // its input to its output.
    void copyBorder(uint8_t* to, int32_t toPitch, const uint8_t* from, int32_t fromPitch,
                    int32_t first, int32_t end);
    void updateWeights();
    // Bands of block rows; the passes run them in parallel, each pass after
    // the one whose rows it reads.
    Bands blockBands() const;
};
