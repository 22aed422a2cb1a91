/*
 * Creates a framebuffer object whose colour attachments are textures it owns, so that a pass can
 * render into several planes which are later sampled or read back. The constructor attaches
 * everything or throws, and one cleanup routine serves both that failure path and the destructor.
 * The GL calls need a current context, and bind leaves the framebuffer bound for the caller's
 * draws.
 */
#include "gl/render_target.h"

#include "gl/context.h"
#include "gl/entry_points.h"
#include "gl/exception.h"

#include <utility>

const unsigned colourAttachmentList[4] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT,
                                          GL_COLOR_ATTACHMENT2_EXT, GL_COLOR_ATTACHMENT3_EXT};

RenderTarget::RenderTarget(const Texture::Format& format, int attachmentCount)
{
    GLuint name = 0;
    GL::glGenFramebuffersEXT(1, &name);
    framebuffer = name;
    GL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    try {
        for (int i = 0; i < attachmentCount; ++i) {
            std::unique_ptr<Texture2D> texture = format.createTexture();
            const Texture2D& attached = *texture;
            // Moving the unique_ptr into the map leaves the texture object where it is, so the
            // reference taken before stays valid.
            attachments.emplace(i, std::move(texture));
            GL::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i,
                                          static_cast<GLenum>(format.target), attached.textureId(),
                                          0);
        }
        // A format the GL cannot render to would otherwise only show as
        // garbage in the output.
        if (GL::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
            throw GL::Exception();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the partial set is released by
        // hand.
        GL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        destroy();
        throw;
    }
    GL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

RenderTarget::~RenderTarget()
{
    destroy();
}

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : framebuffer(std::exchange(other.framebuffer, 0)), attachments(std::move(other.attachments))
{
    other.attachments.clear();
}

void RenderTarget::destroy() noexcept
{
    // The texture destructors make the same check, so while objects are given up no GL delete is
    // issued but the C++ side is still freed.
    if (framebuffer && !GL::GiveUpObjects::active()) {
        GLuint name = framebuffer;
        GL::glDeleteFramebuffersEXT(1, &name);
        framebuffer = 0;
    }
    while (!attachments.empty())
        attachments.erase(attachments.begin());
}

Texture2D& RenderTarget::texture(int index) const
{
    return *attachments.at(index);
}

void RenderTarget::bind() const
{
    GL::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
}

void RenderTarget::readAttachment(int index, int width, int height, void* destination) const
{
    bind();
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT + index);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, destination);
}
