#pragma once
// The temporal+spatial denoiser along motion, per plane of the source's
// YCbCr: the previous output is moved onto the current frame along the block
// vectors that the motion estimator finds on the luma, and each 2x2 block is
// then averaged recursively with it for as long as its difference in every
// plane is explained by the noise (up to kMaxFrames frames, the count moving
// with the content). A block whose vector does not match within the noise,
// new content and cuts start again from the source and are smoothed by the
// spatial pass alone, so nothing is dragged along. Then each plane is
// smoothed by passes of a 3x3 filter whose range weights follow the noise
// left after the temporal pass. It delivers the current frame, or with a
// delay of d frames (the run's outputDelay, 1 .. 3) the frame d before it,
// averaged also with the d frames after it along their motion (see
// MotionLookahead); the first calls of a run deliver the first frame, and
// calls without a source (setFrames with none) deliver the frames still held.
#include "algorithms/motion/motion_lookahead.h"
#include "algorithms/noise_model/planar_frame.h"
#include "algorithms/noise_model/planar_kernels.h"
#include "algorithms/noise_model/planar_tables.h"
#include "analysis/aligned_noise.h"
#include "analysis/motion_estimator.h"
#include "analysis/noise_model.h"
#include "analysis/ycbcr.h"
#include "core/denoiser.h"
#include "core/worker_pool.h"
#include "core/zeroed_array.h"

#include <cstdint>

class MotionDenoiserCPU final : public IDenoiser {
public:
    static constexpr int kMaxFrames = kPlanarMaxFrames;
    static constexpr int kLevels = kPlanarLevels;

    MotionDenoiserCPU() = default;
    ~MotionDenoiserCPU() = default;

    // Buffers for frames of this size. Throws std::bad_alloc when they cannot
    // be had or a size cannot be represented; the denoiser then holds none.
    void init(int32_t width, int32_t height, const RunContext& run) override;
    void release() override;
    // Without a noise model: one level for all planes and intensities.
    void adjust(float noise, float bias) override;
    void setParameters(const IParameters*) override {}
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    void finish() override {}
    bool query(int32_t* value, int32_t) override;

    // Converts the source of the frames set into planes, so that a noise
    // model can measure them before process.
    void prepare();
    // The planes of the prepared source (Y, Cb, Cr), rows planeStride()
    // samples apart.
    void sourcePlanes(const uint16_t* planes[3]) const;
    int32_t planeStride() const { return frame_.stride; }
    // The tables and the motion test of the measured noise; bias -1 ... +1 as
    // for adjust. A profile that is not valid leaves them as they were. On
    // every frame that follows one, each plane's levels are lowered to what
    // its differences with the frame before along the motion show, so that
    // texture read as noise is not smoothed away.
    void setNoiseProfile(const NE::NoiseProfile& profile, float bias);
    // Measures the planes of the source of the frames set with the run's
    // noise model (newShot: the model starts over) and follows the profile;
    // without a model in the run, nothing.
    void measureNoise(bool newShot, float bias);

    // The vectors of the last frame that had a previous one, for tests.
    const MotionEstimator& motion() const { return estimator_; }

    static constexpr int32_t kBandRows = 16;

private:
    // From the run: the source's matrix, the threads of the row bands of each
    // step (none: the caller's thread alone; the scratch is sized for them),
    // the noise model that measures the planes.
    ColourMatrix matrix_ = ColourMatrix::Bt601;
    WorkerPool* pool_ = nullptr;
    NE::NoiseModel* noiseModel_ = nullptr;
    // The planes have MotionEstimator::kBorder samples of border, the frame's
    // edges replicated into it.
    using Planes = PlanarFrame::Planes;
    // The planes a new source is converted into.
    Planes& incoming() { return delay_ > 0 ? incoming_ : frame_.current; }
    const Planes& incoming() const { return delay_ > 0 ? incoming_ : frame_.current; }
    void convertRows(int32_t first, int32_t end);
    void padColumns(Planes& v, int32_t first, int32_t end);
    void compensateRows(int32_t first, int32_t end);
    void setTests(float bias);
    void followProfile(const NE::NoiseProfile& profile, float bias);
    void startShot();
    void followMotion();
    void filterRows(bool restart, int later);
    void keepEstimateRows(int32_t first, int32_t end);
    void processDelayed(bool sceneChange);
    void filterCentre();
    void nextCentre();
    void processTiny();
    void deliverAgain();

    int32_t threads_ = 1;
    const uint8_t* source_ = nullptr;
    uint8_t* destination_ = nullptr;
    int32_t sourcePitch_ = 0, destinationPitch_ = 0;
    bool firstFrame_ = true;
    bool prepared_ = false;
    // frame_.current is the source of this frame, lastSource_ the one
    // before; previous_ the output before, which frame_.reference becomes
    // moved along the motion, with the frames its blocks averaged.
    PlanarFrame frame_;
    Planes lastSource_, previous_;
    ZeroedBuffer<uint8_t> previousFrames_;
    MotionEstimator estimator_;
    NE::AlignedNoise alignedNoise_;
    PlanarTables tables_;
    // The last profile given, and its bias; none after adjust.
    NE::NoiseProfile profile_;
    float bias_ = 0.0f;
    // Per luma level: the largest difference of an 8x8 block at its vector
    // that noise explains.
    uint32_t vectorLimit_[kLevels] = {};

    // A delayed run (delay_ > 0): frame_.current is the centre, the frame
    // delivered next, lookahead_.later the sources after it; incoming_ the
    // source converted for the noise model, pending_ (with pendingFrames_)
    // the centre's recursive estimate until the centre moves on and it
    // becomes previous_.
    int delay_ = 0;
    MotionLookahead lookahead_;
    Planes incoming_, pending_;
    ZeroedBuffer<uint8_t> pendingFrames_;
    // What a held frame brings besides its source: the profile measured on
    // it (followed when it is the centre) and whether it starts a shot.
    struct Slot {
        NE::NoiseProfile profile;
        float bias = 0.0f;
        bool cut = false;
    };
    Slot slots_[MotionLookahead::kMostDelay + 1], incomingSlot_;
    struct Window {
        bool centre = false;   // a centre is held
        int later = 0;         // frames held after it
        bool estimate = false; // a recursive estimate to follow
        int32_t first = 0;     // frames too small to denoise: the centre's slot
    } window_;
    // Frames too small to denoise, held for the delay (delay + 1 of them).
    ZeroedBuffer<uint8_t> tiny_;
};
