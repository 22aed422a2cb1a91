// The host may copy an instance block byte for byte and go on with the copy,
// dropping the original without deinit. An instance moved that way, whether
// only constructed or in the middle of a run, must deliver the same frames as
// one that stayed in place.
#include "filter/filter_instance.h"

#include "core/script.h"
#include "platform/resources.h"
#include "support/clip_run.h"
#include "support/gpu_required.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using testdata::Frame;

// A block as the host allocates it: raw, zero-filled storage.
class HostBlock {
public:
    HostBlock() : storage_(new unsigned char[sizeof(FilterInstance) + alignof(FilterInstance)]()) {}
    FilterInstance* instance() { return reinterpret_cast<FilterInstance*>(aligned()); }
    void* aligned()
    {
        const auto address = reinterpret_cast<uintptr_t>(storage_.get());
        const uintptr_t a = alignof(FilterInstance);
        return reinterpret_cast<void*>((address + a - 1) / a * a);
    }

private:
    std::unique_ptr<unsigned char[]> storage_;
};

// Copies the instance into a fresh block and spoils the old one, which the
// host then frees without deinit.
std::unique_ptr<HostBlock> moveBlock(std::unique_ptr<HostBlock> from)
{
    auto to = std::make_unique<HostBlock>();
    std::memcpy(to->aligned(), from->aligned(), sizeof(FilterInstance));
    std::memset(from->aligned(), 0xDD, sizeof(FilterInstance));
    return to;
}

using testdata::pairOf;

std::vector<std::vector<uint8_t>> runClip(const std::string& command, bool move)
{
    auto block = std::make_unique<HostBlock>();
    new (block->aligned()) FilterInstance(platform::thisModule());
    ScriptCommand parsed;
    std::string error;
    EXPECT_TRUE(parseScriptCommand(command, parsed, error)) << error;
    applyScriptCommand(*block->instance(), parsed);
    if (move)
        block = moveBlock(std::move(block));

    Frame source(67, 45), destination(67, 45);
    std::vector<std::vector<uint8_t>> frames;
    block->instance()->start(pairOf(source, destination));
    for (int i = 0; i < 6; ++i) {
        if (move && i == 3)
            block = moveBlock(std::move(block));
        testdata::renderScene(source, i);
        testdata::addNoise(source, 8.0, 77 + i);
        block->instance()->runFrame(pairOf(source, destination));
        frames.push_back(testdata::packed(destination));
    }
    block->instance()->end();
    block->instance()->deinit();
    block->instance()->~FilterInstance();
    return frames;
}

TEST(FilterInstanceMove, MovedBlockDeliversTheSameFrames)
{
    VYR_REQUIRE_GL_CONTEXT();
    // CPU and GPU settings of both algorithms; where no GPU implementation
    // builds, the GPU commands run on the CPU, which must hold as well.
    for (const char* command :
         {"ConfigAuto(0, 0, 50, 2)", "ConfigManual(0, 0, 168, 8, 30)",
          "ConfigManual(2, 0, 12, 56, 0)", "ConfigAuto(3, 0, 70, 0)",
          "ConfigManual(0, 1, 168, 8, 30)", "ConfigManual(3, 1, 17, 81, 0)"}) {
        SCOPED_TRACE(command);
        const auto still = runClip(command, false);
        const auto moved = runClip(command, true);
        ASSERT_EQ(still.size(), moved.size());
        for (size_t i = 0; i < still.size(); ++i)
            EXPECT_EQ(still[i], moved[i]) << "frame " << i;
    }
}

} // namespace
