/*
 * Builds the pixel memory of a frame and converts between packed top-first images and its
 * bottom-up rows. make() lays out the rows and fills their padding from a seed; write() and read()
 * then move pixels only, and paddingIntact() recomputes the padding bytes to find changes. The
 * pixels lie either in a guarded mapping or in the vector, and free() lets go of both.
 */
#include "frame_buffer.h"

#include "host.h"

#include <cstring>
#include <windows.h>

namespace vdhost {

namespace {

// No-access address space, above 4 GiB in a 64-bit process.
void* reserveHigh(size_t bytes)
{
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_TOP_DOWN, PAGE_NOACCESS);
    if (!block)
        throw HostError{"cannot map a frame buffer"};
    if (sizeof(void*) == 8 && reinterpret_cast<uintptr_t>(block) >> 32 == 0) {
        VirtualFree(block, 0, MEM_RELEASE);
        throw HostError{"no memory above 4 GiB for the module"};
    }
    return block;
}

} // namespace

FrameBuffer::~FrameBuffer()
{
    free();
}

void FrameBuffer::free()
{
    if (mapping)
        VirtualFree(mapping, 0, MEM_RELEASE);
    mapping = nullptr;
    mappingBytes = 0;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    decltype(heap)().swap(heap);
    first = nullptr;
    pixels = false;
}

uint8_t FrameBuffer::garbage(size_t index) const
{
    // Depends on index and seed alone, so the padding can be checked without a stored copy: index
    // 0 with seed 1 gives 94.
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + seed;
    x ^= x >> 15;
    x *= 2246822519u;
    return static_cast<uint8_t>(x >> 13);
}

void FrameBuffer::make(int w, int h, const FrameLayout& layout, bool withPixels, uint32_t s)
{
    free();
    width = w;
    height = h;
    padding = layout.padding;
    seed = s;
    rowPitch = static_cast<ptrdiff_t>(w) * 4 + padding;
    if (w <= 0 || h <= 0)
        return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    if (!withPixels) {
        // Only the size is declared: the data is one no-access page.
        mappingBytes = page;
        mapping = reserveHigh(page);
        first = static_cast<uint8_t*>(mapping);
        return;
    }
    pixels = true;
    // The top row needs no padding after it: it ends at the upper guard.
    const size_t bytes = static_cast<size_t>(rowPitch) * (h - 1) + static_cast<size_t>(w) * 4;
    if (layout.guarded) {
        const size_t pages = (bytes + page - 1) / page;
        mappingBytes = (pages + 2) * page;
        mapping = reserveHigh(mappingBytes);
        if (!VirtualAlloc(static_cast<uint8_t*>(mapping) + page, pages * page, MEM_COMMIT,
                          PAGE_READWRITE))
            throw HostError{"cannot map a guarded frame buffer"};
        // The slack goes before the frame. With 4096-byte pages, 16x2 pixels and 8 bytes of
        // padding take 64 + 8 + 64 = 136 bytes, so first is at offset 8056 and the frame ends at
        // 8192, where the upper guard starts.
        first = static_cast<uint8_t*>(mapping) + page + pages * page - bytes;
    } else {
        heap.assign(bytes, 0);
        first = heap.data();
    }
    std::memset(first, 0, bytes);
    for (int y = 0; y + 1 < h; ++y)
        for (int i = 0; i < padding; ++i)
            row(y)[w * 4 + i] = garbage(static_cast<size_t>(y) * padding + i);
}

void FrameBuffer::write(const uint8_t* topFirst)
{
    if (!pixels)
        throw HostError{"a frame without pixels"};
    const size_t bytes = static_cast<size_t>(width) * 4;
    // The row order is reversed: with a height of 3, file row 0 goes to row(2).
    for (int y = 0; y < height; ++y)
        std::memcpy(row(height - 1 - y), topFirst + y * bytes, bytes);
}

void FrameBuffer::read(uint8_t* topFirst) const
{
    if (!pixels)
        throw HostError{"a frame without pixels"};
    const size_t bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(topFirst + y * bytes, row(height - 1 - y), bytes);
}

bool FrameBuffer::paddingIntact() const
{
    if (!pixels)
        return true;
    for (int y = 0; y + 1 < height; ++y)
        for (int i = 0; i < padding; ++i)
            if (row(y)[width * 4 + i] != garbage(static_cast<size_t>(y) * padding + i))
                return false;
    return true;
}

} // namespace vdhost
