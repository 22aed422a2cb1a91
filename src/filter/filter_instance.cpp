#include "filter/filter_instance.h"

#include "analysis/block_histograms.h"
#include "analysis/luma_noise.h"
#include "analysis/noise_model.h"
#include "core/denoiser.h"
#include "core/worker_pool.h"
#include "gl/context.h"
#include "platform/temp_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string sizeText(const FrameRef& frame)
{
    return std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

void checkFrame(const FrameRef& frame, const char* name)
{
    const std::string what = std::string("the ") + name + " frame";
    if (!frame.pixels)
        throw std::invalid_argument(what + " has no pixels");
    if (frame.width <= 0 || frame.height <= 0)
        throw std::invalid_argument(what + " is " + sizeText(frame) + " pixels");
    if (std::llabs(static_cast<long long>(frame.pitch)) < static_cast<long long>(frame.width) * 4)
        throw std::invalid_argument(
            what + "'s rows are " +
            std::to_string(std::llabs(static_cast<long long>(frame.pitch))) +
            " bytes apart, less than a row of " + std::to_string(frame.width) + " pixels");
}

// The frames a host hands over, checked before anything reads or writes them.
void checkFrames(const FramePair& frames)
{
    checkFrame(frames.source, "source");
    checkFrame(frames.destination, "destination");
    if (frames.source.width != frames.destination.width ||
        frames.source.height != frames.destination.height)
        throw std::invalid_argument("the source frame (" + sizeText(frames.source) +
                                    ") and the destination frame (" + sizeText(frames.destination) +
                                    ") differ in size");
}

} // namespace

FilterInstance::FilterInstance(platform::ModuleHandle module) : FilterInstance(module, CpuOnly{})
{
    // The object is complete here: a throw runs the destructor.
    addGpuDenoisers();
    useGPU = gpuAvailable();
}

FilterInstance::FilterInstance(platform::ModuleHandle module, CpuOnly) : moduleHandle(module)
{
    const auto table = algorithmTable();
    for (size_t i = 0; i < table.size(); ++i)
        cpuDenoisers[i] = table[i]->makeCpu();
}

IDenoiser* FilterInstance::cpuDenoiser(const Algorithm& row) const
{
    const int32_t index = algorithmIndex(row);
    return index >= 0 ? cpuDenoisers[index].get() : nullptr;
}

IDenoiser* FilterInstance::gpuDenoiser(const Algorithm& row) const
{
    const int32_t index = algorithmIndex(row);
    return index >= 0 ? gpuDenoisers[index].get() : nullptr;
}

void FilterInstance::dropGpuDenoiser(const Algorithm& row)
{
    const int32_t index = algorithmIndex(row);
    if (index < 0 || active == gpuDenoisers[index].get())
        return;
    gpuDenoisers[index].reset();
    gpuOffer.setLevel(row, 0);
}

void FilterInstance::addGpuDenoisers()
{
    if (holdsContext)
        return;
    GL::Context::acquire();
    holdsContext = true;
    try {
        buildGpuDenoisers();
    } catch (...) {
        for (DenoiserPtr& gpu : gpuDenoisers)
            gpu.reset();
        gpuOffer = GpuOffer{};
        GL::Context::release();
        holdsContext = false;
        throw;
    }
}

FilterInstance::~FilterInstance()
{
    deinit();
}

void FilterInstance::buildGpuDenoisers()
{
    // Without a log file the log's lines are lost and nothing else changes.
    std::ofstream log;
    if (platform::createTemporaryFile("Vyr", logPath))
        log.open(logPath, std::ios::out | std::ios::trunc);
    // A GPU denoiser that cannot be built on this system stays absent and its
    // CPU twin serves.
    const auto table = algorithmTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const Algorithm& row = *table[i];
        if (!row.makeGpu)
            continue;
        try {
            gpuDenoisers[i] = row.makeGpu(log, moduleHandle);
        } catch (...) {
        }
        gpuOffer.setLevel(row, gpuDenoisers[i] ? row.gpuLevel(*gpuDenoisers[i]) : 0);
    }
}

void FilterInstance::start(const FramePair& frames)
{
    if (active)
        end();
    checkFrames(frames);
    const int32_t width = frames.destination.width;
    const int32_t height = frames.destination.height;
    IDenoiser* chosen = nullptr;
    try {
        auto detector = std::make_unique<BlockHistograms>(width, height);
        BlockHistograms* histograms = detector.get();
        shotDetector = std::move(detector);
        shotDetector->init();
        const Algorithm& row = algorithmFor(*this);
        const bool planeProfile = row.noise == NoiseMeasurement::PlaneProfile;
        // A row that measures its own planes takes no luma level.
        if (!planeProfile) {
            lumaNoise = std::make_unique<NE::LumaNoise>();
            lumaNoise->init(width, height);
        }

        frameCounter = 0;
        shotFrame = 0;
        measureNext = false;
        measuredStrength = autoStrength;
        const int32_t index = algorithmIndex(row);
        // The GPU twin where one is built; a row without one runs on the CPU
        // whatever useGPU says.
        const bool onGpu = useGPU && gpuDenoisers[index];
        chosen = onGpu ? gpuDenoisers[index].get() : cpuDenoisers[index].get();
        row.configure(*chosen, *this);
        RunContext run;
        if (planeProfile) {
            planeNoiseModel = std::make_unique<NE::NoiseModel>();
            planeNoiseModel->init(width, height);
            run.noiseModel = planeNoiseModel.get();
        }
        if (row.takesColourMatrix)
            run.colourMatrix = colourMatrix;
        run.outputDelay = outputDelay();
        runDelay = run.outputDelay;
        if (!onGpu) {
            if (threads > 0) {
                ownPool = std::make_unique<WorkerPool>(threads);
                pool = ownPool.get();
            } else {
                pool = WorkerPool::acquireShared();
            }
            if (row.takesPool)
                run.pool = pool;
            if (planeNoiseModel)
                planeNoiseModel->pool = pool;
            // The analysis of the frame runs on the same threads.
            histograms->setPool(pool);
            if (lumaNoise)
                lumaNoise->setPool(pool);
        }
        chosen->init(width, height, run);
        activeRow = &row;
        active = chosen;
        runWidth = width;
        runHeight = height;
    } catch (...) {
        if (chosen)
            chosen->release();
        freeRunObjects();
        throw;
    }
}

void FilterInstance::checkRunFrames(const FramePair& frames) const
{
    if (!active)
        throw std::logic_error("no run is started");
    checkFrames(frames);
    if (frames.destination.width != runWidth || frames.destination.height != runHeight)
        throw std::invalid_argument("a frame of " + sizeText(frames.destination) +
                                    " pixels in a run started for " + std::to_string(runWidth) +
                                    "x" + std::to_string(runHeight));
}

void FilterInstance::runFrame(const FramePair& frames)
{
    checkRunFrames(frames);
    const FrameRef& source = frames.source;
    const FrameRef& destination = frames.destination;
    active->setFrames(source.pixels, source.pitch, destination.pixels, destination.pitch);

    if (activeRow->noise == NoiseMeasurement::PlaneProfile) {
        runPlaneProfileFrame(frames);
        return;
    }
    bool sceneChange = false;
    if (carefulSceneChanges)
        sceneChange = shotDetector->detect(source.pixels, source.pitch);
    // The remainder in 64 bits: defined for every stored period (INT_MIN and -1
    // included) and every counter value.
    const bool estimationFrame =
        static_cast<int64_t>(frameCounter) % estimationPeriod == 0 || measureNext;
    measureNext = false;
    if ((automatic && estimationFrame) || sceneChange) {
        const float noise =
            lumaNoise->measure(source.pixels, source.width, source.height, source.pitch);
        measuredStrength = autoStrength;
        // In double throughout: a script may store any int32 as the strength.
        const float bias = static_cast<float>((static_cast<double>(autoStrength) - 50.0) / 50.0);
        active->adjust(noise, bias);
    }

    active->process(sceneChange);
    active->finish();
    // Wraps instead of overflowing on endless runs; the schedule stays defined.
    frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameCounter) + 1u);
}

// The noise is measured at every period and at every cut, careful processing
// or not, so that a clip that opens on black is not taken as clean for long.
void FilterInstance::runPlaneProfileFrame(const FramePair& frames)
{
    const FrameRef& source = frames.source;
    const bool sceneChange = shotDetector->detect(source.pixels, source.pitch);
    if (sceneChange)
        shotFrame = 0;
    const bool estimationFrame =
        static_cast<int64_t>(frameCounter) % estimationPeriod == 0 || measureNext;
    measureNext = false;
    // The first frames of a run and of a shot are measured each, so that one
    // frame that misleads the model serves no more than one frame.
    if (estimationFrame || sceneChange || shotFrame < kShotOpening) {
        measuredStrength = autoStrength;
        const float bias = static_cast<float>((static_cast<double>(autoStrength) - 50.0) / 50.0);
        activeRow->measurePlanes(*active, sceneChange || frameCounter == 0, bias);
    }
    active->process(sceneChange);
    active->finish();
    shotFrame = std::min(shotFrame + 1, kShotOpening);
    frameCounter = static_cast<int32_t>(static_cast<uint32_t>(frameCounter) + 1u);
}

void FilterInstance::runEndFrame(const FramePair& frames)
{
    // A run without a delay owes nothing: the frame is run once more.
    if (!active || !activeRow->endsWithoutSource || runDelay == 0) {
        runFrame(frames);
        return;
    }
    checkRunFrames(frames);
    const FrameRef& destination = frames.destination;
    active->setFrames(nullptr, 0, destination.pixels, destination.pitch);
    active->process(false);
    active->finish();
}

void FilterInstance::retune()
{
    if (!active)
        return;
    if (automatic) {
        measureNext = autoStrength != measuredStrength;
        return;
    }
    activeRow->retune(*active, *this);
}

void FilterInstance::end()
{
    if (active) {
        active->release();
        active = nullptr;
    }
    activeRow = nullptr;
    freeRunObjects();
}

void FilterInstance::freeRunObjects()
{
    if (lumaNoise) {
        lumaNoise->release();
        lumaNoise.reset();
    }
    if (shotDetector) {
        shotDetector->release();
        shotDetector.reset();
    }
    if (planeNoiseModel) {
        planeNoiseModel->release();
        planeNoiseModel.reset();
    }
    if (pool && !ownPool)
        WorkerPool::releaseShared();
    pool = nullptr;
    ownPool.reset();
}

void FilterInstance::deinit()
{
    if (active)
        end();
    for (DenoiserPtr& gpu : gpuDenoisers)
        gpu.reset();
    for (DenoiserPtr& cpu : cpuDenoisers)
        cpu.reset();
    gpuOffer = {};
    if (holdsContext) {
        GL::Context::release();
        holdsContext = false;
    }
    platform::deleteFile(logPath);
    logPath[0] = '\0';
}
