#pragma once
// A pixel-unpack buffer through which frames reach a texture: rows are copied
// with the source pitch into the mapped buffer, packed, then specified into
// the texture from buffer offset 0.
#include <cstddef>

class Texture;

class PixelUploadBuffer {
public:
    // A buffer of width x height x 4 bytes. Throws GL::Exception for a size
    // that is negative or does not fit.
    PixelUploadBuffer(int width, int height);
    ~PixelUploadBuffer();
    PixelUploadBuffer(PixelUploadBuffer&& other) noexcept;
    PixelUploadBuffer& operator=(PixelUploadBuffer&&) = delete;
    PixelUploadBuffer(const PixelUploadBuffer&) = delete;
    PixelUploadBuffer& operator=(const PixelUploadBuffer&) = delete;

    // Copies height rows of width x 4 bytes, each `pitch` bytes after the
    // previous one (pitch may be negative), and updates the texture from them.
    // Throws GL::Exception when the rows do not fit the buffer or the buffer
    // cannot be mapped; the texture is then unchanged.
    void upload(const Texture& texture, const void* source, ptrdiff_t pitch, int width, int height);

    unsigned bufferId() const { return buffer; }

private:
    unsigned buffer = 0;
    size_t size = 0;
};
