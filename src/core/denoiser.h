#pragma once
#include <cstdint>

class WorkerPool;
namespace NE {
class NoiseModel;
}

// What start hands the chosen denoiser with init: what the run offers and
// what its row asked for. Pointers stay valid until release.
struct RunContext {
    // The CPU threads of the run; none: the caller's thread alone.
    WorkerPool* pool = nullptr;
    // The source's YCbCr matrix, a ColourMatrix value.
    int32_t colourMatrix = 0;
    // The per-plane noise model of the run, for a row that measures the
    // noise of its own planes; none otherwise.
    NE::NoiseModel* noiseModel = nullptr;
    // Frames between a source frame and its result, as the settings ask
    // (Settings::outputDelay) for a row whose delay is a setting.
    int32_t outputDelay = 0;
};

// The denoiser contract that the frame pipeline drives. There is deliberately
// no virtual destructor: each owner destroys a denoiser through its concrete
// class, so the destructor is protected here to rule out deletion through
// this interface.
class IDenoiser {
public:
    // Manual parameters as a record; each algorithm derives its own.
    class IParameters {
    public:
        virtual ~IParameters() = default;
    };

    IDenoiser(const IDenoiser&) = delete;
    IDenoiser& operator=(const IDenoiser&) = delete;

    // Prepares for frames of this size with the parameter fields as they
    // are and what the run hands over.
    virtual void init(int32_t width, int32_t height, const RunContext& run) = 0;
    virtual void release() = 0;
    virtual void adjust(float noise, float bias) = 0;
    virtual void setParameters(const IParameters* parameters) = 0;
    virtual void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                           int32_t destinationPitch) = 0;
    virtual void process(bool sceneChange) = 0;
    virtual void finish() = 0;
    // A query that no implementation supports: stores 0 and answers false.
    virtual bool query(int32_t* value, int32_t argument) = 0;

protected:
    IDenoiser() = default;
    ~IDenoiser() = default;
};
