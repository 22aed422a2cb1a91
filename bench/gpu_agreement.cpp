// vyr-gpu-agreement: how close the GPU denoisers come to their CPU twins on
// noisy moving frames, and how much noise each removes (PSNR against the
// clean scene, gained over the noisy input). On llvmpipe the GPU figures are
// the software rasteriser's; the comparison itself holds for any driver.
#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/bilateral/bilateral_glsl.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "platform/resources.h"
#include "support/context_hold.h"
#include "support/testdata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using testdata::Frame;

// The three calls belong together and in this order; the caller reads destination only after
// finish() has returned.
void runFrame(IDenoiser& d, const Frame& source, Frame& destination)
{
    d.setFrames(source.pixels(), source.pitch(), destination.pixels(), destination.pitch());
    d.process(false);
    d.finish();
}

// psnrBetween starts at 1e9 so that the first scored frame replaces it through min. The gains are
// sums until compare divides them by frames.
struct Figures {
    double psnrBetween = 1e9, gainCpu = 0, gainGpu = 0;
    int largest = 0;
    int frames = 0;
};

// Frames n of the scene with noise of sigma 8; `delay` 1 for the bilateral
// filter, whose output is the frame before.
Figures compare(IDenoiser& cpu, IDenoiser& gpu, int delay, int width, int height, int frames)
{
    Figures f;
    for (int n = 0; n < frames; ++n) {
        Frame noisy(width, height), outCpu(width, height), outGpu(width, height);
        testdata::renderScene(noisy, n);
        testdata::addNoise(noisy, 8.0, 100 + n);
        runFrame(cpu, noisy, outCpu);
        runFrame(gpu, noisy, outGpu);
        // Both denoisers have already been fed by now, so skipped frames still build up their
        // state. Delay 1 skips n = 0 and 1 and scores from n = 2; delay 0 skips nothing.
        if (n < 2 * delay)
            continue;
        Frame clean(width, height), delivered(width, height);
        testdata::renderScene(clean, n - delay);
        // Rebuilds the noisy input that the output belongs to. With n = 5 and delay 1 the seed is
        // 104, the one frame 4 was given when it went in, so the gain is measured against the same
        // noise and the same picture.
        testdata::renderScene(delivered, n - delay);
        testdata::addNoise(delivered, 8.0, 100 + n - delay);
        // Keeps the worst frame, not the mean.
        f.psnrBetween = std::min(f.psnrBetween, testdata::psnr(outCpu, outGpu));
        // Three channels only; the fourth byte of a pixel is left out.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    f.largest = std::max(f.largest,
                                         std::abs(outCpu.pixel(x, y)[c] - outGpu.pixel(x, y)[c]));
        const double before = testdata::psnr(clean, delivered);
        f.gainCpu += testdata::psnr(clean, outCpu) - before;
        f.gainGpu += testdata::psnr(clean, outGpu) - before;
        ++f.frames;
    }
    // Needs frames > 2 * delay, or this is 0 / 0. The calls in main score 6 of 8 frames and all 10
    // of 10.
    f.gainCpu /= f.frames;
    f.gainGpu /= f.frames;
    return f;
}

void print(const char* what, const Figures& f)
{
    std::printf("| %s | %.2f | %d | %.2f | %.2f |\n", what, f.psnrBetween, f.largest, f.gainCpu,
                f.gainGpu);
}

} // namespace

int main()
{
    // Declared first so that it is destroyed last, after the GPU denoisers that need the context.
    testsupport::ContextHold hold;
    if (!hold.available) {
        std::fprintf(stderr, "vyr-gpu-agreement: no OpenGL context on this machine\n");
        return 1;
    }
    const int width = 203, height = 77;
    std::printf("| denoiser | GPU vs CPU PSNR (dB) | largest difference | noise removed, CPU (dB)"
                " | noise removed, GPU (dB) |\n|---|---|---|---|---|\n");
    for (int level = 1; level <= 3; ++level) {
        BilateralCPU cpu;
        BilateralGLSL gpu(platform::thisModule());
        // The casts give the list one element type; &cpu and &gpu alone would not deduce. Both
        // twins must get equal settings, or the comparison means nothing.
        for (Bilateral* b : {static_cast<Bilateral*>(&cpu), static_cast<Bilateral*>(&gpu)}) {
            b->level = level;
            b->spatial = 50;
            b->photometric = 65;
            b->init(width, height, {});
        }
        char name[40];
        std::snprintf(name, sizeof name, "bilateral, region %d", level);
        print(name, compare(cpu, gpu, 1, width, height, 8));
        cpu.release();
        gpu.release();
    }
    // Declared before gpu, which is handed the stream, so that it outlives it.
    std::ostringstream log;
    VyrDenoiserCPU cpu;
    VyrDenoiserGLSL gpu(log, platform::thisModule());
    for (VyrDenoiser* d : {static_cast<VyrDenoiser*>(&cpu), static_cast<VyrDenoiser*>(&gpu)}) {
        d->temporalEnabled = true;
        d->temporalThreshold = 30;
        d->spatialEnabled = true;
        d->spatialStrength = 20.0f;
        d->adjust(8.0f, 0.0f);
        d->init(width, height, {});
    }
    print("temporal+spatial, automatic strengths", compare(cpu, gpu, 0, width, height, 10));
    cpu.release();
    gpu.release();
    return 0;
}
