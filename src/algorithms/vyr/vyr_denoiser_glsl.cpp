/*
 * Runs the temporal+spatial denoiser as a chain of OpenGL passes over planes that pack four
 * neighbouring pixels of one channel into each RGBA texel. The source is split into R, G, B and
 * luma; the temporal passes turn luma differences into blend weights, and the spatial passes turn
 * luma moments into smoothing coefficients. Both halves share statisticsTarget and
 * coefficientTarget, so their order is fixed. After init, each process needs its finish, which
 * delivers the frame and swaps in the planes that the next frame blends with.
 */
#include "algorithms/vyr/vyr_denoiser_glsl.h"

#include "core/frame.h"
#include "gl/device_info.h"
#include "gl/entry_points.h"
#include "gl/glsl.h"
#include "gl/render_target.h"
#include "gl/screen_quad.h"
#include "gl/texture.h"
#include "gpu/shader_ids.h"
#include "gpu/target_formats.h"

#include <iostream>
#include <utility>

struct VyrDenoiserGLSL::SplitProgram : CorrectionProgram {
    SplitProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : CorrectionProgram(v, f), samplerRGB(addSampler("samplerRGB"))
    {
    }
    Sampler samplerRGB;
};

struct VyrDenoiserGLSL::DifferenceProgram : GLSL::Program {
    DifferenceProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), sampler0(addSampler("sampler0")), sampler1(addSampler("sampler1"))
    {
    }
    Sampler sampler0, sampler1;
};

struct VyrDenoiserGLSL::WeightProgram : GLSL::Program {
    WeightProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), sampler(addSampler("sampler")),
          threshold(uniformLocation("threshold"))
    {
    }
    Sampler sampler;
    int threshold;
};

struct VyrDenoiserGLSL::BlendProgram : CorrectionProgram {
    // "previousG" is looked up before "previousR": it takes unit 4, "previousR"
    // unit 5. Each is still bound to its own plane.
    BlendProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : CorrectionProgram(v, f), currentR(addSampler("currentR")),
          currentG(addSampler("currentG")), currentB(addSampler("currentB")),
          currentY(addSampler("currentY")), previousG(addSampler("previousG")),
          previousR(addSampler("previousR")), previousB(addSampler("previousB")),
          previousY(addSampler("previousY")), coefficients(addSampler("coefficients"))
    {
    }
    Sampler currentR, currentG, currentB, currentY;
    // Members are initialised in declaration order, so this order and not the constructor's list
    // decides the texture units: previousB follows on unit 6, previousY on 7 and coefficients on
    // 8.
    Sampler previousG, previousR, previousB, previousY;
    Sampler coefficients;
};

struct VyrDenoiserGLSL::MomentProgram : GLSL::Program {
    MomentProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), sampler(addSampler("sampler"))
    {
    }
    Sampler sampler;
};

struct VyrDenoiserGLSL::CoefficientProgram : GLSL::Program {
    CoefficientProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : GLSL::Program(v, f), sums(addSampler("sums")), squares(addSampler("squares")),
          intensity(uniformLocation("intensity"))
    {
    }
    Sampler sums, squares;
    int intensity;
};

struct VyrDenoiserGLSL::SpatialProgram : CorrectionProgram {
    SpatialProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : CorrectionProgram(v, f), sampler(addSampler("sampler")),
          coefficients(addSampler("coefficients"))
    {
    }
    Sampler sampler, coefficients;
};

struct VyrDenoiserGLSL::LumaProgram : CorrectionProgram {
    LumaProgram(const GLSL::VertexShader& v, const GLSL::FragmentShader& f)
        : CorrectionProgram(v, f), samplerR(addSampler("samplerR")),
          samplerG(addSampler("samplerG")), samplerB(addSampler("samplerB"))
    {
    }
    Sampler samplerR, samplerG, samplerB;
};

VyrDenoiserGLSL::VyrDenoiserGLSL(std::ostream& log, platform::ModuleHandle module)
    : moduleHandle(module)
{
    // The context reference (a member) is given back by its own destructor
    // when this throws; the GL objects must go while the context is current.
    GL::buildInContext(
        [&] {
            GL::writeDeviceInfo(log);
            GL::requireEntryPoints();
            try {
                buildPrograms();
            } catch (const GLSL::Exception& e) {
                GLSL::writeException(log, e);
                throw;
            }
            // The formats this denoiser renders to, with its attachment counts.
            probeRenderTarget(TextureFormat::rgba8, 4);
            probeRenderTarget(TextureFormat::rgba32f, 2);
        },
        [&] { destroyPrograms(); });
}

VyrDenoiserGLSL::~VyrDenoiserGLSL()
{
    GL::destroyInContext(
        [&] {
            destroyFrameObjects();
            destroyPrograms();
        },
        std::cerr);
}

void VyrDenoiserGLSL::buildPrograms()
{
    // All eight programs are built with this one vertex shader, so it is made first and
    // destroyPrograms drops it last.
    vertexShader = std::make_unique<GLSL::VertexShader>(
        GLSL::ShaderFromResource(moduleHandle, shaders::kVyrVertex));
    split = GLSL::makeProgram<SplitProgram>(moduleHandle, shaders::kVyrSplit, *vertexShader);
    difference =
        GLSL::makeProgram<DifferenceProgram>(moduleHandle, shaders::kVyrDifference, *vertexShader);
    weight = GLSL::makeProgram<WeightProgram>(moduleHandle, shaders::kVyrWeight, *vertexShader);
    blend = GLSL::makeProgram<BlendProgram>(moduleHandle, shaders::kVyrBlend, *vertexShader);
    moment = GLSL::makeProgram<MomentProgram>(moduleHandle, shaders::kVyrMoment, *vertexShader);
    coefficient = GLSL::makeProgram<CoefficientProgram>(moduleHandle, shaders::kVyrCoefficient,
                                                        *vertexShader);
    spatial = GLSL::makeProgram<SpatialProgram>(moduleHandle, shaders::kVyrSpatial, *vertexShader);
    luma = GLSL::makeProgram<LumaProgram>(moduleHandle, shaders::kVyrLuma, *vertexShader);
}

void VyrDenoiserGLSL::destroyPrograms() noexcept
{
    split.reset();
    difference.reset();
    weight.reset();
    blend.reset();
    moment.reset();
    coefficient.reset();
    spatial.reset();
    luma.reset();
    vertexShader.reset();
}

void VyrDenoiserGLSL::destroyFrameObjects() noexcept
{
    frame.destroyObjects();
    currentPlanes.reset();
    previousPlanes.reset();
    temporalPlanes.reset();
    outputPlanes.reset();
    statisticsTarget.reset();
    coefficientTarget.reset();
}

void VyrDenoiserGLSL::init(int32_t w, int32_t h, const RunContext&)
{
    width = w;
    height = h;
    // Four pixels go into a plane texel, rounded up: a width of 1922 gives 481 texels, read back
    // as rows of 1924 pixels with 2 to spare. A statistics texel covers two plane texels by two
    // rows, again rounded up, so statWidth is 241.
    planeWidth = (w + 3) >> 2;
    readbackPitch = 4 * planeWidth;
    sparePixels = 4 * planeWidth - w;
    statWidth = (planeWidth + 1) >> 1;
    statHeight = (h + 1) >> 1;
    // Makes the next processFrame fill previousPlanes from the source, since the new targets hold
    // no earlier frame.
    framesDone = 0;
    frame.init(w, h, readbackPitch);

    GL::ContextSection active;
    const Texture2D::Format planes(TextureFormat::rgba8, planeWidth, h);
    previousPlanes = std::make_unique<RenderTarget>(planes, 4);
    currentPlanes = std::make_unique<RenderTarget>(planes, 4);
    temporalPlanes = std::make_unique<RenderTarget>(planes, 4);
    outputPlanes = std::make_unique<RenderTarget>(planes, 4);
    statisticsTarget = std::make_unique<RenderTarget>(
        Texture2D::Format(TextureFormat::rgba32f, statWidth, statHeight), 2);
    // Twice as wide as the statistics, so that coefficient texel i lines up with plane texel i.
    // For 481 plane texels it is 482 wide.
    coefficientTarget = std::make_unique<RenderTarget>(
        Texture2D::Format(TextureFormat::rgba32f, 2 * statWidth, statHeight), 1);
    active.end();

    buildQuads();

    // Both statements change the members themselves, which stay so until adjust, setParameters or
    // a direct write replaces them. A threshold of 0 becomes 1, which weightPass hands on as
    // 1/255.
    if (!spatialEnabled)
        spatialStrength = 0.0f;
    if (!temporalEnabled || temporalThreshold == 0)
        temporalThreshold = 1;
}

void VyrDenoiserGLSL::buildQuads()
{
    const int wp = planeWidth;
    const int h = height;
    const int sw = statWidth;
    const int sh = statHeight;

    // Each set gives, per axis (0 for columns, 1 for rows), the texture's size, an offset, a
    // factor and a divisor: target texel i reads texel (i * factor + offset) / divisor. Here
    // target column 5 reads source columns 20, 21, 22 and 23 through sets 0 to 3.
    splitQuad = std::make_unique<ScreenQuad>(wp, h);
    for (int u = 0; u < 4; ++u)
        splitQuad->setTexCoords(u, {0, width, u, 4, 1}, {1, h, 0, 1, 1});

    // Plane texels (2i-1, 2i, 2i+1) of rows 2j and 2j+1: pair sums of 8x2 pixels.
    auto statisticsSets = [&](ScreenQuad& quad) {
        // Sets 0 to 2 take the first row and 3 to 5 the second. Target texel (5, 7) reads plane
        // texels 9, 10 and 11 of rows 14 and 15; in column 0 the first lies at -1, where the
        // texture's wrap mode decides.
        for (int c = 0; c < 3; ++c) {
            quad.setTexCoords(c, {0, wp, c - 1, 2, 1}, {1, h, 0, 2, 1});
            quad.setTexCoords(c + 3, {0, wp, c - 1, 2, 1}, {1, h, 1, 2, 1});
        }
    };
    // Statistics texels (i/2, j), ((i+1)/2, j) and the row below; set 4 gives
    // the parity of the column.
    auto windowSets = [&](ScreenQuad& quad) {
        // Columns 6 and 7 share statistics texel 3 in set 0, while set 1 gives texel 3 for column
        // 6 and 4 for column 7. Set 4 has a size of 1, so its fraction tells even columns from odd
        // ones.
        quad.setTexCoords(0, {0, sw, 0, 1, 2}, {1, sh, 0, 1, 1});
        quad.setTexCoords(1, {0, sw, 1, 1, 2}, {1, sh, 0, 1, 1});
        quad.setTexCoords(2, {0, sw, 0, 1, 2}, {1, sh, 1, 1, 1});
        quad.setTexCoords(3, {0, sw, 1, 1, 2}, {1, sh, 1, 1, 1});
        quad.setTexCoords(4, {0, 1, 0, 1, 2}, {1, sh, 0, 1, 1});
    };

    differenceQuad = std::make_unique<ScreenQuad>(sw, sh);
    statisticsSets(*differenceQuad);
    weightQuad = std::make_unique<ScreenQuad>(2 * sw, sh);
    windowSets(*weightQuad);

    // Coefficient row (j-1)/2, so that the blend's windows are centred.
    blendQuad = std::make_unique<ScreenQuad>(wp, h);
    blendQuad->setTexCoords(0, {0, wp, 0, 1, 1}, {1, h, 0, 1, 1});
    // The column is scaled by the coefficient texture's own width, not by wp: the two differ by
    // one when wp is odd, and column i must still hit coefficient texel i. Rows 5 and 6 both take
    // coefficient row 2.
    blendQuad->setTexCoords(1, {0, 2 * sw, 0, 1, 1}, {1, sh, -1, 1, 2});

    momentQuad = std::make_unique<ScreenQuad>(sw, sh);
    statisticsSets(*momentQuad);
    coefficientQuad = std::make_unique<ScreenQuad>(2 * sw, sh);
    windowSets(*coefficientQuad);

    spatialQuad = std::make_unique<ScreenQuad>(wp, h);
    // The coefficient row is j/2 here, without the blend's shift: rows 4 and 5 both take row 2.
    spatialQuad->setTexCoords(0, {0, 2 * sw, 0, 1, 1}, {1, sh, 0, 1, 2});
    // Sets 1 to 6 reach the centre texel and all eight around it, because a 3x3 window at the
    // first or last pixel of a packed texel extends into the next texel.
    spatialQuad->setTexCoords(1, {0, wp, 0, 1, 1}, {1, h, -1, 1, 1});
    spatialQuad->setTexCoords(2, {0, wp, 0, 1, 1}, {1, h, 0, 1, 1});
    spatialQuad->setTexCoords(3, {0, wp, 0, 1, 1}, {1, h, 1, 1, 1});
    spatialQuad->setTexCoords(4, {0, wp, -1, 1, 1}, {1, h, 0, 1, 1});
    spatialQuad->setTexCoords(5, {0, wp, 1, 1, 1}, {1, h, 0, 1, 1});
    // Diagonals: (i-1, j-1) in s and t, (i+1, j+1) in p and q.
    spatialQuad->setTexCoords(6, {0, wp, -1, 1, 1}, {1, h, -1, 1, 1}, {0, wp, 1, 1, 1},
                              {1, h, 1, 1, 1});

    lumaQuad = std::make_unique<ScreenQuad>(wp, h);
    lumaQuad->setTexCoords(0, {0, wp, 0, 1, 1}, {1, h, 0, 1, 1});
}

void VyrDenoiserGLSL::release()
{
    splitQuad.reset();
    differenceQuad.reset();
    weightQuad.reset();
    blendQuad.reset();
    momentQuad.reset();
    coefficientQuad.reset();
    spatialQuad.reset();
    lumaQuad.reset();
    frame.release();
    // Entered for the render targets and the frame's own objects, which must go while the context
    // is current. The programs stay, so a new init need not build them again.
    GL::ContextSection active;
    destroyFrameObjects();
    active.end();
}

void VyrDenoiserGLSL::setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                int32_t destinationPitch)
{
    frame.setFrames(source, sourcePitch, destination, destinationPitch);
}

// Fills textures 0 to 3 of the target with R, G, B and luma in one draw. The later passes rely on
// this order and take luma from texture 3.
void VyrDenoiserGLSL::splitPass(RenderTarget& target)
{
    target.bind();
    GL::glDrawBuffers(4, colourAttachmentList);
    splitQuad->apply();
    split->use();
    split->bindTexture(split->samplerRGB, frame.sourceTexture());
    GL::glUniform4fv(split->correction, 1, correctionValue);
    splitQuad->draw();
}

// Compares the luma of the previous output with the current one and writes attachment 0 alone.
// weightPass must read it before momentPass overwrites it.
void VyrDenoiserGLSL::differencePass()
{
    statisticsTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    differenceQuad->apply();
    difference->use();
    difference->bindTexture(difference->sampler0, previousPlanes->texture(3));
    difference->bindTexture(difference->sampler1, currentPlanes->texture(3));
    differenceQuad->draw();
}

void VyrDenoiserGLSL::weightPass()
{
    coefficientTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    weightQuad->apply();
    weight->use();
    weight->bindTexture(weight->sampler, statisticsTarget->texture(0));
    // Plane texels read as 0 ... 1, so the threshold is brought to that scale: 30 becomes 30/255,
    // about 0.118.
    GL::glUniform1f(weight->threshold, static_cast<float>(temporalThreshold / 255.0));
    weightQuad->draw();
}

// Writes all four planes, luma included, so the result can feed the spatial passes or be the final
// output and the next predecessor.
void VyrDenoiserGLSL::blendPass(RenderTarget& target)
{
    target.bind();
    GL::glDrawBuffers(4, colourAttachmentList);
    blendQuad->apply();
    blend->use();
    blend->bindTexture(blend->currentR, currentPlanes->texture(0));
    blend->bindTexture(blend->currentG, currentPlanes->texture(1));
    blend->bindTexture(blend->currentB, currentPlanes->texture(2));
    blend->bindTexture(blend->currentY, currentPlanes->texture(3));
    blend->bindTexture(blend->previousR, previousPlanes->texture(0));
    blend->bindTexture(blend->previousG, previousPlanes->texture(1));
    blend->bindTexture(blend->previousB, previousPlanes->texture(2));
    blend->bindTexture(blend->previousY, previousPlanes->texture(3));
    blend->bindTexture(blend->coefficients, coefficientTarget->texture(0));
    GL::glUniform4fv(blend->correction, 1, correctionValue);
    blendQuad->draw();
}

void VyrDenoiserGLSL::momentPass(RenderTarget& input)
{
    statisticsTarget->bind();
    GL::glDrawBuffers(2, colourAttachmentList);
    momentQuad->apply();
    moment->use();
    moment->bindTexture(moment->sampler, input.texture(3));
    momentQuad->draw();
}

void VyrDenoiserGLSL::coefficientPass()
{
    coefficientTarget->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    coefficientQuad->apply();
    coefficient->use();
    coefficient->bindTexture(coefficient->sums, statisticsTarget->texture(0));
    coefficient->bindTexture(coefficient->squares, statisticsTarget->texture(1));
    // Variance scales with the square of the pixel range, so the divisor is 255 squared: a
    // strength of 20 becomes 20/65025, about 0.000308.
    GL::glUniform1f(coefficient->intensity, static_cast<float>(spatialStrength / 65025.0));
    coefficientQuad->draw();
}

void VyrDenoiserGLSL::spatialPass(RenderTarget& input)
{
    outputPlanes->bind();
    spatialQuad->apply();
    spatial->use();
    spatial->bindTexture(spatial->coefficients, coefficientTarget->texture(0));
    GL::glUniform4fv(spatial->correction, 1, correctionValue);
    // One draw per colour channel, each into its own attachment, with the coefficients left bound
    // throughout. The input is temporalPlanes or currentPlanes, never the outputPlanes being
    // drawn.
    for (int k = 0; k < 3; ++k) {
        spatial->bindTexture(spatial->sampler, input.texture(k));
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + k);
        spatialQuad->draw();
    }
}

// spatialPass leaves attachment 3 alone, yet the next frame's differencePass reads luma there once
// finish has swapped the planes. So luma is computed anew from the smoothed R, G and B, with
// attachment 3 as the only draw buffer.
void VyrDenoiserGLSL::lumaPass()
{
    outputPlanes->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT + 3);
    lumaQuad->apply();
    luma->use();
    luma->bindTexture(luma->samplerR, outputPlanes->texture(0));
    luma->bindTexture(luma->samplerG, outputPlanes->texture(1));
    luma->bindTexture(luma->samplerB, outputPlanes->texture(2));
    GL::glUniform4fv(luma->correction, 1, correctionValue);
    lumaQuad->draw();
}

void VyrDenoiserGLSL::process(bool sceneChange)
{
    GL::frameSectionStep([&] { processFrame(sceneChange); });
}

void VyrDenoiserGLSL::processFrame(bool sceneChange)
{
    splitPass(*currentPlanes);
    if (framesDone == 0)
        splitPass(*previousPlanes); // the first frame is its own predecessor

    const bool temporal = temporalEnabled && !sceneChange;
    const bool spatialOn = spatialEnabled;
    // Kept for finish: with neither pass on, nothing is drawn into outputPlanes, so the source is
    // delivered instead. The flags alone decide this, not a strength of 0.
    copyThrough = !temporal && !spatialOn;

    if (temporal) {
        differencePass();
        weightPass();
        // Without the spatial passes the blend is already the final result and goes straight to
        // outputPlanes.
        blendPass(spatialOn ? *temporalPlanes : *outputPlanes);
    }
    if (spatialOn) {
        // The weights above are consumed before the coefficients replace them.
        RenderTarget& input = temporal ? *temporalPlanes : *currentPlanes;
        momentPass(input);
        coefficientPass();
        spatialPass(input);
        lumaPass();
    }
}

void VyrDenoiserGLSL::finish()
{
    // Delivery reads outputPlanes, so it comes before the swap. The swap exchanges pointers only,
    // and the old predecessor becomes a target free to be drawn over.
    if (copyThrough)
        frame.finishWithSource();
    else
        frame.finish(*outputPlanes, planeWidth, GpuFrame::Layout::PackedTexels);
    // This frame's output planes are the next frame's predecessor; after a
    // copy the output is the source itself.
    if (copyThrough)
        std::swap(previousPlanes, currentPlanes);
    else
        std::swap(previousPlanes, outputPlanes);
    ++framesDone;
}
