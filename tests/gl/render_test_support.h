#pragma once
// Drawing for the texture and render-target tests: the shared vertex shader,
// programs from text, a source texture filled through the upload buffer.
#include "gl/glsl.h"
#include "gl/pixel_upload_buffer.h"
#include "gl/render_target.h"
#include "gl/screen_quad.h"
#include "gl/texture.h"
#include "gl_test_support.h"
#include "gpu/shader_ids.h"
#include "platform/resources.h"

#include <cstdint>
#include <vector>

namespace gltest {

class RenderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        vertex = std::make_unique<GLSL::VertexShader>(
            GLSL::ShaderFromResource(platform::thisModule(), shaders::kBilateralVertex));
    }
    void TearDown() override
    {
        if (active)
            GL::glUseProgram(0);
        vertex.reset();
        GLTest::TearDown();
    }

    // Reports the info log of a failed build before it fails the test.
    GLSL::Program program(const char* fragmentText)
    {
        try {
            GLSL::FragmentShader fragment{ShaderText(fragmentText)};
            return GLSL::Program(*vertex, fragment);
        } catch (const GLSL::Exception& e) {
            ADD_FAILURE() << "program build failed: " << e.infoLog();
            throw;
        }
    }

    // A texture whose texel (x, y) holds the bytes (blue x, green y, red
    // 200, alpha 255), uploaded from packed rows.
    std::unique_ptr<Texture2D> indexTexture(int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 200;
                p[3] = 255;
            }
        auto texture = Texture2D::Format(TextureFormat::rgba8, width, height).createTexture();
        PixelUploadBuffer upload(width, height);
        upload.upload(*texture, pixels.data(), width * 4, width, height);
        return texture;
    }

    static std::vector<uint8_t> read(const RenderTarget& target, int index, int width, int height)
    {
        std::vector<uint8_t> bytes(size_t(width) * height * 4, 0xEE);
        target.readAttachment(index, width, height, bytes.data());
        return bytes;
    }

    std::unique_ptr<GLSL::VertexShader> vertex;
};

// A ramp over the set's own extent along the axis.
inline TexCoordRamp ramp(int axis, int extent, int offset = 0, int step = 1, int scale = 1)
{
    return TexCoordRamp{axis, extent, offset, step, scale};
}

} // namespace gltest
