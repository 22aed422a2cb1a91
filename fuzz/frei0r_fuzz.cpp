// Drives one frei0r instance as a host could: any parameter index with any
// double (NaN and infinities included) or any text, frames at any time (not
// finite, repeated, backwards), on sizes of 1..64 pixels each way. The
// sanitizers catch what a bad value could do inside the filter.
#include "frei0r/parameters.h"
#include "frei0r/plugin_instance.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const uint32_t width = data.ConsumeIntegralInRange<uint32_t>(1, 64);
    const uint32_t height = data.ConsumeIntegralInRange<uint32_t>(1, 64);
    PluginInstance instance(width, height);
    std::vector<uint32_t> in(static_cast<size_t>(width) * height), out(in.size());
    for (int step = 0; step < 24 && data.remaining_bytes() > 0; ++step) {
        switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            // Any bit pattern: NaNs, infinities, subnormals. The host passes
            // the type the parameter has, or an index outside the table.
            const uint64_t bits = data.ConsumeIntegral<uint64_t>();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            const int index = data.ConsumeIntegralInRange<int>(-1, parameterCount());
            const ParameterInfo* info = parameterInfo(index);
            if (!info || info->kind != ParameterKind::Text)
                instance.setParameter(&value, index);
            break;
        }
        case 1: {
            const std::string text = data.ConsumeRandomLengthString(64);
            const char* pointer = text.c_str();
            const int index = data.ConsumeIntegralInRange<int>(-1, parameterCount());
            const ParameterInfo* info = parameterInfo(index);
            if (!info || info->kind == ParameterKind::Text)
                instance.setParameter(&pointer, index);
            break;
        }
        case 2: {
            double value = 0.0;
            const char* text = nullptr;
            const int index = data.ConsumeIntegralInRange<int>(-1, parameterCount());
            const ParameterInfo* info = parameterInfo(index);
            if (info && info->kind == ParameterKind::Text)
                instance.getParameter(&text, index);
            else
                instance.getParameter(&value, index);
            break;
        }
        default: {
            for (uint32_t& pixel : in)
                pixel = data.ConsumeIntegral<uint32_t>();
            instance.update(data.ConsumeFloatingPoint<double>(), in.data(), out.data());
            break;
        }
        }
    }
    return 0;
}
