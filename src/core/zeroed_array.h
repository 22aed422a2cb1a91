#pragma once
// Arrays from calloc. Large ones come as fresh pages the system has zeroed:
// nothing is written when they are allocated, and each page is first touched
// by whoever writes it (the bands of a frame, on every thread) rather than all
// at once on the allocating thread. Pages never written cost no memory.
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

struct FreeArray {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using ZeroedArray = std::unique_ptr<T[], FreeArray>;

// `a * b`; throws std::bad_alloc when the product does not fit size_t.
inline size_t checkedProduct(size_t a, size_t b)
{
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a)
        throw std::bad_alloc();
    return a * b;
}

// `count` zeroed elements; throws std::bad_alloc when they cannot be had or
// their size does not fit size_t.
template <typename T> ZeroedArray<T> zeroedArray(size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);
    checkedProduct(count, sizeof(T));
    void* p = std::calloc(count ? count : 1, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(p));
}

// A zeroed array that knows its length: buffers sized at init, freed at
// release.
template <typename T> class ZeroedBuffer {
public:
    // `count` zeroed elements in place of the old ones, which are freed
    // first. Throws std::bad_alloc as zeroedArray; the buffer is then empty.
    void allocate(size_t count)
    {
        reset();
        data_ = zeroedArray<T>(count);
        size_ = count;
    }
    void reset()
    {
        data_.reset();
        size_ = 0;
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    const T* begin() const { return data_.get(); }
    const T* end() const { return data_.get() + size_; }

private:
    ZeroedArray<T> data_;
    size_t size_ = 0;
};
