#include "analysis/aligned_noise.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three planes of strong random texture (the same in both frames) with
// independent Gaussian noise of `sigma` 8-bit levels in each frame: white, or
// one value for each 2x2 cell (as subsampled colour is); the first
// `copiedRows` rows of the current frame are the previous one's.
struct FramePair {
    static constexpr int32_t width = 160, height = 96;
    explicit FramePair(double sigma, bool cells = false, int32_t copiedRows = 0)
    {
        testdata::Random texture(3), noise(4);
        for (int c = 0; c < 3; ++c) {
            current[c].resize(static_cast<size_t>(width) * height);
            previous[c].resize(current[c].size());
            std::vector<double> cellNoise[2];
            for (std::vector<double>& n : cellNoise) {
                n.resize(current[c].size() / 4);
                for (double& v : n)
                    v = sigma * noise.gaussian();
            }
            for (size_t i = 0; i < current[c].size(); ++i) {
                const double clean = 16.0 * texture.range(40, 215);
                const size_t x = i % width, y = i / width, cell = y / 2 * (width / 2) + x / 2;
                auto noisy = [&](int frame) {
                    const double n = cells ? cellNoise[frame][cell] : sigma * noise.gaussian();
                    return static_cast<uint16_t>(
                        std::min(4080.0, std::max(0.0, std::round(clean + 16.0 * n))));
                };
                previous[c][i] = noisy(0);
                current[c][i] = static_cast<int32_t>(y) < copiedRows ? previous[c][i] : noisy(1);
            }
        }
    }
    std::vector<uint16_t> current[3], previous[3];
};

NE::AlignedNoise measured(FramePair& frames)
{
    NE::AlignedNoise noise;
    noise.init(FramePair::width, FramePair::height);
    std::vector<MotionVector> still(static_cast<size_t>(20 * 12), MotionVector{0, 0});
    const uint16_t* current[3] = {frames.current[0].data(), frames.current[1].data(),
                                  frames.current[2].data()};
    const uint16_t* previous[3] = {frames.previous[0].data(), frames.previous[1].data(),
                                   frames.previous[2].data()};
    noise.measure(current, previous, FramePair::width, still.data());
    return noise;
}

// Texture that alone reads as a level of about 50 leaves only the noise.
TEST(AlignedNoise, ReadsTheNoiseAndNotTheTexture)
{
    for (double sigma : {0.0, 3.0, 8.0}) {
        FramePair frames(sigma);
        const NE::AlignedNoise noise = measured(frames);
        ASSERT_TRUE(noise.valid());
        for (int c = 0; c < 3; ++c)
            for (int b = 1; b < NE::AlignedNoise::kBands - 1; ++b)
                EXPECT_NEAR(noise.level(c, b), sigma, 0.1 * sigma + 0.1)
                    << "sigma " << sigma << " plane " << c << " band " << b;
    }
}

// A profile that read the texture is lowered to the noise, keeping its shape
// (above the aligned one); a colour plane it read no noise in takes the
// aligned reading.
TEST(AlignedNoise, RefineLowersTextureReadAsNoiseAndFillsUnseenColour)
{
    FramePair frames(4.0);
    const NE::AlignedNoise noise = measured(frames);
    NE::NoiseProfile profile;
    profile.valid = true;
    for (int b = 0; b < NE::NoiseProfile::kBands; ++b) {
        profile.planes[0].level[b] = 20.0f;
        profile.planes[0].fine[b] = 10.0f;
        profile.planes[0].coarse[b] = 30.0f;
        profile.planes[0].coarseNoise[b] = 20.0f;
        profile.planes[1].level[b] = 2.0f; // below the aligned reading: kept
        profile.planes[1].fine[b] = 2.0f;
        profile.planes[2].level[b] = 0.0f; // not seen
    }
    NE::NoiseProfile refined = profile;
    noise.refine(refined);
    for (int b = 1; b < NE::NoiseProfile::kBands - 1; ++b) {
        const NE::NoiseProfile::Plane& y = refined.planes[0];
        EXPECT_NEAR(y.level[b], 4.0f, 0.5f) << b;
        EXPECT_FLOAT_EQ(y.fine[b] / y.level[b], 0.5f) << b;
        EXPECT_FLOAT_EQ(y.coarse[b] / y.level[b], 1.5f) << b;
        EXPECT_FLOAT_EQ(refined.planes[1].level[b], 2.0f) << b;
        EXPECT_NEAR(refined.planes[2].level[b], 4.0f, 0.5f) << b;
        // The unseen plane's 2x2 mean: the aligned cells' reading, no less
        // than white noise's.
        const NE::NoiseProfile::Plane& cr = refined.planes[2];
        EXPECT_NEAR(cr.level[b] - 0.5f * cr.fine[b],
                    std::max(0.5f * cr.level[b], noise.blockLevel(2, b)), 1e-4f)
            << b;
    }
}

// The 2x2 mean of white noise has half its deviation; of noise that is one
// value per cell, all of it. The refined profile's block level follows where
// it is above the profile's own shape.
TEST(AlignedNoise, ReadsTheDeviationOfTheCellMeans)
{
    for (bool cells : {false, true}) {
        FramePair frames(6.0, cells);
        const NE::AlignedNoise noise = measured(frames);
        ASSERT_TRUE(noise.valid());
        NE::NoiseProfile profile;
        profile.valid = true;
        for (int c = 0; c < 3; ++c)
            for (int b = 0; b < NE::NoiseProfile::kBands; ++b)
                profile.planes[c].level[b] = profile.planes[c].fine[b] = 6.0f; // white
        noise.refine(profile);
        for (int c = 0; c < 3; ++c)
            for (int b = 1; b < NE::AlignedNoise::kBands - 1; ++b) {
                const float expected = cells ? 6.0f : 3.0f;
                EXPECT_NEAR(noise.blockLevel(c, b), expected, 0.12f * expected)
                    << "cells " << cells << " plane " << c << " band " << b;
                EXPECT_NEAR(profile.blockLevelAt(c, 32.0f * b + 16.0f), expected, 0.12f * expected)
                    << "cells " << cells << " plane " << c << " band " << b;
            }
    }
}

// Blocks of known differences (flat blocks, each moved by its own amount, so
// that the sums spread over the whole range, ties and all; none a copy):
// each band reads exactly its plane's quantile of its blocks' sums (15 % in
// luma, 30 % in colour), a band of too few blocks the quantile of all, as the
// deviation of noise whose differences sum so, of 2x2 cells and of samples;
// a flat block's differences are alike, as noise one value per cell, whose
// blocks spread as if of 16 samples.
TEST(AlignedNoise, EachBandReadsTheQuantileOfItsBlocks)
{
    constexpr int32_t width = 160, height = 96, wide = width / 8, high = height / 8;
    testdata::Random random(11);
    std::vector<uint16_t> current[3], previous[3];
    std::vector<uint32_t> sums[3];
    std::vector<int> bandOf(wide * high);
    for (int c = 0; c < 3; ++c) {
        current[c].resize(static_cast<size_t>(width) * height);
        previous[c].resize(current[c].size());
        sums[c].resize(bandOf.size());
    }
    for (int32_t i = 0; i < wide * high; ++i) {
        // Band 7 has 3 blocks, fewer than a band needs.
        const int band = i < 3 ? 7 : random.range(0, 6);
        bandOf[i] = band;
        for (int c = 0; c < 3; ++c) {
            const int value = c == 0 ? 512 * band + random.range(0, 511) : random.range(0, 4095);
            int moved = c > 0 && random.range(0, 4) == 0 ? value : random.range(0, 4095);
            if (c == 0 && moved == value)
                moved = value ^ 1;
            sums[c][i] = 64u * static_cast<uint32_t>(std::abs(moved - value));
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    const size_t at =
                        static_cast<size_t>(i / wide * 8 + y) * width + i % wide * 8 + x;
                    current[c][at] = static_cast<uint16_t>(value);
                    previous[c][at] = static_cast<uint16_t>(moved);
                }
        }
    }
    NE::AlignedNoise noise;
    noise.init(width, height);
    std::vector<MotionVector> still(bandOf.size(), MotionVector{0, 0});
    const uint16_t* now[3] = {current[0].data(), current[1].data(), current[2].data()};
    const uint16_t* before[3] = {previous[0].data(), previous[1].data(), previous[2].data()};
    noise.measure(now, before, width, still.data());
    ASSERT_TRUE(noise.valid());
    // The quantile's sum over the magnitude of 64 samples' and 16 cells'
    // differences of white noise of deviation 1 (fraction bits included).
    for (int c = 0; c < 3; ++c) {
        const double share = c == 0 ? 0.15 : 0.3;
        auto quantileOf = [share](std::vector<uint32_t> values) {
            std::sort(values.begin(), values.end());
            return values[static_cast<size_t>(share * (values.size() - 1) + 0.5)];
        };
        const double samples = c == 0 ? 0.7198 : 0.7584, cells = c == 0 ? 0.6417 : 0.7189;
        const double sample = 64.0 * (2.0 * samples - 0.7978845608) * std::sqrt(2.0) * 16.0;
        const double cell = 16.0 * cells * std::sqrt(2.0) * 4.0 * 16.0;
        const uint32_t overall = quantileOf(sums[c]);
        for (int b = 0; b < NE::AlignedNoise::kBands; ++b) {
            std::vector<uint32_t> band;
            for (size_t i = 0; i < bandOf.size(); ++i)
                if (bandOf[i] == b)
                    band.push_back(sums[c][i]);
            const uint32_t q =
                band.size() >= NE::AlignedNoise::kMinBlocks ? quantileOf(band) : overall;
            EXPECT_FLOAT_EQ(noise.level(c, b), static_cast<float>(q / sample))
                << "plane " << c << " band " << b;
            EXPECT_FLOAT_EQ(noise.blockLevel(c, b), static_cast<float>(q / cell))
                << "plane " << c << " band " << b;
        }
    }
}

// Blocks that are copies of the frame before are left out while enough others
// show the noise; a picture that is all copies reads none.
TEST(AlignedNoise, CopiesAreLeftOutWhileOthersShowTheNoise)
{
    for (int32_t copiedRows : {48, 96}) {
        FramePair frames(5.0, false, copiedRows);
        const NE::AlignedNoise noise = measured(frames);
        ASSERT_TRUE(noise.valid());
        const float expected = copiedRows < FramePair::height ? 5.0f : 0.0f;
        for (int c = 0; c < 3; ++c)
            for (int b = 1; b < NE::AlignedNoise::kBands - 1; ++b)
                EXPECT_NEAR(noise.level(c, b), expected, 0.12f * expected + 0.05f)
                    << "copied rows " << copiedRows << " plane " << c << " band " << b;
    }
}

// Blocks at fractional vectors or reaching past the frame are not read; with
// none left the measurement is not valid and changes no profile.
TEST(AlignedNoise, WithoutReadableBlocksNothingChanges)
{
    FramePair frames(4.0);
    NE::AlignedNoise noise;
    noise.init(FramePair::width, FramePair::height);
    std::vector<MotionVector> vectors(static_cast<size_t>(20 * 12), MotionVector{1, 0});
    const uint16_t* current[3] = {frames.current[0].data(), frames.current[1].data(),
                                  frames.current[2].data()};
    noise.measure(current, current, FramePair::width, vectors.data());
    EXPECT_FALSE(noise.valid());
    NE::NoiseProfile profile;
    profile.valid = true;
    profile.planes[0].level[3] = 9.0f;
    noise.refine(profile);
    EXPECT_EQ(profile.planes[0].level[3], 9.0f);
}

} // namespace
