#pragma once
#include "algorithms/vyr/vyr_denoiser.h"
#include "gl/context.h"
#include "gpu/gpu_frame.h"
#include "platform/module.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

class RenderTarget;
class ScreenQuad;
class Texture2D;
namespace GLSL {
class VertexShader;
}

// The temporal+spatial denoiser as a chain of GLSL programs. The frame
// travels as packed 8-bit planes (red, green, blue, luma; four pixels per
// texel); the block statistics live in float targets with one texel per 8x2
// pixels (pair sums) or 4x2 pixels (weights, coefficients). Unlike the CPU
// denoiser it filters every pixel and blends the first frame with itself.
class VyrDenoiserGLSL final : public VyrDenoiser {
public:
    // Builds the programs with the shared context, writing the device lines
    // and any shader failure's info log to `log`; throws on any failure.
    VyrDenoiserGLSL(std::ostream& log, platform::ModuleHandle module);
    ~VyrDenoiserGLSL();

    void init(int32_t width, int32_t height, const RunContext& run) override;
    void release() override;
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    void finish() override;

private:
    void processFrame(bool sceneChange);
    struct SplitProgram;
    struct DifferenceProgram;
    struct WeightProgram;
    struct BlendProgram;
    struct MomentProgram;
    struct CoefficientProgram;
    struct SpatialProgram;
    struct LumaProgram;

    void buildPrograms();
    void destroyPrograms() noexcept;
    void destroyFrameObjects() noexcept;
    void buildQuads();

    void splitPass(RenderTarget& target);
    void differencePass();
    void weightPass();
    void blendPass(RenderTarget& target);
    void momentPass(RenderTarget& input);
    void coefficientPass();
    void spatialPass(RenderTarget& input);
    void lumaPass();

    GL::ContextReference contextReference; // first: given back last
    platform::ModuleHandle moduleHandle;

    int32_t width = 0;
    int32_t height = 0;
    int32_t planeWidth = 0;
    int32_t readbackPitch = 0;
    int32_t sparePixels = 0;
    int32_t statWidth = 0;
    int32_t statHeight = 0;
    int32_t framesDone = 0;

    GpuFrame frame;

    std::unique_ptr<RenderTarget> currentPlanes;
    std::unique_ptr<RenderTarget> previousPlanes;
    std::unique_ptr<RenderTarget> temporalPlanes;
    std::unique_ptr<RenderTarget> outputPlanes;
    std::unique_ptr<RenderTarget> statisticsTarget;
    std::unique_ptr<RenderTarget> coefficientTarget;

    std::unique_ptr<GLSL::VertexShader> vertexShader;
    std::unique_ptr<SplitProgram> split;
    std::unique_ptr<DifferenceProgram> difference;
    std::unique_ptr<WeightProgram> weight;
    std::unique_ptr<BlendProgram> blend;
    std::unique_ptr<MomentProgram> moment;
    std::unique_ptr<CoefficientProgram> coefficient;
    std::unique_ptr<SpatialProgram> spatial;
    std::unique_ptr<LumaProgram> luma;

    std::unique_ptr<ScreenQuad> splitQuad;
    std::unique_ptr<ScreenQuad> differenceQuad;
    std::unique_ptr<ScreenQuad> weightQuad;
    std::unique_ptr<ScreenQuad> blendQuad;
    std::unique_ptr<ScreenQuad> momentQuad;
    std::unique_ptr<ScreenQuad> coefficientQuad;
    std::unique_ptr<ScreenQuad> spatialQuad;
    std::unique_ptr<ScreenQuad> lumaQuad;

    float correctionValue[4] = {};
    bool copyThrough = false;
};
