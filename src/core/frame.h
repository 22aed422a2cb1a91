#pragma once
#include <cstddef>
#include <cstdint>

// A frame as the host hands it over: 32-bit pixels (bytes blue, green, red and
// a fourth byte), rows `pitch` bytes apart. The pitch is signed: a negative
// pitch walks the rows upwards in memory.
struct FrameRef {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// What start and runFrame read from the host's activation record.
struct FramePair {
    FrameRef source;
    FrameRef destination;
};

inline const uint8_t* rowAt(const uint8_t* base, int32_t pitch, int32_t y)
{
    return base + static_cast<ptrdiff_t>(pitch) * y;
}

inline uint8_t* rowAt(uint8_t* base, int32_t pitch, int32_t y)
{
    return base + static_cast<ptrdiff_t>(pitch) * y;
}
