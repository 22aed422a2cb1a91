#pragma once
// What both GPU denoisers do around their passes: the frame's texture and
// upload, and the read-back of three byte planes into the destination.
#include <cstdint>
#include <memory>
#include <vector>

class PixelUploadBuffer;
class RenderTarget;
class Texture2D;

class GpuFrame {
public:
    // How the read-back planes hold their pixels (see gpu/planes.h).
    enum class Layout { Interleaved, PackedTexels };

    GpuFrame();
    ~GpuFrame();
    GpuFrame(const GpuFrame&) = delete;
    GpuFrame& operator=(const GpuFrame&) = delete;

    // The source texture and upload buffer for width x height frames, with the
    // shared context current; planes of planePitch x height bytes.
    void init(int32_t width, int32_t height, int32_t planePitch);
    // Frees the planes, and the GL objects with the context current.
    void release();
    // Deletes the GL objects; the caller has the context current.
    void destroyObjects() noexcept;

    // Remembers the frames, makes the shared context current for the frame's
    // GPU section and uploads the source.
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch);
    // Reads attachments 0..2 of `target` (texels x height), gives the caller
    // its context back and writes the destination.
    void finish(const RenderTarget& target, int32_t texels, Layout layout);
    // Copies the source into the destination and gives the caller its context back.
    void finishWithSource();

    const Texture2D& sourceTexture() const { return *sourceTexture_; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t planePitch_ = 0;
    const uint8_t* source_ = nullptr;
    int32_t sourcePitch_ = 0;
    uint8_t* destination_ = nullptr;
    int32_t destinationPitch_ = 0;
    std::vector<uint8_t> planes_[3]; // red, green, blue
    std::unique_ptr<Texture2D> sourceTexture_;
    std::unique_ptr<PixelUploadBuffer> uploadBuffer_;
};
