#pragma once
// One frei0r instance: the filter instance for the host's frame size, the
// parameters as the host set them, and the run that follows the host's time.
#include "frei0r/host_alpha.h"
#include "frei0r/host_timeline.h"
#include "frei0r/parameters.h"

#include "core/frame.h"

#include <cstdint>
#include <memory>
#include <mutex>

class FilterInstance;

class PluginInstance {
public:
    // Throws when the filter cannot be built.
    PluginInstance(uint32_t width, uint32_t height);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // The host's pointers, as frei0r passes them for each parameter type.
    void setParameter(const void* value, int index);
    void getParameter(void* value, int index);

    // One frame of width x height BGRA pixels, rows packed; the output keeps
    // the input's fourth byte (the host's alpha). The run goes on only on the
    // frame right after the previous one; otherwise it restarts, as a fresh
    // run from this frame. A parameter change restarts it too, unless it
    // changes strengths alone, which take effect from this frame. On the GPU
    // where asked and possible, else, and after a GPU failure, on the CPU; a
    // failure there leaves the input in the output.
    void update(double time, const uint32_t* in, uint32_t* out);

private:
    void restart(const FramePair& frames);
    // Writes runSettings into the filter instance.
    void configure();
    // Takes new strengths into the run; false where more has changed.
    bool retune();
    void runFrame(const FramePair& frames);
    void stop() noexcept;

    // Hosts may call one instance from several threads at once (sliced calls).
    std::mutex lock;
    const uint32_t width, height;
    HostAlpha alpha;
    const HostTimeline::StreamId stream;
    PluginSettings settings;
    PluginSettings runSettings;
    std::unique_ptr<FilterInstance> filter;
    bool running = false;
    // The GPU denoisers: asked for once, built if a context could be made,
    // given up after a failure.
    bool gpuTried = false;
    bool gpuBuilt = false;
    bool gpuFailed = false;
};
