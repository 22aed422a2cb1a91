/*
 * Owns one 64-byte-aligned block for a frame whose rows are width * 4 bytes apart; copying is
 * deleted because two owners would free it twice.
 */
#pragma once
// One packed BGRA frame, allocated once per run and aligned for the kernels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

class FrameBuffer {
public:
    FrameBuffer(int width, int height) : pitch_(width * 4)
    {
        size_t bytes = static_cast<size_t>(pitch_) * static_cast<size_t>(height);
        // Rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes become
        // 128.
        bytes = (bytes + 63) / 64 * 64;
        data_ = static_cast<uint8_t*>(std::aligned_alloc(64, bytes ? bytes : 64));
        if (!data_)
            throw std::bad_alloc();
    }
    ~FrameBuffer() { std::free(data_); }
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    uint8_t* data() { return data_; }
    int32_t pitch() const { return pitch_; }

private:
    uint8_t* data_;
    int32_t pitch_;
};
