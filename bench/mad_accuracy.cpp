// vyr-mad-accuracy: how the estimated noise level follows the true noise on
// frames of real-looking content, as a table with one row per configuration.
// Exits with 1 where more noise measured less.
#include "analysis/extract_luma.h"
#include "analysis/mad.h"

#include "support/testdata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using LumaPath = void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// The same rounded Gaussian value added to all three colour bytes of a pixel.
void addGreyNoise(testdata::Frame& frame, double sigma, uint64_t seed)
{
    testdata::Random random(seed);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // Drawn once per pixel, outside the channel loop, so all three bytes move together and
            // the noise reaches the luma undiminished. Sums are rounded and then clamped: 250 with
            // n = 7.6 becomes 258 and is stored as 255.
            const double n = sigma * random.gaussian();
            uint8_t* p = frame.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(std::lround(p[c] + n), 0L, 255L));
        }
}

std::vector<uint8_t> lumaOf(const testdata::Frame& frame, LumaPath path)
{
    // Packed plane: the width serves as the destination pitch.
    std::vector<uint8_t> luma(static_cast<size_t>(frame.width()) * frame.height());
    path(frame.pixels(), luma.data(), frame.width(), frame.height(), frame.pitch(), frame.width());
    return luma;
}

float levelOf(const std::vector<uint8_t>& luma, int width, int height)
{
    // A new estimator for each call, so no level depends on a frame measured earlier.
    NE::MAD mad;
    mad.init(width, height);
    mad.estimate(luma.data(), 0, 0);
    return mad.results[0];
}

// Both planes must have the same size and not be empty. Differences of 3 and 4 over two pixels
// give sqrt(25 / 2), about 3.54.
double rmsDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

} // namespace

int main()
{
    // Turns false at the first row whose scalar level lies below the row before it in the same
    // configuration, and stays false. Equal levels pass. The four-pixel level is printed but not
    // checked.
    bool monotonic = true;
    const int width = 720, height = 576;
    const double sigmas[] = {0, 2, 5, 10, 20};
    std::printf("| content | noise | sigma per channel | luma noise (rms) | level, scalar luma |"
                " level, four-pixel luma |\n|---|---|---|---|---|---|\n");
    for (int content = 0; content < 2; ++content) {
        for (int grey = 0; grey < 2; ++grey) {
            // Reset for each pair of content and noise kind, so that the sigma 0 row is not held
            // against the sigma 20 row of the previous pair.
            float previous = -1;
            for (double sigma : sigmas) {
                // Three frames of the moving scene (or a flat mid-grey frame),
                // averaged.
                double rms = 0, scalarLevel = 0, simdLevel = 0;
                const int frames = 3;
                for (int f = 0; f < frames; ++f) {
                    testdata::Frame clean(width, height);
                    // The scene is taken at positions 0, 10 and 20; the flat frame stays the same
                    // and only its noise changes.
                    if (content == 0)
                        testdata::renderScene(clean, 10 * f);
                    else
                        clean.fill(128, 128, 128);
                    testdata::Frame noisy(width, height);
                    noisy.copyPixelsFrom(clean);
                    // Frame 1 at sigma 5 gets 1000 + 17 + 5 = 1022. The 15 frames of a
                    // configuration all get different seeds, while the same seeds recur in each
                    // configuration, so every run prints the same table.
                    const uint64_t seed = 1000 + 17 * f + static_cast<uint64_t>(sigma);
                    if (grey)
                        addGreyNoise(noisy, sigma, seed);
                    else
                        testdata::addNoise(noisy, sigma, seed);
                    const std::vector<uint8_t> cleanLuma = lumaOf(clean, extractLumaScalar);
                    const std::vector<uint8_t> noisyLuma = lumaOf(noisy, extractLumaScalar);
                    // The mean of three per-frame rms values, not one rms over all pixels. Both
                    // planes come from the scalar conversion, so this column describes that path.
                    rms += rmsDifference(cleanLuma, noisyLuma) / frames;
                    scalarLevel += levelOf(noisyLuma, width, height) / frames;
                    // Same noisy frame, other conversion: the two level columns differ only
                    // through the luma path.
                    simdLevel += levelOf(lumaOf(noisy, extractLumaSimd), width, height) / frames;
                }
                std::printf("| %s | %s | %.0f | %.2f | %.2f | %.2f |\n",
                            content == 0 ? "scene" : "flat grey",
                            grey ? "same in R, G, B" : "independent per channel", sigma, rms,
                            scalarLevel, simdLevel);
                // More noise never measures less.
                monotonic = monotonic && scalarLevel >= previous;
                previous = static_cast<float>(scalarLevel);
            }
        }
    }
    if (!monotonic)
        std::printf("more noise measured less somewhere above\n");
    return monotonic ? 0 : 1;
}
