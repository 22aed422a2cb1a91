// Feeds arbitrary settings, frame sizes and pitches through the filter
// instance on the CPU: the script commands with any int32 arguments (every
// algorithm and mode, periods and strengths that only a script can store),
// frames of 1..300 pixels each way whose source and destination pitches may
// be padded or negative, a few frames per run. Some inputs also drive the CPU
// bilateral filter directly with any strengths, noise level and bias. The
// sanitizers catch what a bad value could do (overflow, a NaN turned into an
// integer, a write outside a frame).
#include "core/script.h"
#include "algorithms/bilateral/bilateral_cpu.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One frame buffer with the given pitch; first points at row 0.
struct Buffer {
    std::vector<uint8_t> bytes;
    uint8_t* first = nullptr;
    int32_t pitch = 0;

    Buffer(int32_t width, int32_t height, int32_t padding, bool bottomUp)
    {
        const int32_t rowBytes = 4 * width + padding;
        bytes.assign(static_cast<size_t>(rowBytes) * height, 0x5A);
        pitch = bottomUp ? -rowBytes : rowBytes;
        first =
            bottomUp ? bytes.data() + static_cast<size_t>(rowBytes) * (height - 1) : bytes.data();
    }
};

Buffer makeBuffer(FuzzedDataProvider& data, int32_t width, int32_t height)
{
    const int32_t padding = data.ConsumeIntegralInRange<int32_t>(0, 67);
    const bool bottomUp = data.ConsumeBool();
    return Buffer(width, height, padding, bottomUp);
}

void fillFrame(FuzzedDataProvider& data, Buffer& frame, int32_t width, int32_t height)
{
    // The input's bytes where there are any, then a pattern from a seed.
    uint32_t state = data.ConsumeIntegral<uint32_t>();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.first + static_cast<ptrdiff_t>(frame.pitch) * y;
        const size_t taken = data.ConsumeData(row, static_cast<size_t>(4 * width));
        for (size_t i = taken; i < static_cast<size_t>(4 * width); ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = static_cast<uint8_t>(state >> 24);
        }
    }
}

void fuzzBilateralCPU(FuzzedDataProvider& data)
{
    BilateralCPU filter;
    filter.level = data.ConsumeIntegralInRange<int32_t>(1, 3);
    filter.spatial = data.ConsumeIntegral<int32_t>();
    filter.photometric = data.ConsumeIntegral<int32_t>();
    const int32_t width = data.ConsumeIntegralInRange<int32_t>(1, 300);
    const int32_t height = data.ConsumeIntegralInRange<int32_t>(1, 300);
    Buffer source = makeBuffer(data, width, height);
    Buffer destination = makeBuffer(data, width, height);
    filter.init(width, height, {});
    const int frames = data.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < frames; ++i) {
        fillFrame(data, source, width, height);
        filter.setFrames(source.first, source.pitch, destination.first, destination.pitch);
        switch (data.ConsumeIntegralInRange(0, 3)) {
        case 1:
            filter.adjust(data.ConsumeFloatingPoint<float>(), data.ConsumeFloatingPoint<float>());
            break;
        case 2: {
            Bilateral::Parameters record;
            record.spatial = data.ConsumeIntegral<int32_t>();
            record.photometric = data.ConsumeIntegral<int32_t>();
            filter.setParameters(&record);
            break;
        }
        default: break;
        }
        filter.process(data.ConsumeBool());
        filter.finish();
        // Every computed pixel has its fourth byte 0.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (destination.first[static_cast<ptrdiff_t>(destination.pitch) * y + 4 * x + 3])
                    __builtin_trap();
    }
    filter.release();
}

// Small values most of the time, so that every algorithm and mode is reached
// often; any int32 otherwise.
int32_t scriptValue(FuzzedDataProvider& data, int32_t usualMax)
{
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<int32_t>(0, usualMax)
                              : data.ConsumeIntegral<int32_t>();
}

void configure(FuzzedDataProvider& data, FilterInstance& instance)
{
    const int32_t algorithm = scriptValue(data, 3);
    const int32_t gpu = scriptValue(data, 1);
    const int kind = data.ConsumeIntegralInRange(0, 2);
    if (kind == 0) {
        const int32_t strength = scriptValue(data, 100);
        const int32_t careful = scriptValue(data, 60);
        configAuto(instance, algorithm, gpu, strength, careful);
    } else if (kind == 1) {
        // The mode that follows motion, with any delay a script can store.
        const int32_t strength = scriptValue(data, 100);
        const int32_t careful = scriptValue(data, 60);
        configAutoMotion(instance, algorithm, gpu, strength, careful, scriptValue(data, 3));
    } else {
        const int32_t first = scriptValue(data, 255);
        const int32_t second = scriptValue(data, 100);
        const int32_t careful = scriptValue(data, 60);
        configManual(instance, algorithm, gpu, first, second, careful);
    }
}

// One instance for the whole session, as a host keeps one across many runs;
// it is built without shader resources, so no GPU denoiser exists and every
// run takes the CPU path.
const platform::ResourceTable noResources{nullptr, 0};
FilterInstance* instance = nullptr;

void fuzzFilterInstance(FuzzedDataProvider& data)
{
    const int commands = data.ConsumeIntegralInRange(1, 2);
    for (int i = 0; i < commands; ++i)
        configure(data, *instance);
    instance->useGPU = false;

    const int32_t width = data.ConsumeIntegralInRange<int32_t>(1, 300);
    const int32_t height = data.ConsumeIntegralInRange<int32_t>(1, 300);
    Buffer source = makeBuffer(data, width, height);
    Buffer destination = makeBuffer(data, width, height);
    FramePair frames;
    frames.source = {source.first, width, height, source.pitch};
    frames.destination = {destination.first, width, height, destination.pitch};
    instance->start(frames);
    const int count = data.ConsumeIntegralInRange(1, 5);
    for (int i = 0; i < count; ++i) {
        fillFrame(data, source, width, height);
        instance->runFrame(frames);
    }
    // The results a delay held back, and a call or two past them.
    const int ends = data.ConsumeIntegralInRange(0, instance->outputDelay() + 2);
    for (int i = 0; i < ends; ++i)
        instance->runEndFrame(frames);
    instance->end();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    instance = new FilterInstance(
        const_cast<platform::ResourceTable*>(&noResources)); // lives for the session
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeIntegralInRange(0, 3) == 0)
        fuzzBilateralCPU(data);
    else
        fuzzFilterInstance(data);
    return 0;
}
