#pragma once
#include "algorithms/bilateral/bilateral.h"
#include "gl/context.h"
#include "gpu/gpu_frame.h"
#include "platform/module.h"

#include <cstdint>
#include <memory>
#include <vector>

class RenderTarget;
class ScreenQuad;
class Texture2D;
namespace GLSL {
class VertexShader;
}

// The bilateral filter as GLSL programs: the frame is converted to packed
// full-range YUV planes (four pixels per texel), each plane goes through the
// temporal, horizontal and vertical passes in float targets, and the result is
// converted back and read once per frame. Like the CPU filter it delivers the
// frame before the current one. `maxLevel` is the largest region size whose
// programs this driver built.
class BilateralGLSL final : public Bilateral {
public:
    // Builds the programs with the shared context; throws when the first set
    // (region size 1, conversions, temporal pass) cannot be built. Failure
    // texts go to platform::failureOutput().
    explicit BilateralGLSL(platform::ModuleHandle module);
    ~BilateralGLSL();

    void init(int32_t width, int32_t height, const RunContext& run) override;
    void release() override;
    void adjust(float noise, float bias) override;
    void setParameters(const IParameters* parameters) override;
    void setFrames(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                   int32_t destinationPitch) override;
    void process(bool sceneChange) override;
    void finish() override;

    // The derived uniforms, for tests: spatial weights of distances 1..3 and
    // the photometric exponent coefficient in normalised units.
    const float* kernelWeights() const { return kernel; }
    float photometricParameter() const { return parameter; }

private:
    void processFrame();
    struct ConversionProgram;
    struct OutputProgram;
    struct TemporalProgram;
    struct PassProgram;

    void buildPrograms();
    void destroyPrograms() noexcept;
    void destroyFrameObjects() noexcept;
    void updateKernel();

    GL::ContextReference contextReference; // first: given back last
    platform::ModuleHandle moduleHandle;
    int32_t width = 0;
    int32_t height = 0;
    int32_t packedWidth = 0;  // Wq: texels per plane row
    int32_t roundedWidth = 0; // Wr = 4 * Wq: pixels per plane row
    int32_t extraPixels = 0;
    int32_t frameCounter = 0;
    float kernel[3] = {};
    float parameter = 0.0f;
    float correction[4] = {};
    GpuFrame frame;
    std::unique_ptr<RenderTarget> previous;
    std::unique_ptr<RenderTarget> current;
    std::unique_ptr<RenderTarget> following;
    std::unique_ptr<RenderTarget> scratch;
    std::unique_ptr<RenderTarget> output;
    std::unique_ptr<ScreenQuad> conversionQuad;
    std::unique_ptr<ScreenQuad> plainQuad;
    std::unique_ptr<ScreenQuad> outputQuad;
    std::unique_ptr<ScreenQuad> horizontalQuad;
    std::unique_ptr<ScreenQuad> verticalQuad;

    std::unique_ptr<GLSL::VertexShader> vertexShader;
    std::unique_ptr<ConversionProgram> conversion;
    std::unique_ptr<OutputProgram> outputProgram;
    std::unique_ptr<TemporalProgram> temporal;
    std::unique_ptr<PassProgram> horizontal[3];
    std::unique_ptr<PassProgram> vertical[3];
};
