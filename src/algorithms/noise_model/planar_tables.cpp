/*
 * Turns noise levels into the integer tables that the temporal test and spatial kernels index by
 * luma level and frame count. setLevel and setProfile both reduce their input to per-plane levels,
 * block levels and a correlation ratio, and setLevels derives the tables from these. testRow then
 * lends the tables to a kernel call.
 */
#include "algorithms/noise_model/planar_tables.h"

#include <algorithm>
#include <cmath>

namespace {

// One frame gives 32768 / 2 = 16384, fifteen give 2048. Zero frames need their own case because
// 32768 does not fit in int16_t.
int16_t blendWeight(int frames)
{
    // 1/(frames+1) of the current sample; 32767 takes it exactly.
    return frames == 0 ? int16_t(32767) : static_cast<int16_t>(32768 / (frames + 1) + 0);
}

} // namespace

// Blend weights do not depend on the noise; the other tables stay zero until levels are set.
PlanarTables::PlanarTables()
{
    for (int n = 0; n < kMaxFrames; ++n)
        blendWeights[n] = blendWeight(n);
}

// Only pointers are handed over, so this object and the buffers behind row must outlive the test,
// which writes frames and weight.
TemporalTestRow PlanarTables::testRow(const BlockDifferencesRow& row, uint8_t* frames,
                                      int16_t* weight, const int16_t* weights) const
{
    TemporalTestRow test{};
    for (int c = 0; c < 3; ++c) {
        test.difference[c] = row.difference[c];
        test.threshold[c] = threshold[c];
        test.reciprocal[c] = reciprocal[c];
    }
    test.luma = row.luma;
    test.lumaDistance = row.lumaDistance;
    test.frames = frames;
    test.weight = weight;
    test.blocks = row.blocks;
    test.distanceThreshold = distanceThreshold;
    test.weights = weights;
    return test;
}

void PlanarTables::setLevel(float noise, float bias, const PlanarTuning& tuning)
{
    float level[3][kLevels], blockLevel[3][kLevels];
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < kLevels; ++l) {
            // NaN, infinite and negative noise all count as none.
            level[c][l] = std::isfinite(noise) ? std::max(noise, 0.0f) : 0.0f;
            blockLevel[c][l] = 0.5f * level[c][l]; // white noise
        }
    const float white[3] = {1.0f, 1.0f, 1.0f};
    setLevels(level, blockLevel, white, bias, tuning);
}

void PlanarTables::setProfile(const NE::NoiseProfile& profile, float bias,
                              const PlanarTuning& tuning)
{
    if (!profile.valid)
        return;
    float level[3][kLevels], blockLevel[3][kLevels];
    for (int c = 0; c < 3; ++c)
        for (int l = 0; l < kLevels; ++l) {
            // The profile's bands are 32 levels wide; the tables' 16.
            const float intensity = 16.0f * static_cast<float>(l) + 8.0f;
            level[c][l] = profile.levelAt(c, intensity);
            blockLevel[c][l] = profile.blockLevelAt(c, intensity);
        }
    float correlation[3];
    for (int c = 0; c < 3; ++c) {
        const NE::NoiseProfile::Plane& p = profile.planes[c];
        // Without a fine reading the ratio is 1, as for white noise, which also avoids dividing by
        // zero.
        correlation[c] = p.overallFine > 0 ? p.overallCoarse / p.overallFine : 1.0f;
    }
    setLevels(level, blockLevel, correlation, bias, tuning);
}

void PlanarTables::setLevels(const float level[3][kLevels], const float blockLevel[3][kLevels],
                             const float correlation[3], float bias, const PlanarTuning& t)
{
    // A bias of -1 .. +1 scales by 0.5 .. 1.5; one that is not finite counts as 0.
    const double scale =
        1.0 + 0.5 * std::min(std::max(std::isfinite(bias) ? bias : 0.0f, -1.0f), 1.0f);
    for (int l = 0; l < kLevels; ++l)
        lumaLevel[l] = level[0][l];
    for (int c = 0; c < 3; ++c) {
        for (int l = 0; l < kLevels; ++l) {
            // A block sum of four differences with four fraction bits; the
            // reference's share adds about a fifth to the deviation.
            const double deviation = 64.0 * blockLevel[c][l] * 1.2;
            // The lower bound of 2 keeps the reciprocal at 32768 or less, within 16 bits. A block
            // level of 1 with motion 1.2 and no bias gives 92 and reciprocal 712; a difference of
            // 92 then reads as 16 sixteenths.
            threshold[c][l] = static_cast<int16_t>(std::max(
                2, static_cast<int32_t>(std::min(16000.0, t.motion * scale * deviation + 0.5))));
            reciprocal[c][l] = static_cast<uint16_t>(65536 / threshold[c][l]);
            if (c == 0) {
                // 0 where the 2x2 mean halves the deviation, 1 where it keeps all of it.
                const double correlated =
                    level[c][l] > 0
                        ? std::min(std::max(2.0 * blockLevel[c][l] / level[c][l] - 1.0, 0.0), 1.0)
                        : 0.0;
                const double distance = t.distance * (1.0 + t.distanceCorrelated * correlated);
                distanceThreshold[l] = static_cast<int16_t>(
                    std::min(t.mostDistance, distance * scale * 16.0 * 1.2 * level[c][l] + 0.5));
            }
            for (int n = 0; n < kMaxFrames; ++n) {
                // Noise left after averaging n+1 frames, in plane units.
                const double least = c == 0 ? t.leastLevel : t.leastLevelChroma;
                const double left =
                    16.0 * std::max<double>(level[c][l], least) * scale / std::sqrt(n + 1.0);
                const double reach = std::min(
                    std::max((c == 0 ? t.range : t.rangeChroma) * left, 16.0), t.mostReach);
                // The gain makes a difference equal to reach cost the full weight of 16. Level 2
                // after four frames with range 4 and no bias gives reach 64 and gain 16384, and 64
                // * 16384 >> 16 = 16. The smallest reach, 16, would give 65536, hence the cap.
                spatialGain[c][l][n] = static_cast<uint16_t>(std::min(65535.0, 1048576.0 / reach));
            }
        }
        const int correlatedPasses =
            c == 0 && t.lumaCorrelatedPasses > 0 ? t.lumaCorrelatedPasses : t.correlatedPasses;
        spatialPasses[c] = correlation[c] > t.correlated ? correlatedPasses : t.passes;
    }
}
