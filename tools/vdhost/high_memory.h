#pragma once
// Memory that the host hands to the module (instance blocks, frames). In a
// 64-bit process it lies above 4 GiB, where a pointer cut to 32 bits no longer
// reaches it; the system heap of a 64-bit process under Wine stays below.
#include <cstddef>
#include <new>

namespace vdhost {

// Zero-filled; null when out of memory. Throws HostError when a 64-bit
// process gets memory below 4 GiB.
void* allocateHigh(size_t bytes);
void freeHigh(void* block);

template <class T> struct HighAllocator {
    using value_type = T;
    HighAllocator() = default;
    template <class U> HighAllocator(const HighAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* block = allocateHigh(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { freeHigh(block); }
    template <class U> bool operator==(const HighAllocator<U>&) const { return true; }
};

} // namespace vdhost
