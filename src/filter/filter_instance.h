#pragma once
#include "core/algorithms.h"
#include "core/frame.h"
#include "core/settings.h"
#include "platform/module.h"

#include <cstdint>
#include <memory>

class WorkerPool;
class ShotDetector;
namespace NE {
class LumaNoise;
class NoiseModel;
} // namespace NE

// The whole state of one filter instance: the user's settings, the denoisers
// of every row of the table of algorithms (a CPU one each, a GPU twin where
// it could be built), the per-run analysis objects and counters. The host
// constructs it in a block of its own and may move that block with memcpy, so
// nothing here points into the object itself.
class FilterInstance : public Settings {
public:
    // Takes a reference to the shared GL context (a failure there fails the
    // construction), writes the diagnostic log while it tries to build the GPU
    // denoisers, and builds the CPU ones.
    explicit FilterInstance(platform::ModuleHandle module);
    // The CPU denoisers only: no GL context is made until addGpuDenoisers.
    struct CpuOnly {};
    FilterInstance(platform::ModuleHandle module, CpuOnly);
    ~FilterInstance();
    FilterInstance(const FilterInstance&) = delete;
    FilterInstance& operator=(const FilterInstance&) = delete;

    // Per-run objects for the destination's size; chooses and sizes the active
    // denoiser. On failure everything made for the run is freed again and the
    // exception propagates. Frames without pixels, of different sizes or with
    // rows shorter than their pitch throw std::invalid_argument; a run still
    // going is ended first.
    void start(const FramePair& frames);
    // One frame, source into destination. Without a run, or with frames of
    // another size than at start, throws std::logic_error or
    // std::invalid_argument and touches nothing.
    void runFrame(const FramePair& frames);
    // One of the outputDelay() results still owed after the last frame of a
    // run, into the destination; frames.source is that last frame (the
    // bilateral filter takes it once more, the motion denoiser delivers what
    // it holds). Throws as runFrame does.
    void runEndFrame(const FramePair& frames);
    void end();
    // The strengths of the settings for the run in progress, without
    // restarting it: the manual ones reach the active denoiser at once, a new
    // automatic strength with the noise measured again on the next frame.
    void retune();
    // Frees everything, gives the context reference back and deletes the
    // diagnostic log; the destructor runs it if the owner did not.
    void deinit();

    // Takes the context reference and builds the GPU denoisers on an instance
    // made without them; throws when no context can be made, and leaves the
    // instance as it was. Does nothing when they are built already.
    void addGpuDenoisers();

    // The denoisers of a row; the GPU one may be absent.
    IDenoiser* cpuDenoiser(const Algorithm& row) const;
    IDenoiser* gpuDenoiser(const Algorithm& row) const;
    // Destroys a row's GPU twin, as if it could not be built.
    void dropGpuDenoiser(const Algorithm& row);
    // The row of the run in progress, none without one.
    const Algorithm* activeAlgorithm() const { return activeRow; }

    platform::ModuleHandle moduleHandle;
    // Threads of the CPU denoisers from the next start on, in a pool of the
    // instance's own; 0 or less: the process's shared pool, a thread for
    // every logical processor.
    int32_t threads = 0;
    int32_t frameCounter = 0;
    std::unique_ptr<ShotDetector> shotDetector;
    // The luma level of automatic mode; absent in a run of the noise model.
    std::unique_ptr<NE::LumaNoise> lumaNoise;
    IDenoiser* active = nullptr;
    // The noise model of a run whose row measures its own planes.
    std::unique_ptr<NE::NoiseModel> planeNoiseModel;
    // Frames since the run or the shot began, counted up to kShotOpening.
    int32_t shotFrame = 0;
    static constexpr int32_t kShotOpening = 3;
    // The CPU denoisers' threads, from start to end: the shared pool or the
    // instance's own.
    WorkerPool* pool = nullptr;
    char logPath[260] = {};

private:
    void buildGpuDenoisers();
    void checkRunFrames(const FramePair& frames) const;
    void freeRunObjects();
    void runPlaneProfileFrame(const FramePair& frames);

    // By row index of the table.
    DenoiserPtr cpuDenoisers[kMaxAlgorithms];
    DenoiserPtr gpuDenoisers[kMaxAlgorithms];
    const Algorithm* activeRow = nullptr;
    bool holdsContext = false;
    // The next frame is measured whatever the period says (a new strength).
    bool measureNext = false;
    // The automatic strength of the last measurement.
    int32_t measuredStrength = 50;
    // The pool of the instance's own, when `threads` asks for one.
    std::unique_ptr<WorkerPool> ownPool;
    // The frame size and the output delay of the run in progress.
    int32_t runDelay = 0;
    int32_t runWidth = 0;
    int32_t runHeight = 0;
};
