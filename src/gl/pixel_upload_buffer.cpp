/*
 * Moves pixel rows from client memory into a texture through a GL unpack buffer. The constructor
 * fixes the capacity; upload maps the buffer, packs the rows into it and has the texture read from
 * it. Both unbind the buffer before leaving, because while one is bound GL takes pixel pointers as
 * offsets into it.
 */
#include "gl/pixel_upload_buffer.h"

#include "gl/context.h"
#include "gl/entry_points.h"
#include "gl/exception.h"
#include "gl/texture.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// width x height x 4 in bytes, or throws when it cannot be a buffer size.
size_t byteSize(int width, int height)
{
    if (width < 0 || height < 0)
        throw GL::Exception();
    // The largest int sides still fit: (2^31 - 1)^2 x 4 is just below 2^64. A 1920 x 1080 image
    // gives 8294400.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > uint64_t(std::numeric_limits<GLsizeiptr>::max()))
        throw GL::Exception();
    return static_cast<size_t>(bytes);
}

} // namespace

PixelUploadBuffer::PixelUploadBuffer(int width, int height) : size(byteSize(width, height))
{
    GLuint name = 0;
    GL::glGenBuffers(1, &name);
    buffer = name;
    GL::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // Clears errors left by earlier calls, so that the check below does not mistake one for a
    // failed allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GL::glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr,
                     GL_DYNAMIC_DRAW);
    const bool outOfMemory = glGetError() == GL_OUT_OF_MEMORY;
    GL::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (outOfMemory) {
        GLuint name = std::exchange(buffer, 0);
        GL::glDeleteBuffers(1, &name);
        throw GL::LimitExceeded{{}, width, height, 0};
    }
}

PixelUploadBuffer::~PixelUploadBuffer()
{
    if (buffer && !GL::GiveUpObjects::active()) {
        GLuint name = buffer;
        GL::glDeleteBuffers(1, &name);
    }
}

// Taking size along leaves the source unable to accept even one pixel.
PixelUploadBuffer::PixelUploadBuffer(PixelUploadBuffer&& other) noexcept
    : buffer(std::exchange(other.buffer, 0)), size(std::exchange(other.size, 0))
{
}

void PixelUploadBuffer::upload(const Texture& texture, const void* source, ptrdiff_t pitch,
                               int width, int height)
{
    const size_t rowBytes = byteSize(width, 1);
    if (byteSize(width, height) > size)
        throw GL::Exception();

    GL::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    auto* mapped =
        static_cast<unsigned char*>(GL::glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY));
    if (!mapped) {
        GL::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        throw GL::Exception();
    }
    const auto* first = static_cast<const unsigned char*>(source);
    // Rows are packed without gaps whatever the source pitch: width 100 with pitch 512 reads row 2
    // at byte 1024 and writes it at byte 800.
    for (int r = 0; r < height; ++r)
        std::memcpy(mapped + size_t(r) * rowBytes, first + ptrdiff_t(r) * pitch, rowBytes);
    GL::glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);

    texture.bind();
    // The null pointer means offset 0 in the bound buffer, which has to be unmapped before GL may
    // read it.
    glTexSubImage2D(static_cast<GLenum>(texture.format().target), 0, 0, 0, width, height, GL_BGRA,
                    GL_UNSIGNED_BYTE, nullptr);
    GL::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}
