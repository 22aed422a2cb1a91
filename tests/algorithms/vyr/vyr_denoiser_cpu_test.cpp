#include "algorithms/vyr/vyr_denoiser_cpu.h"

#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Settings {
    bool temporal = true;
    bool spatial = true;
    int32_t threshold = 30;
    float strength = 20.0f;
};

void configure(VyrDenoiserCPU& denoiser, const Settings& settings)
{
    denoiser.temporalEnabled = settings.temporal;
    denoiser.spatialEnabled = settings.spatial;
    denoiser.temporalThreshold = settings.threshold;
    denoiser.spatialStrength = settings.strength;
}

void processFrame(VyrDenoiserCPU& denoiser, const testdata::Frame& source,
                  testdata::Frame& destination, bool sceneChange = false)
{
    denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(), destination.pitch());
    denoiser.process(sceneChange);
    denoiser.finish();
}

testdata::Frame noisyScene(int width, int height, int index, int pitch = 0)
{
    testdata::Frame frame(width, height, pitch);
    testdata::renderScene(frame, index);
    testdata::addNoise(frame, 6.0, 100 + index);
    return frame;
}

// Interior pixels that the passes may change: rows 1 ... H-3, columns 1 ... W-3.
bool inFilteredRegion(int x, int y, int width, int height)
{
    return width >= 4 && height >= 4 && y >= 1 && y <= height - 3 && x >= 1 && x <= width - 3;
}

// The frame steps written out pixel by pixel on packed frames, without
// tables, buffers or kernels: an independent account of the whole pipeline.
class FrameModel {
public:
    FrameModel(int width, int height)
        : w(width), h(height), reference(static_cast<size_t>(4 * width * height), 0)
    {
    }

    std::vector<uint8_t> run(const testdata::Frame& frame, bool temporal, int32_t threshold,
                             bool spatial, double strength)
    {
        uint32_t t = static_cast<uint32_t>(threshold);
        t = t > 100000 ? 100000 : t;
        const double s = !(strength >= 0) ? 0.0 : strength > 10000 ? 10000.0 : strength;
        const bool temporalOn = temporal && t != 0 && !first;
        const bool spatialOn = spatial && static_cast<int>(s) != 0;
        const std::vector<uint8_t> source = testdata::packed(frame);
        std::vector<uint8_t> output = source;
        if (temporalOn || spatialOn) {
            std::vector<uint8_t> input = source;
            std::vector<int> luma = lumaOf(source);
            if (temporalOn) {
                const std::vector<int> referenceLuma = lumaOf(reference);
                std::vector<uint8_t> blended = source;
                std::vector<int> blendedLuma = luma;
                forEachBlock([&](int j, int k) {
                    int sad = 0;
                    for (int y = j - 2; y <= j + 1; ++y)
                        for (int x = k - 2; x <= k + 1; ++x)
                            sad += std::abs(luma[at(x, y)] - referenceLuma[at(x, y)]);
                    if (sad >= static_cast<int>(t))
                        return;
                    const double r = spatialOn ? sad * (1.0 / t) : static_cast<double>(sad) / t;
                    const double wc = (1 + r) * 0.5, wp = (1 - r) * 0.5;
                    forEachPixel(j, k, [&](int x, int y) {
                        for (int c = 0; c < 3; ++c)
                            blended[4 * at(x, y) + c] = static_cast<uint8_t>(static_cast<int>(
                                source[4 * at(x, y) + c] * wc + reference[4 * at(x, y) + c] * wp));
                        blended[4 * at(x, y) + 3] = 0;
                        blendedLuma[at(x, y)] =
                            static_cast<int>(luma[at(x, y)] * wc + referenceLuma[at(x, y)] * wp);
                    });
                });
                copyBorder(blended, source);
                input = blended;
                luma = blendedLuma;
            }
            output = input;
            if (spatialOn) {
                forEachBlock([&](int j, int k) {
                    int sum = 0, squares = 0;
                    for (int y = j - 2; y <= j + 1; ++y)
                        for (int x = k - 2; x <= k + 1; ++x) {
                            sum += luma[at(x, y)];
                            squares += luma[at(x, y)] * luma[at(x, y)];
                        }
                    const int v = (16 * squares - sum * sum) >> 8;
                    const double e = std::exp(v * (-1.0 / s));
                    const double wc = 1.0 / ((e * e + e) * 4 + 1), we = e * wc, wk = e * e * wc;
                    forEachPixel(j, k, [&](int x, int y) {
                        auto in = [&](int dx, int dy, int c) {
                            return input[4 * at(x + dx, y + dy) + c];
                        };
                        for (int c = 0; c < 3; ++c) {
                            const int corners =
                                in(-1, -1, c) + in(1, -1, c) + in(-1, 1, c) + in(1, 1, c);
                            const int edges =
                                in(0, -1, c) + in(0, 1, c) + in(-1, 0, c) + in(1, 0, c);
                            output[4 * at(x, y) + c] = static_cast<uint8_t>(
                                static_cast<int>((corners * wk + edges * we) + in(0, 0, c) * wc));
                        }
                        output[4 * at(x, y) + 3] = 0;
                    });
                });
                copyBorder(output, input);
            }
        }
        reference = output;
        first = false;
        return output;
    }

private:
    int w, h;
    std::vector<uint8_t> reference;
    bool first = true;

    int at(int x, int y) const { return y * w + x; }
    std::vector<int> lumaOf(const std::vector<uint8_t>& pixels) const
    {
        std::vector<int> luma(static_cast<size_t>(w * h));
        for (int i = 0; i < w * h; ++i)
            luma[i] =
                (77 * pixels[4 * i + 2] + 150 * pixels[4 * i + 1] + 29 * pixels[4 * i] + 128) >> 8;
        return luma;
    }
    template <typename F> void forEachBlock(F f) const
    {
        for (int j = 2; j + 1 < h; j += 2)
            for (int k = 2; k + 1 < w; k += 2)
                f(j, k);
    }
    template <typename F> static void forEachPixel(int j, int k, F f)
    {
        for (int y = j - 1; y <= j; ++y)
            for (int x = k - 1; x <= k; ++x)
                f(x, y);
    }
    void copyBorder(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside =
                    w >= 4 && h >= 4 && y >= 1 && y <= h - 3 && x >= 1 && x <= w - 3;
                if (!inside)
                    std::memcpy(&to[4 * at(x, y)], &from[4 * at(x, y)], 4);
            }
    }
};

TEST(VyrDenoiserCPU, FramesMatchAPixelByPixelModel)
{
    struct Case {
        int width, height;
        Settings settings;
    };
    const Case cases[] = {
        {48, 32, {}},
        {37, 23, {true, true, 150, 25.0f}},
        {21, 16, {true, false, 90, 0.0f}},
        {22, 17, {false, true, 0, 60.0f}},
        {40, 9, {true, true, 5000, 2.5f}},
        {5, 6, {true, true, 300, 100.0f}},
    };
    for (const Case& c : cases) {
        for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::AVX2}) {
            VyrDenoiserCPU denoiser;
            configure(denoiser, c.settings);
            {
                testdata::SimdLimit limit(level);
                denoiser.init(c.width, c.height, {});
            }
            FrameModel model(c.width, c.height);
            testdata::Frame out(c.width, c.height, -4 * c.width - 4);
            for (int i = 0; i < 7; ++i) {
                testdata::Frame source(c.width, c.height);
                testdata::renderScene(source, i, 4);
                testdata::addNoise(source, 7.0, 33 * i + c.width);
                if (i == 2)
                    denoiser.spatialStrength += 7.0f;
                const bool cut = i == 4;
                processFrame(denoiser, source, out, cut);
                const std::vector<uint8_t> expected =
                    model.run(source, denoiser.temporalEnabled && !cut, denoiser.temporalThreshold,
                              denoiser.spatialEnabled, denoiser.spatialStrength);
                ASSERT_EQ(testdata::packed(out), expected)
                    << c.width << "x" << c.height << " frame " << i << " " << simdLevelName(level);
            }
        }
    }
}

TEST(VyrDenoiserCPU, FirstFrameIsTheSpatialPassAlone)
{
    const testdata::Frame source = noisyScene(37, 23, 0);
    VyrDenoiserCPU both, spatialOnly, neither;
    configure(both, {});
    configure(spatialOnly, {false, true, 30, 20.0f});
    configure(neither, {true, false, 30, 20.0f});
    both.init(37, 23, {});
    spatialOnly.init(37, 23, {});
    neither.init(37, 23, {});
    testdata::Frame a(37, 23), b(37, 23), c(37, 23);
    processFrame(both, source, a);
    processFrame(spatialOnly, source, b);
    processFrame(neither, source, c);
    EXPECT_TRUE(a.samePixels(b));
    EXPECT_FALSE(a.samePixels(source, false)); // the spatial pass did something
    EXPECT_TRUE(c.samePixels(source));         // temporal alone on a first frame: a copy
}

TEST(VyrDenoiserCPU, IdenticalFramesThroughTheTemporalPassKeepTheirColours)
{
    // SAD 0 everywhere: trunc((x + x) * 0.5) = x, only the fourth byte turns 0.
    testdata::Frame source = noisyScene(40, 30, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.pixel(x, y)[3] = 0xC3;
    VyrDenoiserCPU denoiser;
    configure(denoiser, {true, false, 30, 20.0f});
    denoiser.init(40, 30, {});
    testdata::Frame out(40, 30);
    processFrame(denoiser, source, out);
    processFrame(denoiser, source, out);
    EXPECT_TRUE(out.samePixels(source, false));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(out.pixel(x, y)[3], inFilteredRegion(x, y, 40, 30) ? 0 : 0xC3)
                << x << "," << y;
}

TEST(VyrDenoiserCPU, BlockAtTheThresholdIsTakenFromTheSource)
{
    // One pixel of a flat grey frame changes by 10 levels: every window that
    // holds it has SAD 10 (grey luma is the grey level itself).
    testdata::Frame first(12, 12), second(12, 12);
    first.fill(100, 100, 100);
    second.fill(100, 100, 100);
    second.pixel(5, 5)[0] = second.pixel(5, 5)[1] = second.pixel(5, 5)[2] = 110;
    struct Case {
        int32_t threshold;
        uint8_t expected;
    };
    // Threshold 11: r = 10/11, trunc(110 * 21/22 + 100 * 1/22) = trunc(109.545...).
    for (const Case& c : {Case{10, 110}, Case{11, 109}, Case{200, 105}}) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, {true, false, c.threshold, 0.0f});
        denoiser.init(12, 12, {});
        testdata::Frame out(12, 12);
        processFrame(denoiser, first, out);
        processFrame(denoiser, second, out);
        EXPECT_EQ(out.pixel(5, 5)[0], c.expected) << "threshold " << c.threshold;
        EXPECT_EQ(out.pixel(5, 5)[3], 0);
        EXPECT_EQ(out.pixel(1, 1)[0], 100);
    }
}

TEST(VyrDenoiserCPU, ReferenceFollowsTheOutputWhenTheTemporalPassIsOff)
{
    // Frame 2 runs without the temporal pass in three ways; frame 3 repeats
    // it with threshold 1, so only blocks with SAD 0 blend: with frame 2 (and
    // its luma) as the reference every block does, keeping frame 2's colours
    // and clearing the fourth bytes of the interior.
    const int w = 30, h = 20;
    testdata::Frame x = noisyScene(w, h, 0), y = noisyScene(w, h, 40);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            y.pixel(col, row)[3] = 0x99;
    enum Way { ThresholdZero, TemporalOff, SceneChange };
    for (Way way : {ThresholdZero, TemporalOff, SceneChange}) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, {true, false, 5000, 0.0f});
        denoiser.init(w, h, {});
        testdata::Frame out(w, h);
        processFrame(denoiser, x, out);
        if (way == ThresholdZero)
            denoiser.temporalThreshold = 0;
        if (way == TemporalOff)
            denoiser.temporalEnabled = false;
        processFrame(denoiser, y, out, way == SceneChange);
        EXPECT_TRUE(out.samePixels(y)) << way;
        denoiser.temporalThreshold = 1;
        denoiser.temporalEnabled = true;
        processFrame(denoiser, y, out);
        EXPECT_TRUE(out.samePixels(y, false)) << way;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                ASSERT_EQ(out.pixel(col, row)[3], inFilteredRegion(col, row, w, h) ? 0 : 0x99)
                    << way << " at " << col << "," << row;
    }
}

TEST(VyrDenoiserCPU, SceneChangeForgetsEarlierFrames)
{
    // Two histories, then the same frame with the cut flag: the same output.
    const testdata::Frame next = noisyScene(26, 18, 30);
    testdata::Frame outA(26, 18), outB(26, 18);
    VyrDenoiserCPU a, b;
    configure(a, {true, true, 200, 12.0f});
    configure(b, {true, true, 200, 12.0f});
    a.init(26, 18, {});
    b.init(26, 18, {});
    for (int i = 0; i < 3; ++i) {
        processFrame(a, noisyScene(26, 18, i), outA);
        processFrame(b, noisyScene(26, 18, 10 + 5 * i), outB);
    }
    processFrame(a, next, outA, true);
    processFrame(b, next, outB, true);
    EXPECT_TRUE(outA.samePixels(outB));
}

TEST(VyrDenoiserCPU, FlatGreyFramesThroughTheSpatialPass)
{
    // V = 0 gives the plain 3x3 mean; nine weights of 1/9 fall just short of
    // 1 on 76 of the 256 levels, which then come out one lower (7 -> 6).
    int lower = 0;
    for (int grey = 0; grey < 256; ++grey) {
        const auto g = static_cast<uint8_t>(grey);
        testdata::Frame source(9, 8), out(9, 8);
        source.fill(g, g, g, 0x80);
        VyrDenoiserCPU denoiser;
        configure(denoiser, {false, true, 0, 20.0f});
        denoiser.init(9, 8, {});
        processFrame(denoiser, source, out);
        const uint8_t interior = out.pixel(1, 1)[0];
        ASSERT_TRUE(interior == grey || interior == grey - 1) << grey;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.pixel(x, y)[c], inFilteredRegion(x, y, 9, 8) ? interior : grey)
                        << grey << " at " << x << "," << y;
        lower += interior != grey;
        if (grey == 7) {
            EXPECT_EQ(interior, 6);
        }
    }
    EXPECT_EQ(lower, 76);
}

TEST(VyrDenoiserCPU, SpatialStrengthBelowOneSkipsThePass)
{
    testdata::Frame source = noisyScene(20, 20, 1);
    for (int y = 0; y < 20; ++y)
        source.pixel(5, y)[3] = 0x44;
    struct Case {
        float strength;
        bool runs;
    };
    for (const Case& c : {Case{0.5f, false}, Case{0.999f, false}, Case{1.0f, true},
                          Case{-3.0f, false}, Case{std::nanf(""), false}, Case{1e9f, true}}) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, {false, true, 30, c.strength});
        denoiser.init(20, 20, {});
        testdata::Frame out(20, 20);
        processFrame(denoiser, source, out);
        EXPECT_EQ(out.samePixels(source), !c.runs) << c.strength;
        EXPECT_EQ(out.pixel(5, 5)[3], c.runs ? 0 : 0x44) << c.strength;
    }
}

TEST(VyrDenoiserCPU, HugeStrengthIsCappedAndHugeThresholdBlendsEverything)
{
    const testdata::Frame a = noisyScene(24, 16, 0), b = noisyScene(24, 16, 9);
    auto run = [&](Settings settings) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, settings);
        denoiser.init(24, 16, {});
        testdata::Frame out(24, 16);
        processFrame(denoiser, a, out);
        processFrame(denoiser, b, out);
        return testdata::packed(out);
    };
    EXPECT_EQ(run({true, true, 30, 1e9f}), run({true, true, 30, 10000.0f}));
    // Negative thresholds read as unsigned are capped like any large one.
    EXPECT_EQ(run({true, true, -1, 20.0f}), run({true, true, 100000, 20.0f}));
    EXPECT_EQ(run({true, true, INT_MAX, 20.0f}), run({true, true, 100000, 20.0f}));
    EXPECT_NE(run({true, true, 5000, 20.0f}), run({true, true, 100000, 20.0f})); // the cap matters
}

TEST(VyrDenoiserCPU, OddSizeFiltersOnlyTheInterior)
{
    // 7x5: blocks at rows 1-2 and columns 1-4; everything else is copied whole.
    testdata::Frame first(7, 5), second(7, 5);
    testdata::randomize(first, 11);
    testdata::randomize(second, 12);
    VyrDenoiserCPU denoiser;
    configure(denoiser, {true, true, 4000, 10000.0f});
    denoiser.init(7, 5, {});
    testdata::Frame out(7, 5);
    processFrame(denoiser, first, out);
    processFrame(denoiser, second, out);
    int changed = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = y >= 1 && y <= 2 && x >= 1 && x <= 4;
            if (!inside) {
                ASSERT_EQ(std::memcmp(out.pixel(x, y), second.pixel(x, y), 4), 0) << x << "," << y;
            } else {
                ASSERT_EQ(out.pixel(x, y)[3], 0) << x << "," << y;
                changed += std::memcmp(out.pixel(x, y), second.pixel(x, y), 3) != 0;
            }
        }
    EXPECT_GT(changed, 4);
}

TEST(VyrDenoiserCPU, FramesUnderFourPixelsPassThrough)
{
    for (auto [w, h] : {std::pair{1, 1}, {3, 9}, {9, 3}, {2, 2}, {1, 17}, {4, 3}}) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, {true, true, 4000, 500.0f});
        denoiser.init(w, h, {});
        for (int i = 0; i < 3; ++i) {
            testdata::Frame source(w, h), out(w, h);
            testdata::randomize(source, 50 + i);
            processFrame(denoiser, source, out);
            EXPECT_TRUE(out.samePixels(source)) << w << "x" << h;
            EXPECT_TRUE(out.guardIntact());
        }
    }
}

TEST(VyrDenoiserCPU, PitchesOnlyChangeWhereRowsLie)
{
    // Padded, bottom-up and mismatched pitches give the bytes of packed rows.
    const int w = 33, h = 19;
    struct Case {
        int sourcePitch, destinationPitch;
    };
    const Case cases[] = {{0, 0},
                          {4 * w + 12, 0},
                          {0, 4 * w + 4},
                          {-4 * w, 4 * w + 20},
                          {-(4 * w + 8), -(4 * w + 4)}};
    std::vector<std::vector<uint8_t>> outputs;
    for (const Case& c : cases) {
        VyrDenoiserCPU denoiser;
        configure(denoiser, {true, true, 40, 15.0f});
        denoiser.init(w, h, {});
        testdata::Frame out(w, h, c.destinationPitch);
        std::vector<uint8_t> all;
        for (int i = 0; i < 4; ++i) {
            testdata::Frame source(w, h, c.sourcePitch);
            testdata::renderScene(source, i);
            testdata::addNoise(source, 8.0, i);
            const testdata::Frame before = [&] {
                testdata::Frame copy(w, h, c.sourcePitch);
                copy.copyPixelsFrom(source);
                return copy;
            }();
            processFrame(denoiser, source, out);
            EXPECT_TRUE(out.guardIntact());
            EXPECT_TRUE(source.guardIntact());
            EXPECT_TRUE(source.samePixels(before)); // the source is only read
            const std::vector<uint8_t> bytes = testdata::packed(out);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        outputs.push_back(all);
    }
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[0]) << "case " << i;
}

TEST(VyrDenoiserCPU, SimdLevelsGiveIdenticalFrames)
{
    // A noisy moving scene with a cut, odd size and padded pitches, every
    // combination of passes: the scalar kernels and the detected level agree.
    const int w = 61, h = 35;
    const Settings settings[] = {
        {}, {true, false, 60, 0.0f}, {false, true, 0, 35.0f}, {true, true, 4500, 3.0f}};
    for (const Settings& s : settings) {
        std::vector<uint8_t> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            testdata::SimdLimit limit(pass == 0 ? SimdLevel::Scalar : SimdLevel::AVX2);
            VyrDenoiserCPU denoiser;
            configure(denoiser, s);
            denoiser.init(w, h, {});
            testdata::Frame out(w, h, -(4 * w + 8));
            for (int i = 0; i < 8; ++i) {
                testdata::Frame source(w, h, 4 * w + 4);
                testdata::renderScene(source, i, 5);
                testdata::addNoise(source, 10.0, 7 * i);
                if (i == 3)
                    denoiser.spatialStrength *= 2.0f; // weights rebuilt mid-run
                processFrame(denoiser, source, out, i == 5);
                const std::vector<uint8_t> bytes = testdata::packed(out);
                results[pass].insert(results[pass].end(), bytes.begin(), bytes.end());
            }
        }
        EXPECT_EQ(results[0], results[1]) << "threshold " << s.threshold;
    }
}

TEST(VyrDenoiserCPU, DenoisesANoisyScene)
{
    // Not a quality bar, a sign of life: both passes bring the frames closer
    // to the clean scene than the noisy input is.
    const int w = 96, h = 64;
    VyrDenoiserCPU denoiser;
    configure(denoiser, {true, true, 120, 20.0f});
    denoiser.init(w, h, {});
    testdata::Frame out(w, h);
    double gain = 0;
    for (int i = 0; i < 6; ++i) {
        testdata::Frame clean(w, h), noisy(w, h);
        testdata::renderScene(clean, i);
        noisy.copyPixelsFrom(clean);
        testdata::addNoise(noisy, 8.0, i);
        processFrame(denoiser, noisy, out);
        gain = testdata::psnr(clean, out) - testdata::psnr(clean, noisy);
    }
    EXPECT_GT(gain, 1.0);
}

TEST(VyrDenoiserCPU, ReleaseAndInitAgainWithAnotherSize)
{
    VyrDenoiserCPU denoiser;
    configure(denoiser, {true, true, 30, 10.0f});
    denoiser.init(16, 16, {});
    testdata::Frame small(16, 16), smallOut(16, 16);
    testdata::randomize(small, 1);
    processFrame(denoiser, small, smallOut);
    denoiser.release();
    processFrame(denoiser, small, smallOut); // not sized: leaves everything alone
    denoiser.release();                      // twice is harmless
    denoiser.init(40, 24, {});
    const testdata::Frame big = noisyScene(40, 24, 2);
    testdata::Frame out(40, 24), fresh(40, 24);
    processFrame(denoiser, big, out);
    VyrDenoiserCPU other;
    configure(other, {true, true, 30, 10.0f});
    other.init(40, 24, {});
    processFrame(other, big, fresh);
    EXPECT_TRUE(out.samePixels(fresh)); // a first frame again, no memory of the old run
}

TEST(VyrDenoiserCPU, SizesThatCannotBeRepresentedThrowBadAlloc)
{
    for (auto [w, h] : {std::pair{INT_MAX, 1}, {INT_MAX - 3, 2}, {-1, 10}, {10, -1}}) {
        VyrDenoiserCPU denoiser;
        EXPECT_THROW(denoiser.init(w, h, {}), std::bad_alloc) << w << "x" << h;
        testdata::Frame source(4, 4), out(4, 4);
        processFrame(denoiser, source, out); // unusable, but harmless
    }
}

TEST(VyrDenoiserCPU, SurvivesABytewiseMove)
{
    // The host may move the instance block with memcpy between calls.
    const int w = 30, h = 20;
    VyrDenoiserCPU reference;
    configure(reference, {});
    reference.init(w, h, {});
    alignas(VyrDenoiserCPU) unsigned char first[sizeof(VyrDenoiserCPU)];
    alignas(VyrDenoiserCPU) unsigned char second[sizeof(VyrDenoiserCPU)];
    auto* moving = new (first) VyrDenoiserCPU;
    configure(*moving, {});
    moving->init(w, h, {});
    testdata::Frame a(w, h), b(w, h);
    for (int i = 0; i < 4; ++i) {
        const testdata::Frame source = noisyScene(w, h, i);
        processFrame(reference, source, a);
        processFrame(*moving, source, b);
        ASSERT_TRUE(a.samePixels(b)) << i;
        std::memcpy(i % 2 ? first : second, static_cast<void*>(moving), sizeof(VyrDenoiserCPU));
        moving = reinterpret_cast<VyrDenoiserCPU*>(i % 2 ? first : second);
    }
    moving->~VyrDenoiserCPU();
}

} // namespace
