/*
 * Runs the bilateral filter as fragment shader passes over render targets that pack four
 * neighbouring pixels of a row into one texel and keep the three colour planes in separate
 * attachments. For each frame, setFrames hands over the buffers, process converts the source and
 * runs the temporal, horizontal, vertical and output passes, and finish hands the output target to
 * `frame` and rotates the targets. Process and finish must therefore alternate, one pair per
 * frame. Programs last as long as the object, while targets and quads last from init to release.
 */
#include "algorithms/bilateral/bilateral_glsl.h"

#include "gl/context.h"
#include "gl/entry_points.h"
#include "gl/glsl.h"
#include "gl/render_target.h"
#include "gl/screen_quad.h"
#include "gl/texture.h"
#include "gpu/shader_ids.h"
#include "gpu/target_formats.h"
#include "platform/console.h"

#include <cfloat>
#include <iostream>
#include <utility>

namespace {

// The same values as in bilateral.cpp, whose copies are local to that file. Both must change
// together, or the GPU and CPU filters respond differently to one strength.
constexpr float kPhotometricBase = 0.01f;
constexpr float kPhotometricPerStep = 0.0004f;

} // namespace

struct BilateralGLSL::ConversionProgram : GLSL::Program {
    ConversionProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), sampRGB(addSampler("sampRGB"))
    {
    }
    Sampler sampRGB;
};

// The location `correction`, which processFrame sets, comes from the base class.
struct BilateralGLSL::OutputProgram : CorrectionProgram {
    OutputProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : CorrectionProgram(v, f), sampY(addSampler("sampY")), sampU(addSampler("sampU")),
          sampV(addSampler("sampV"))
    {
    }
    Sampler sampY, sampU, sampV;
};

// Takes a single spatial weight, because both neighbours in time are one frame away.
struct BilateralGLSL::TemporalProgram : GLSL::Program {
    TemporalProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), previous(addSampler("previous")), current(addSampler("current")),
          following(addSampler("following")), parameter(uniformLocation("parameter")),
          kernel(uniformLocation("kernel"))
    {
    }
    Sampler previous, current, following;
    int parameter, kernel;
};

// The horizontal and vertical passes of every level share their uniforms.
struct BilateralGLSL::PassProgram : GLSL::Program {
    PassProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), texture(addSampler("texture")),
          parameter(uniformLocation("parameter")), kernel(uniformLocation("kernel"))
    {
    }
    Sampler texture;
    // `kernel` is the location of a float array, filled with as many weights as the radius has
    // steps.
    int parameter, kernel;
};

BilateralGLSL::BilateralGLSL(platform::ModuleHandle module) : moduleHandle(module)
{
    maxLevel = 0; // until the programs are built
    // The context reference (a member) is given back by its own destructor
    // when this throws; the GL objects must go while the context is current.
    GL::buildInContext(
        [&] {
            buildPrograms();
            // The formats this filter renders to, with its attachment counts.
            probeRenderTarget(TextureFormat::rgba32f, 3);
            // Three attachments, because the conversion and the output pass each write all planes
            // in one draw.
            probeRenderTarget(TextureFormat::rgba8, 3);
        },
        [&] { destroyPrograms(); });
    // At least 1 here, since a failure to build the smallest region throws. A caller may lower it
    // afterwards.
    level = maxLevel;
}

BilateralGLSL::~BilateralGLSL()
{
    GL::destroyInContext(
        [&] {
            destroyFrameObjects();
            destroyPrograms();
        },
        std::cerr);
}

// Region 1 is mandatory: its failure is written out and thrown on, and the constructor's cleanup
// then drops whatever was built.
void BilateralGLSL::buildPrograms()
{
    GL::requireEntryPoints();
    try {
        vertexShader = std::make_unique<GLSL::VertexShader>(
            GLSL::ShaderFromResource(moduleHandle, shaders::kBilateralVertex));
        conversion = GLSL::makeProgram<ConversionProgram>(
            moduleHandle, shaders::kBilateralConversion, *vertexShader);
        outputProgram = GLSL::makeProgram<OutputProgram>(moduleHandle, shaders::kBilateralOutput,
                                                         *vertexShader);
        temporal = GLSL::makeProgram<TemporalProgram>(moduleHandle, shaders::kBilateralTemporal,
                                                      *vertexShader);
        horizontal[0] = GLSL::makeProgram<PassProgram>(moduleHandle, shaders::kBilateralHorizontal1,
                                                       *vertexShader);
        vertical[0] = GLSL::makeProgram<PassProgram>(moduleHandle, shaders::kBilateralVertical1,
                                                     *vertexShader);
    } catch (const GLSL::Exception& e) {
        GLSL::writeException(platform::failureOutput(), e);
        throw;
    }
    maxLevel = 1;
    // Larger regions are optional: the first set that does not build ends the
    // building and leaves the level reached before.
    for (int k = 1; k < 3; ++k) {
        // Adding k to the first id requires the resource ids of the three regions to be
        // consecutive in both directions.
        try {
            horizontal[k] = GLSL::makeProgram<PassProgram>(
                moduleHandle, shaders::kBilateralHorizontal1 + k, *vertexShader);
            vertical[k] = GLSL::makeProgram<PassProgram>(
                moduleHandle, shaders::kBilateralVertical1 + k, *vertexShader);
        } catch (const GLSL::Exception& e) {
            GLSL::writeException(platform::failureOutput(), e);
            // The horizontal program may have built before the vertical one failed, so both go. If
            // k = 2 fails, maxLevel stays 2 and processFrame never reaches index 2.
            horizontal[k].reset();
            vertical[k].reset();
            break;
        }
        maxLevel = k + 1;
    }
}

// Also runs after a build that stopped part-way: resetting an empty pointer does nothing.
void BilateralGLSL::destroyPrograms() noexcept
{
    vertexShader.reset();
    for (int k = 0; k < 3; ++k) {
        horizontal[k].reset();
        vertical[k].reset();
    }
    temporal.reset();
    outputProgram.reset();
    conversion.reset();
}

// Needs the context current. Both release and the destructor come here, so it must tolerate
// objects that are already gone.
void BilateralGLSL::destroyFrameObjects() noexcept
{
    frame.destroyObjects();
    previous.reset();
    current.reset();
    following.reset();
    scratch.reset();
    output.reset();
}

void BilateralGLSL::updateKernel()
{
    const Gaussians g = gaussians(spatial, photometric);
    // At spatial = 50 the width is 1.4 pixels and the weights are about 0.775, 0.360 and 0.101.
    // All three are filled whatever the level, so a change of level needs no rebuild.
    for (int k = 1; k <= 3; ++k)
        kernel[k - 1] = gaussianWeight(g.spatialCoefficient, k * k);
    // Unlike the width in `gaussians`, this one is not multiplied by 255, so it applies to channel
    // differences on a 0..1 scale. Photometric = 65 gives x = 0.036 and a coefficient of about
    // -386.
    const float x = static_cast<float>(static_cast<double>(kPhotometricBase) +
                                       static_cast<double>(kPhotometricPerStep) * photometric);
    const float p = static_cast<float>(-0.5 / (static_cast<double>(x) * x));
    // A width that rounds to 0 would give -inf, and -inf times a difference of
    // 0 is NaN in the shader; the most negative float gives the same limit
    // (weight 1 at difference 0, 0 elsewhere) without it.
    parameter = p < -FLT_MAX ? -FLT_MAX : p;
}

void BilateralGLSL::init(int32_t w, int32_t h, const RunContext&)
{
    width = w;
    height = h;
    // Rounded up to whole texels: w = 10 gives 3 texels, a rounded width of 12 and 2 extra pixels.
    packedWidth = (w + 3) >> 2;
    roundedWidth = 4 * packedWidth;
    extraPixels = roundedWidth - w;
    frameCounter = 0;
    // Needed even without a call to adjust or setParameters, because `configure` writes the
    // strengths straight into the members.
    updateKernel();

    const int wq = packedWidth;
    conversionQuad = std::make_unique<ScreenQuad>(wq, h);
    // One coordinate set for each of the four pixels that go into a texel, shifted by u source
    // pixels.
    for (int u = 0; u < 4; ++u)
        conversionQuad->setTexCoords(u, {0, w, u, 4, 1}, {1, h, 0, 1, 1});
    outputQuad = std::make_unique<ScreenQuad>(wq, h);
    outputQuad->setTexCoords(0, {0, wq, 0, 1, 1}, {1, h, 0, 1, 1});
    plainQuad = std::make_unique<ScreenQuad>(wq, h);
    plainQuad->setTexCoords(0, {0, wq, 0, 1, 1}, {1, h, 0, 1, 1});
    horizontalQuad = std::make_unique<ScreenQuad>(wq, h);
    horizontalQuad->setTexCoords(0, {0, wq, 0, 1, 1}, {1, h, 0, 1, 1});
    // One texel to either side is enough for every level: it holds four pixels, and the largest
    // radius is 3.
    horizontalQuad->setTexCoords(1, {0, wq, -1, 1, 1}, {1, h, 0, 1, 1});
    horizontalQuad->setTexCoords(2, {0, wq, 1, 1, 1}, {1, h, 0, 1, 1});
    verticalQuad = std::make_unique<ScreenQuad>(wq, h);
    verticalQuad->setTexCoords(0, {0, wq, 0, 1, 1}, {1, h, 0, 1, 1});
    // Rows are not packed, so each distance needs its own pair of sets, one for each side.
    for (int k = 0; k < 3; ++k) {
        verticalQuad->setTexCoords(2 * k + 1, {0, wq, 0, 1, 1}, {1, h, k + 1, 1, 1});
        verticalQuad->setTexCoords(2 * k + 2, {0, wq, 0, 1, 1}, {1, h, -(k + 1), 1, 1});
    }

    frame.init(w, h, roundedWidth);
    GL::ContextSection active;
    const Texture2D::Format yuv(TextureFormat::rgba32f, wq, h);
    // On a second init without release, these assignments free the old targets, which must happen
    // while the context is current.
    previous = std::make_unique<RenderTarget>(yuv, 3);
    current = std::make_unique<RenderTarget>(yuv, 3);
    following = std::make_unique<RenderTarget>(yuv, 3);
    scratch = std::make_unique<RenderTarget>(yuv, 3);
    output = std::make_unique<RenderTarget>(Texture2D::Format(TextureFormat::rgba8, wq, h), 3);
    active.end();
}

void BilateralGLSL::release()
{
    frame.release();
    conversionQuad.reset();
    plainQuad.reset();
    outputQuad.reset();
    horizontalQuad.reset();
    verticalQuad.reset();
    GL::ContextSection active;
    destroyFrameObjects();
    active.end();
}

void BilateralGLSL::adjust(float noise, float bias)
{
    applyAdjustment(noise, bias);
    updateKernel();
}

void BilateralGLSL::setParameters(const IParameters* parameters)
{
    if (applyParameters(parameters))
        updateKernel();
}

void BilateralGLSL::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                              int32_t destinationPitch)
{
    frame.setFrames(source, sourcePitch, destination, destinationPitch);
}

// The scene change flag is ignored.
void BilateralGLSL::process(bool)
{
    GL::frameSectionStep([&] { processFrame(); });
}

void BilateralGLSL::processFrame()
{
    auto convertInto = [this](RenderTarget& target) {
        target.bind();
        GL::glDrawBuffers(3, colourAttachmentList);
        conversionQuad->apply();
        conversion->use();
        conversion->bindTexture(conversion->sampRGB, frame.sourceTexture());
        conversionQuad->draw();
    };
    convertInto(*following);
    // The first frame fills all three roles, so no pass reads an unwritten target. Frame 0 is thus
    // delivered by the first call and again by the second, and frame 1 by the third.
    if (frameCounter == 0) {
        convertInto(*current);
        convertInto(*previous);
    }

    // `level` is public and may exceed what was built: 3 with maxLevel = 2 runs radius 2. The
    // clamp keeps both indexes on existing programs.
    const int radius = level < 1 ? 1 : (level > maxLevel ? maxLevel : level);
    PassProgram& across = *horizontal[radius - 1];
    PassProgram& down = *vertical[radius - 1];
    for (int p = 0; p < 3; ++p) {
        const GLenum buffer = GL_COLOR_ATTACHMENT0_EXT + p;

        scratch->bind();
        // Selects attachment p alone, so the later planes of `previous` keep the old frame until
        // their own temporal pass has read them.
        glDrawBuffer(buffer);
        plainQuad->apply();
        temporal->use();
        temporal->bindTexture(temporal->previous, previous->texture(p));
        temporal->bindTexture(temporal->current, current->texture(p));
        temporal->bindTexture(temporal->following, following->texture(p));
        GL::glUniform1f(temporal->parameter, parameter);
        GL::glUniform1f(temporal->kernel, kernel[0]);
        plainQuad->draw();

        // The previous frame's plane p is no longer needed.
        previous->bind();
        glDrawBuffer(buffer);
        horizontalQuad->apply();
        across.use();
        across.bindTexture(across.texture, scratch->texture(p));
        GL::glUniform1f(across.parameter, parameter);
        GL::glUniform1fv(across.kernel, radius, kernel);
        horizontalQuad->draw();

        // Scratch and `previous` alternate as source and target, because OpenGL leaves sampling a
        // texture while drawing into it undefined. The temporal result in scratch is spent by now.
        scratch->bind();
        glDrawBuffer(buffer);
        verticalQuad->apply();
        down.use();
        down.bindTexture(down.texture, previous->texture(p));
        GL::glUniform1f(down.parameter, parameter);
        GL::glUniform1fv(down.kernel, radius, kernel);
        verticalQuad->draw();
    }

    output->bind();
    GL::glDrawBuffers(3, colourAttachmentList);
    outputQuad->apply();
    outputProgram->use();
    outputProgram->bindTexture(outputProgram->sampY, scratch->texture(0));
    outputProgram->bindTexture(outputProgram->sampU, scratch->texture(1));
    outputProgram->bindTexture(outputProgram->sampV, scratch->texture(2));
    GL::glUniform4fv(outputProgram->correction, 1, correction);
    outputQuad->draw();
}

void BilateralGLSL::finish()
{
    frame.finish(*output, packedWidth, GpuFrame::Layout::Interleaved);
    // The old previous target (now holding the last horizontal pass) is
    // overwritten by the next conversion.
    std::unique_ptr<RenderTarget> oldPrevious = std::move(previous);
    // The targets move by pointer, without copying pixels. After frame n, `previous` holds n - 1
    // and `current` holds n, so the next call filters frame n.
    previous = std::move(current);
    current = std::move(following);
    following = std::move(oldPrevious);
    ++frameCounter;
}
