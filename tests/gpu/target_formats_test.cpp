#include "gpu/target_formats.h"

#include "gl/context.h"
#include "gl/texture.h"
#include "gpu/gpu_test_support.h"

#include <gtest/gtest.h>

namespace {

// The probe that keeps a GPU denoiser absent where its targets cannot be
// rendered to.
TEST(ProbeRenderTarget, AcceptsTheDenoisersFormatsAndRejectsAnUnrenderableOne)
{
    gputest::ContextHold hold;
    VYR_REQUIRE_GL(hold);
    GL::ContextSection section;
    EXPECT_NO_THROW(probeRenderTarget(TextureFormat::rgba32f, 3));
    EXPECT_NO_THROW(probeRenderTarget(TextureFormat::rgba32f, 2));
    EXPECT_NO_THROW(probeRenderTarget(TextureFormat::rgba8, 4));
    // GL_RGB9_E5: a texture format that is not colour-renderable.
    EXPECT_THROW(probeRenderTarget(0x8C3D, 1), GL::Exception);
    section.end();
}

} // namespace
