#pragma once
// Shared pieces of the GPU denoiser tests: failing where no GL context can be
// made, a resource table with one shader replaced, running a frame, and
// frame comparisons.
#include "core/denoiser.h"
#include "gl/context.h"
#include "platform/resources.h"
#include "support/context_hold.h"
#include "support/gpu_required.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace gputest {

using testsupport::ContextHold;

#define VYR_REQUIRE_GL(hold)                                                                       \
    do {                                                                                           \
        if (!(hold).available)                                                                     \
            VYR_GPU_MISSING("no OpenGL context on this machine");                                  \
    } while (0)

// One GPU denoiser built from this module's shaders for each test, with its
// context reference given back at the end. A denoiser that fails to build on
// a machine with GL fails the test.
template <class Denoiser> class GpuDenoiserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VYR_REQUIRE_GL(hold);
        if constexpr (std::is_constructible_v<Denoiser, std::ostream&, platform::ModuleHandle>)
            gpu = std::make_unique<Denoiser>(log, platform::thisModule());
        else
            gpu = std::make_unique<Denoiser>(platform::thisModule());
    }
    void TearDown() override
    {
        gpu.reset();
        if (hold.available) {
            EXPECT_EQ(GL::Context::referenceCount(), 1);
        }
    }

    ContextHold hold;
    std::ostringstream log;
    std::unique_ptr<Denoiser> gpu;
};

// The module's shader table with the text of resource `brokenId` replaced by
// a fragment shader that does not compile. A module handle is a resource
// table only in the Linux build (the Windows build's module is its executable
// file, whose resources stay as linked): the tests that use it are Linux's.
#ifndef _WIN32
class BrokenResources {
public:
    explicit BrokenResources(int brokenId)
    {
        const auto* table = static_cast<const platform::ResourceTable*>(platform::thisModule());
        entries.assign(table->entries, table->entries + table->count);
        for (auto& entry : entries) {
            if (entry.id == brokenId) {
                entry.data = reinterpret_cast<const unsigned char*>(brokenText.data());
                entry.size = static_cast<int>(brokenText.size());
            }
        }
        resources = {entries.data(), static_cast<int>(entries.size())};
    }
    platform::ModuleHandle module() { return &resources; }

private:
    std::string brokenText = "#version 120\nvoid main() { gl_FragColor = undeclaredValue; }\n";
    std::vector<platform::ResourceEntry> entries;
    platform::ResourceTable resources{};
};
#endif

// One frame through a denoiser with the pipeline's calling order.
inline void runFrame(IDenoiser& d, const testdata::Frame& source, testdata::Frame& destination,
                     bool sceneChange = false)
{
    d.setFrames(source.pixels(), source.pitch(), destination.pixels(), destination.pitch());
    d.process(sceneChange);
    d.finish();
}

// A frame size and pitch for the tests of odd widths and pitches.
struct WidthCase {
    int width, height, pitch;
};

// Largest difference per colour channel (blue, green, red) between the colour
// bytes of two frames of the same size.
struct ChannelDifference {
    int maximum[3] = {0, 0, 0};
    int largest() const { return std::max({maximum[0], maximum[1], maximum[2]}); }
};

inline ChannelDifference channelDifference(const testdata::Frame& a, const testdata::Frame& b)
{
    ChannelDifference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                d.maximum[c] =
                    std::max(d.maximum[c], std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return d;
}

inline bool fourthBytesZero(const testdata::Frame& frame)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y)[3] != 0)
                return false;
    return true;
}

} // namespace gputest
