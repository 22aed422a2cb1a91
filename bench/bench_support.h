#pragma once
// Pieces every benchmark file uses: the frames-per-second counter in which
// the figures are compared, and clips of the test scene with seeded noise.
#include "support/testdata.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace benchsupport {

// "fps": iterations (one frame each) per second of the run.
inline void setFramesPerSecond(benchmark::State& state)
{
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Frames 0 .. count-1 of the scene, frame i with noise of `sigma` seeded
// firstSeed + i.
inline std::vector<testdata::Frame> noisyClip(int width, int height, int count, double sigma,
                                              uint64_t firstSeed)
{
    std::vector<testdata::Frame> clip;
    clip.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        clip.emplace_back(width, height);
        testdata::renderScene(clip.back(), i);
        testdata::addNoise(clip.back(), sigma, firstSeed + static_cast<uint64_t>(i));
    }
    return clip;
}

} // namespace benchsupport
