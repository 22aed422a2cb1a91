/*
 * Takes whole pages from VirtualAlloc for each block, and turns down a block that a 64-bit process
 * gets below 4 GiB.
 */
#include "high_memory.h"

#include "host.h"

#include <windows.h>

#include <cstdint>

namespace vdhost {

void* allocateHigh(size_t bytes)
{
    // VirtualAlloc fails on a size of zero.
    if (bytes == 0)
        bytes = 1;
    void* block =
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    if (block && sizeof(void*) == 8 && reinterpret_cast<uintptr_t>(block) >> 32 == 0) {
        VirtualFree(block, 0, MEM_RELEASE);
        throw HostError{"no memory above 4 GiB for the module"};
    }
    return block;
}

void freeHigh(void* block)
{
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace vdhost
