#pragma once
// A frame buffer as a host hands it to the module: bottom-up rows with a
// positive pitch. Rows may be longer than their pixels, the padding holding
// garbage that the module must neither use nor change; a guarded buffer sits
// between no-access pages, the last pixel of the top row right before the
// upper one, so that a read or write past the frame faults at once. In a 64-bit
// process all of it lies above 4 GiB, as the host's other memory.
#include "high_memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdhost {

struct FrameLayout {
    int padding = 0; // bytes after each row's pixels, a multiple of 4
    bool guarded = false;
};

class FrameBuffer {
public:
    FrameBuffer() = default;
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Without pixels the buffer only declares the size: data() is a page the
    // module may not touch.
    void make(int width, int height, const FrameLayout& layout, bool withPixels, uint32_t seed);
    void free();

    uint8_t* data() const { return first; }
    ptrdiff_t pitch() const { return rowPitch; }
    // Frames in files are packed, top row first.
    void write(const uint8_t* topFirst);
    void read(uint8_t* topFirst) const;
    // Whether every padding byte still holds its garbage.
    bool paddingIntact() const;

private:
    uint8_t* row(int y) const { return first + static_cast<ptrdiff_t>(rowPitch) * y; }
    uint8_t garbage(size_t index) const;

    int width = 0;
    int height = 0;
    int padding = 0;
    ptrdiff_t rowPitch = 0;
    uint32_t seed = 0;
    uint8_t* first = nullptr;
    bool pixels = false;
    void* mapping = nullptr;
    size_t mappingBytes = 0;
    std::vector<uint8_t, HighAllocator<uint8_t>> heap;
};

} // namespace vdhost
