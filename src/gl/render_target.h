#pragma once
// A framebuffer object whose colour attachments 0 .. N-1 are textures of one
// format, owned by the target.
#include "gl/texture.h"

#include <map>
#include <memory>

// GL_COLOR_ATTACHMENT0_EXT .. GL_COLOR_ATTACHMENT3_EXT, for glDrawBuffers.
extern const unsigned colourAttachmentList[4];

class RenderTarget {
public:
    // Makes the framebuffer and N textures of the format and attaches them,
    // then binds framebuffer 0 again. Throws GL::Exception when the framebuffer
    // is not complete; nothing is left behind then.
    RenderTarget(const Texture::Format& format, int attachmentCount);
    ~RenderTarget();
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&&) = delete;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // The texture of attachment `index` (0 .. N-1); the target keeps it.
    Texture2D& texture(int index) const;
    void bind() const;
    // Reads attachment `index` into `destination`: height rows of width x 4
    // bytes, bottom row first, bytes blue, green, red, alpha. Binds the
    // framebuffer first.
    void readAttachment(int index, int width, int height, void* destination) const;

    unsigned framebufferId() const { return framebuffer; }
    int attachmentCount() const { return static_cast<int>(attachments.size()); }

private:
    void destroy() noexcept;

    unsigned framebuffer = 0;
    std::map<int, std::unique_ptr<Texture2D>> attachments;
};
