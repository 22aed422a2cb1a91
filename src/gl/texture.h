#pragma once
// Texture formats and texture objects. A texture keeps its own copy of the
// format it was made with.
#include <memory>

class Texture2D;

class Texture {
public:
    // A texture description; GL enumerants are stored as their values.
    class Format {
    public:
        int target = 0x0DE1;         // GL_TEXTURE_2D
        int internalFormat = 0x8058; // GL_RGBA8
        int width = 0;
        int height = 0;
        int depth = 0;
        int border = 0;
        int minFilter = 0x2600; // GL_NEAREST
        int magFilter = 0x2600;
        int wrapS = 0x2900; // GL_CLAMP
        int wrapT = 0x2900;
        int wrapR = 0x2900;

        virtual ~Format() = default;
        // A new texture of this format; the caller owns it.
        virtual std::unique_ptr<Texture2D> createTexture() const = 0;
        // A new copy of this format; the caller owns it.
        virtual std::unique_ptr<Format> clone() const = 0;

    protected:
        Format() = default;
        Format(const Format&) = default;
        Format& operator=(const Format&) = default;
    };

    // Makes the GL texture, binds it on the active unit and sets its filters
    // and wrap modes; the texture stays bound.
    explicit Texture(const Format& format);
    virtual ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&&) = delete;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // glBindTexture on the active texture unit.
    void bind() const;

    const Format& format() const { return *formatCopy; }
    unsigned textureId() const { return id; }

private:
    std::unique_ptr<Format> formatCopy;
    unsigned id = 0;
};

class Texture2D : public Texture {
public:
    class Format : public Texture::Format {
    public:
        // Nearest filtering, clamping; the internal format and size per use.
        Format(int internalFormat, int width, int height)
        {
            this->internalFormat = internalFormat;
            this->width = width;
            this->height = height;
        }
        std::unique_ptr<Texture2D> createTexture() const override;
        std::unique_ptr<Texture::Format> clone() const override;
    };

    // Also allocates the image (contents undefined).
    explicit Texture2D(const Texture::Format& format);
};

// GL internal formats that the system uses.
namespace TextureFormat {
constexpr int rgb8 = 0x8051;    // GL_RGB8: an uploaded frame
constexpr int rgba8 = 0x8058;   // GL_RGBA8
constexpr int rgba32f = 0x8814; // GL_RGBA32F
} // namespace TextureFormat
