#include "gl/texture.h"

#include "gl/context.h"
#include "gl/exception.h"
#include "platform/gl_api.h"

#include <utility>

Texture::Texture(const Format& format) : formatCopy(format.clone())
{
    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    const GLenum target = static_cast<GLenum>(formatCopy->target);
    glBindTexture(target, id);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, formatCopy->minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, formatCopy->magFilter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, formatCopy->wrapS);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, formatCopy->wrapT);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, formatCopy->wrapR);
}

Texture::~Texture()
{
    if (id && !GL::GiveUpObjects::active()) {
        GLuint name = id;
        glDeleteTextures(1, &name);
    }
}

Texture::Texture(Texture&& other) noexcept
    : formatCopy(std::move(other.formatCopy)), id(std::exchange(other.id, 0))
{
}

void Texture::bind() const
{
    glBindTexture(static_cast<GLenum>(formatCopy->target), id);
}

Texture2D::Texture2D(const Texture::Format& format) : Texture(format)
{
    const Texture::Format& own = this->format();
    // The driver would reject a larger image with an error flag only, leaving
    // an undefined texture behind; a frame that does not fit fails here.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (own.width > largest || own.height > largest)
        throw GL::LimitExceeded{{}, own.width, own.height, largest};
    // Only this image's error counts; a texture without memory for its image
    // would only fail later, when a frame is drawn into it.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(static_cast<GLenum>(own.target), 0, own.internalFormat, own.width, own.height,
                 own.border, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() == GL_OUT_OF_MEMORY)
        throw GL::LimitExceeded{{}, own.width, own.height, 0};
}

std::unique_ptr<Texture2D> Texture2D::Format::createTexture() const
{
    return std::make_unique<Texture2D>(*this);
}

std::unique_ptr<Texture::Format> Texture2D::Format::clone() const
{
    return std::make_unique<Texture2D::Format>(*this);
}
