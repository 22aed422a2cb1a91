#pragma once
// The host's fourth byte of each pixel (its alpha): the denoisers write 0
// there, and the host gets its own back.
#include <cstddef>
#include <cstdint>
#include <memory>

class HostAlpha {
public:
    explicit HostAlpha(size_t pixels);

    // Before the frame is filtered: keeps the input's alpha where the host
    // filters in place (in == out), since the output overwrites it.
    void keep(const uint32_t* in, const uint32_t* out);
    // After: the input's alpha into the output, the colours left as they are.
    void restore(const uint32_t* in, uint32_t* out) const;

private:
    size_t pixels;
    std::unique_ptr<uint8_t[]> saved;
};
