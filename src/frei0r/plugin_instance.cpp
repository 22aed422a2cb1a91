#include "frei0r/plugin_instance.h"

#include "frei0r/host_messages.h"

#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <climits>
#include <cstring>

namespace {

// Whether two settings differ in their strengths alone.
bool strengthsAlone(const PluginSettings& a, const PluginSettings& b)
{
    PluginSettings same = b;
    same.autoStrength = a.autoStrength;
    same.temporal = a.temporal;
    same.spatial = a.spatial;
    same.bilateralSpatial = a.bilateralSpatial;
    same.bilateralPhotometric = a.bilateralPhotometric;
    return same == a;
}

// The shared GL context and its count are plain data, and the context can be
// current on one thread at a time: whatever an instance does with GPU
// denoisers, from building them to destroying them, runs under this lock.
std::mutex& gpuLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

PluginInstance::PluginInstance(uint32_t w, uint32_t h)
    : width(w), height(h), alpha(static_cast<size_t>(w) * h), stream(moduleTimeline().add(w, h))
{
    // No GL context until a run asks for the GPU.
    try {
        filter =
            std::make_unique<FilterInstance>(platform::thisModule(), FilterInstance::CpuOnly{});
    } catch (...) {
        moduleTimeline().remove(stream);
        throw;
    }
}

PluginInstance::~PluginInstance()
{
    moduleTimeline().remove(stream);
    std::unique_lock<std::mutex> gpu;
    if (gpuBuilt)
        gpu = std::unique_lock<std::mutex>(gpuLock());
    filter.reset();
}

void PluginInstance::setParameter(const void* value, int index)
{
    const ParameterInfo* info = parameterInfo(index);
    if (!value || !info)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (info->kind == ParameterKind::Text) {
        std::string error;
        setText(settings, index, *static_cast<const char* const*>(value), error);
        if (!error.empty())
            sayOnce("config " + settings.command, std::string("the ") + info->name + " parameter " +
                                                      error + "; the filter runs without it");
    } else
        setNumber(settings, index, *static_cast<const double*>(value));
}

void PluginInstance::getParameter(void* value, int index)
{
    const ParameterInfo* info = parameterInfo(index);
    if (!value || !info)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (info->kind == ParameterKind::Text)
        *static_cast<const char**>(value) = settings.command.c_str();
    else
        *static_cast<double*>(value) = numberValue(settings, index);
}

void PluginInstance::stop() noexcept
{
    if (running) {
        running = false;
        try {
            filter->end();
        } catch (...) {
        }
    }
}

void PluginInstance::restart(const FramePair& frames)
{
    stop();
    runSettings = settings;
    if (runSettings.gpu && !gpuTried) {
        gpuTried = true;
        try {
            filter->addGpuDenoisers();
            gpuBuilt = true;
        } catch (...) {
        }
    }
    configure();
    filter->start(frames);
    running = true;
}

void PluginInstance::configure()
{
    runSettings.applyTo(*filter);
    // A frei0r host wants each frame back at once and gives no later ones: a
    // row whose delay is a setting (the motion denoiser) delivers the current
    // frame with the later frames there are, none, as the bilateral filter
    // has itself for its next.
    const Algorithm& row = algorithmFor(*filter);
    if (row.delay) {
        if ((*filter).*row.delay != 0)
            sayOnce("delay", std::string(row.description) +
                                 ": the host wants each frame back at once, so it runs "
                                 "without its delay");
        (*filter).*row.delay = 0;
    }
    filter->useGPU = runSettings.gpu && !gpuFailed && filter->gpuAvailable();
    // A denoiser that delivers a frame late runs twice on each frame (see
    // runFrame), so its measurements keep to the frames of the setting.
    const int32_t period = filter->estimationPeriod;
    if (filter->outputDelay() > 0 && period > INT32_MIN / 2 && period < INT32_MAX / 2)
        filter->estimationPeriod = 2 * period;
}

bool PluginInstance::retune()
{
    if (!strengthsAlone(settings, runSettings))
        return false;
    runSettings = settings;
    configure();
    filter->retune();
    return true;
}

void PluginInstance::runFrame(const FramePair& frames)
{
    filter->runFrame(frames);
    // The bilateral filter delivers the frame before the one it is given:
    // the current frame once more delivers the current frame, with itself
    // standing in for the next.
    if (filter->outputDelay() > 0)
        filter->runFrame(frames);
}

void PluginInstance::update(double time, const uint32_t* in, uint32_t* out)
{
    if (!in || !out)
        return;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_lock<std::mutex> gpu;
    if (gpuBuilt || (settings.gpu && !gpuTried))
        gpu = std::unique_lock<std::mutex>(gpuLock());
    const HostTimeline::Call call = moduleTimeline().record(stream, time);
    if (call.sharedOut)
        sayOnce("shared out",
                "the host hands the frames out to several instances (a parallel render): each "
                "frame is filtered without the ones before it, so there is no temporal "
                "denoising; render on one thread (MLT: real_time=-1 or 0) to have it");
    const size_t pixels = static_cast<size_t>(width) * height;
    alpha.keep(in, out);
    const int32_t pitch = static_cast<int32_t>(width * 4);
    const FramePair frames{{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(in)),
                            static_cast<int32_t>(width), static_cast<int32_t>(height), pitch},
                           {reinterpret_cast<uint8_t*>(out), static_cast<int32_t>(width),
                            static_cast<int32_t>(height), pitch}};
    try {
        if (!running || !call.follows || (!(settings == runSettings) && !retune()))
            restart(frames);
        runFrame(frames);
        alpha.restore(in, out);
        return;
    } catch (...) {
        stop();
    }
    // A GPU that fails once is not used again: the frame starts a CPU run.
    if (filter->useGPU) {
        gpuFailed = true;
        try {
            restart(frames);
            runFrame(frames);
            alpha.restore(in, out);
            return;
        } catch (...) {
            stop();
        }
    }
    if (in != out)
        std::memcpy(out, in, pixels * 4);
    else
        alpha.restore(in, out);
}
