#include "frei0r/plugin_instance.h"

#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <climits>
#include <cstring>

PluginInstance::PluginInstance(uint32_t w, uint32_t h)
    : width(w), height(h), stream(moduleTimeline().add(w, h))
{
    // The CPU only: no GL context on the host's threads.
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
}

void PluginInstance::setParameter(const void* value, int index)
{
    const ParameterInfo* info = parameterInfo(index);
    if (!value || !info)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (info->kind == ParameterKind::Text)
        setText(settings, index, *static_cast<const char* const*>(value));
    else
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

void PluginInstance::restart(const FramePair& frames)
{
    if (running) {
        running = false;
        filter->end();
    }
    runSettings = settings;
    runSettings.applyTo(*filter);
    // The bilateral filter runs twice on each frame (see update), so its
    // measurements keep to the frames of the setting.
    const int32_t period = filter->estimationPeriod;
    if (filter->algorithm != 0 && period > INT32_MIN / 2 && period < INT32_MAX / 2)
        filter->estimationPeriod = 2 * period;
    filter->start(frames);
    running = true;
}

void PluginInstance::update(double time, const uint32_t* in, uint32_t* out)
{
    if (!in || !out)
        return;
    std::lock_guard<std::mutex> guard(lock);
    const bool follows = moduleTimeline().follows(stream, time);
    const int32_t pitch = static_cast<int32_t>(width * 4);
    const FramePair frames{{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(in)),
                            static_cast<int32_t>(width), static_cast<int32_t>(height), pitch},
                           {reinterpret_cast<uint8_t*>(out), static_cast<int32_t>(width),
                            static_cast<int32_t>(height), pitch}};
    try {
        if (!running || !follows || !(settings == runSettings))
            restart(frames);
        filter->runFrame(frames);
        // The bilateral filter delivers the frame before the one it is given:
        // the current frame once more delivers the current frame, with itself
        // standing in for the next.
        if (filter->algorithm != 0)
            filter->runFrame(frames);
    } catch (...) {
        if (running) {
            running = false;
            filter->end();
        }
        if (in != out)
            std::memcpy(out, in, static_cast<size_t>(width) * height * 4);
    }
}
