#include "support/real_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace testdata {

namespace {

// Rounds halves upward and clamps before the cast, so 254.5 gives 255 and -3.2 gives 0.
uint8_t toByte(double v)
{
    const double r = std::floor(v + 0.5);
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, r)));
}

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    // Added noise can push linear light outside 0 to 1, so it is clipped before encoding.
    v = std::min(1.0, std::max(0.0, v));
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Poisson for small means, its normal approximation above 30.
double poisson(Random& random, double mean)
{
    if (mean <= 0)
        return 0;
    // The loop below takes about mean + 1 draws on average, so large means use one normal sample
    // instead, floored at 0 and not rounded to a whole count.
    if (mean > 30)
        return std::max(0.0, mean + std::sqrt(mean) * random.gaussian());
    // Multiplies uniforms until the product falls to exp(-mean). With mean 1 the limit is 0.368:
    // draws of 0.7 and 0.5 give products 0.7 and 0.35, so k ends at 1.
    const double limit = std::exp(-mean);
    double product = 1.0;
    int k = -1;
    do {
        ++k;
        product *= static_cast<double>(random.next() >> 11) * 0x1.0p-53;
    } while (product > limit);
    return k;
}

// White Gaussian noise blurred `passes` times with the binomial [1 2 1] in
// both directions, scaled back to a standard deviation of 1.
std::vector<double> correlatedField(int width, int height, int passes, Random& random)
{
    std::vector<double> field(static_cast<size_t>(width) * height);
    for (double& v : field)
        v = random.gaussian();
    std::vector<double> tmp(field.size());
    double gain = 1.0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Neighbours beyond an edge repeat the edge sample, so the weights still sum to 1
                // there.
                const int l = std::max(x - 1, 0), r = std::min(x + 1, width - 1);
                const double* row = &field[static_cast<size_t>(y) * width];
                // The result goes to tmp because blurring in place would mix in neighbours that
                // are already blurred; the vertical step then reads only tmp.
                tmp[static_cast<size_t>(y) * width + x] =
                    0.25 * row[l] + 0.5 * row[x] + 0.25 * row[r];
            }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int u = std::max(y - 1, 0), d = std::min(y + 1, height - 1);
                field[static_cast<size_t>(y) * width + x] =
                    0.25 * tmp[static_cast<size_t>(u) * width + x] +
                    0.5 * tmp[static_cast<size_t>(y) * width + x] +
                    0.25 * tmp[static_cast<size_t>(d) * width + x];
            }
    }
    // The standard deviation left by the blur, from the binomial kernel's norm.
    if (passes > 0) {
        // Convolves [1 2 1]/4 with itself once per pass. One pass has squares summing to 0.375, a
        // gain of 2.67; two passes give [1 4 6 4 1]/16, a sum of 0.273 and a gain of 3.66.
        std::vector<double> kernel{1.0};
        for (int pass = 0; pass < passes; ++pass) {
            std::vector<double> next(kernel.size() + 2, 0.0);
            for (size_t i = 0; i < kernel.size(); ++i) {
                next[i] += 0.25 * kernel[i];
                next[i + 1] += 0.5 * kernel[i];
                next[i + 2] += 0.25 * kernel[i];
            }
            kernel = next;
        }
        double sum = 0;
        for (double k : kernel)
            sum += k * k;
        gain = 1.0 / sum; // squared norm of the separable 2D kernel is sum^2
    }
    for (double& v : field)
        v *= gain;
    return field;
}

void addSensorNoise(Frame& frame, Random& random)
{
    // Full well and read noise in electrons: a small phone sensor at high gain.
    const double fullWell = 180.0, readNoise = 2.0;
    const int w = frame.width(), h = frame.height();
    // Holds the noise alone, as a fraction of full well. It must be complete before the frame is
    // written, since it is derived from the clean pixels.
    std::vector<double> mosaic(static_cast<size_t>(w) * h);
    auto channelAt = [](int x, int y) {
        return (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = channelAt(x, y); // BGRA byte index: 2 red, 1 green, 0 blue
            // White gives 180 electrons with a Poisson spread of about 13.4, or 7.5% of full
            // scale; black gives 0 and keeps just the read noise.
            const double electrons = srgbToLinear(frame.pixel(x, y)[c] / 255.0) * fullWell;
            mosaic[static_cast<size_t>(y) * w + x] =
                (poisson(random, electrons) - electrons + readNoise * random.gaussian()) / fullWell;
        }
    // Bilinear demosaic of the deviations: each channel is the mean of its
    // nearest sites. Demosaicking is linear, so this is the noise of the
    // demosaicked noisy mosaic without the demosaicking error of the scene
    // itself, and the clean frame stays the reference.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            int count[3] = {0, 0, 0};
            const int own = channelAt(x, y);
            sum[own] = mosaic[static_cast<size_t>(y) * w + x];
            count[own] = 1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const int c = channelAt(xx, yy);
                    if (c == own)
                        continue;
                    // Green from the four direct neighbours only.
                    if (c == 1 && dx != 0 && dy != 0)
                        continue;
                    sum[c] += mosaic[static_cast<size_t>(yy) * w + xx];
                    ++count[c];
                }
            uint8_t* p = frame.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                if (count[c] > 0)
                    p[c] = toByte(255.0 *
                                  linearToSrgb(srgbToLinear(p[c] / 255.0) + sum[c] / count[c]));
        }
}

// Full-range BT.601, as phones record it.
void toYCbCr(const uint8_t* p, double& y, double& cb, double& cr)
{
    // Cb and Cr are centred on 0, without the usual offset of 128, and stay unrounded.
    const double r = p[2], g = p[1], b = p[0];
    y = 0.299 * r + 0.587 * g + 0.114 * b;
    cb = (b - y) / 1.772;
    cr = (r - y) / 1.402;
}

void fromYCbCr(uint8_t* p, double y, double cb, double cr)
{
    p[2] = toByte(y + 1.402 * cr);
    p[0] = toByte(y + 1.772 * cb);
    // Solves the luma equation for green. Adding 10 to Cb alone raises blue by 17.72 and lowers
    // green by 3.44, which leaves luma unchanged unless a byte clips.
    p[1] = toByte(y - (0.299 * 1.402 * cr + 0.114 * 1.772 * cb) / 0.587);
}

void addChromaNoise(Frame& frame, Random& random)
{
    const int w = frame.width(), h = frame.height();
    // Luma and both chroma errors get separate fields. Chroma is blurred twice and so forms
    // coarser blotches. Reordering these calls changes the output for a given seed.
    const std::vector<double> luma = correlatedField(w, h, 1, random);
    const std::vector<double> blue = correlatedField(w, h, 2, random);
    const std::vector<double> red = correlatedField(w, h, 2, random);
    const double lumaSigma = 3.3, chromaSigma = 10.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            uint8_t* p = frame.pixel(x, y);
            double ly, cb, cr;
            toYCbCr(p, ly, cb, cr);
            fromYCbCr(p, ly + lumaSigma * luma[i], cb + chromaSigma * blue[i],
                      cr + chromaSigma * red[i]);
        }
}

void addGrain(Frame& frame, Random& random)
{
    const int w = frame.width(), h = frame.height();
    const std::vector<double> grain = correlatedField(w, h, 1, random);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = frame.pixel(x, y);
            const double t = (0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]) / 255.0;
            // Peaks at 8 for mid-grey (t = 0.5) and falls to 4.8 at black and white.
            const double amplitude = 8.0 * (0.6 + 1.6 * t * (1.0 - t));
            const double g = amplitude * grain[static_cast<size_t>(y) * w + x];
            // The shared g moves all three colours together; the small separate draw adds slight
            // colour variation.
            for (int c = 0; c < 3; ++c)
                p[c] = toByte(p[c] + g + 1.5 * random.gaussian());
        }
}

} // namespace

void addRealNoise(Frame& frame, NoiseKind kind, uint64_t seed)
{
    // The seed hashed: the generator's state steps by the same constant, so
    // seeds one apart would give one stream a draw apart (frames of a clip
    // with the same noise shifted by a draw).
    Random random(Random(seed).next());
    switch (kind) {
    case NoiseKind::Gaussian10: addNoise(frame, 10.0, seed); break;
    case NoiseKind::Gaussian20: addNoise(frame, 20.0, seed); break;
    case NoiseKind::Sensor: addSensorNoise(frame, random); break;
    case NoiseKind::LowLightChroma: addChromaNoise(frame, random); break;
    case NoiseKind::Grain: addGrain(frame, random); break;
    }
}

// The match is exact, including case. On failure kind keeps its old value, so the caller must
// check the result.
bool noiseKindFromName(const char* name, NoiseKind& kind)
{
    static const struct {
        const char* name;
        NoiseKind kind;
    } kinds[] = {{"gauss10", NoiseKind::Gaussian10},
                 {"gauss20", NoiseKind::Gaussian20},
                 {"sensor", NoiseKind::Sensor},
                 {"chroma", NoiseKind::LowLightChroma},
                 {"grain", NoiseKind::Grain}};
    for (const auto& k : kinds)
        if (std::strcmp(k.name, name) == 0) {
            kind = k.kind;
            return true;
        }
    return false;
}

} // namespace testdata
