/*
 * Carries a frame from caller memory to a texture and brings the filtered result back. setFrames
 * makes the shared context current and uploads; the caller then renders from the source texture
 * and ends with either finish or finishWithSource, which both restore the caller's context. init
 * must come first, since it creates the texture, the upload buffer and the byte planes used for
 * read-back.
 */
#include "gpu/gpu_frame.h"

#include "core/frame.h"
#include "gl/context.h"
#include "gl/pixel_upload_buffer.h"
#include "gl/render_target.h"
#include "gl/texture.h"
#include "gpu/planes.h"

#include <cstring>

GpuFrame::GpuFrame() = default;
GpuFrame::~GpuFrame() = default;

void GpuFrame::init(int32_t width, int32_t height, int32_t planePitch)
{
    width_ = width;
    height_ = height;
    planePitch_ = planePitch;
    // The factors are widened first so that the product is not computed in 32 bits.
    for (auto& plane : planes_)
        plane.assign(static_cast<size_t>(planePitch) * static_cast<size_t>(height), 0);
    GL::ContextSection active;
    sourceTexture_ =
        std::make_unique<Texture2D>(Texture2D::Format(TextureFormat::rgb8, width, height));
    uploadBuffer_ = std::make_unique<PixelUploadBuffer>(width, height);
    active.end();
}

void GpuFrame::release()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    for (auto& plane : planes_)
        std::vector<uint8_t>().swap(plane);
    GL::ContextSection active;
    destroyObjects();
    active.end();
}

void GpuFrame::destroyObjects() noexcept
{
    uploadBuffer_.reset();
    sourceTexture_.reset();
}

void GpuFrame::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                         int32_t destinationPitch)
{
    // Only the pointers are kept, so both frames must stay valid until the finishing call has used
    // them.
    source_ = source;
    sourcePitch_ = sourcePitch;
    destination_ = destination;
    destinationPitch_ = destinationPitch;
    GL::Context::activate();
    GL::frameSectionStep(
        [&] { uploadBuffer_->upload(*sourceTexture_, source_, sourcePitch_, width_, height_); });
}

void GpuFrame::finish(const RenderTarget& target, int32_t texels, Layout layout)
{
    GL::frameSectionStep([&] {
        // The read is not checked against the plane size: texels * 4 must not exceed the plane
        // pitch.
        for (int a = 0; a < 3; ++a)
            target.readAttachment(a, texels, height_, planes_[a].data());
    });
    // The pixels are in main memory by now, so the CPU conversion runs without holding the
    // context.
    GL::Context::restore();
    if (layout == Layout::Interleaved)
        interleavePlanes(destination_, destinationPitch_, planes_[0].data(), planes_[1].data(),
                         planes_[2].data(), planePitch_, width_, height_);
    else
        unpackPlanes(destination_, destinationPitch_, planes_[0].data(), planes_[1].data(),
                     planes_[2].data(), planePitch_, width_, height_);
}

void GpuFrame::finishWithSource()
{
    // Copying by row allows different pitches and leaves any bytes beyond width * 4 in the
    // destination untouched.
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(rowAt(destination_, destinationPitch_, y), rowAt(source_, sourcePitch_, y),
                    static_cast<size_t>(width_) * 4);
    GL::Context::restore();
}
