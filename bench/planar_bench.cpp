// The full noise model's denoiser on one thread at 1920x1080, whole frames at
// each instruction-set level (compare the fps counters with BM_FrameCopy at
// the same size), and its row kernels, one 1920-sample row at a time over a
// plane of 1080 rows (each iteration is one frame's worth): the temporal
// pass's block differences, test and blend, the spatial gains, the spatial
// pass with and without a guide, and the noise model's block medians.
#include "bench_support.h"
#include "support/testdata.h"

#include "analysis/noise_model_kernels.h"
#include "core/settings.h"
#include "algorithms/noise_model/planar_kernels.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Rows lie 1936 samples apart, 16 more than are processed. Row starts must be computed from
// kStride, never from kWidth.
constexpr int kWidth = 1920, kHeight = 1080, kStride = kWidth + 16;

// A plane of mid-grey with noise of deviation 8 (in 8-bit units).
std::vector<uint16_t> noisyPlane(uint64_t seed)
{
    // One 8-bit level is 16 steps here, so deviation 8 becomes 128. The clamp holds the samples
    // within 0 to 4095; the same seed gives the same plane.
    testdata::Random random(seed);
    std::vector<uint16_t> plane(static_cast<size_t>(kStride) * kHeight);
    for (uint16_t& v : plane)
        v = static_cast<uint16_t>(
            std::fmin(4095.0, std::fmax(0.0, 2000.0 + 128.0 * random.gaussian())));
    return plane;
}

// Noise of sigma 8 on the moving test scene; the model measured as a run
// does (the first frames, then every period).
void BM_FullNoiseModel(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    constexpr int kFrames = 8;
    const std::vector<testdata::Frame> clip =
        benchsupport::noisyClip(kWidth, kHeight, kFrames, 8.0, 77);
    testdata::Frame source(kWidth, kHeight), destination(kWidth, kHeight);
    // Holds pointers into source and destination, and both start and runFrame get it. That is why
    // the loop copies each clip frame into source instead of pointing at the clip.
    const FramePair frames{{source.pixels(), kWidth, kHeight, source.pitch()},
                           {destination.pixels(), kWidth, kHeight, destination.pitch()}};
    // Set before the instance is built and started, and put back to AVX2 after end(), so that
    // benchmarks run later in this process are not held to this level.
    setSimdLevelLimit(level);
    FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
    instance.noiseModel = kNoiseModelFull;
    instance.threads = 1;
    instance.start(frames);
    size_t index = 0;
    for (auto _ : state) {
        // The copy into source is not part of the filter, so it is kept out of the measured time.
        state.PauseTiming();
        source.copyPixelsFrom(clip[index++ % kFrames]);
        state.ResumeTiming();
        instance.runFrame(frames);
        benchmark::DoNotOptimize(destination.pixels());
        benchmark::ClobberMemory();
    }
    instance.end();
    setSimdLevelLimit(SimdLevel::AVX2);
    state.SetLabel(simdLevelName(level));
    benchsupport::setFramesPerSecond(state);
}

// Three planes of a current and a reference frame, and the per-block rows
// the temporal pass and the spatial gains work on.
struct TemporalFrame {
    // The planes are full size in all three components. difference, weight, luma and distance hold
    // a single row of 968 entries that successive block rows reuse, while frames keeps one such
    // row for each of the 540 block rows.
    std::vector<uint16_t> current[3], reference[3];
    std::vector<int16_t> difference[3], weight = std::vector<int16_t>(kStride / 2);
    std::vector<uint16_t> luma = std::vector<uint16_t>(kStride / 2),
                          distance = std::vector<uint16_t>(kStride / 2);
    std::vector<uint8_t> frames = std::vector<uint8_t>(kStride / 2 * kHeight / 2);
    std::vector<uint16_t> gain[4], table[3];
    int16_t threshold[3][kPlanarLevels], distanceThreshold[kPlanarLevels];
    uint16_t reciprocal[3][kPlanarLevels];
    int16_t weights[kPlanarMaxFrames];

    TemporalFrame()
    {
        // Seeds 10 to 12 and 20 to 22 never coincide, so current and reference differ by
        // independent noise rather than being equal.
        for (int c = 0; c < 3; ++c) {
            current[c] = noisyPlane(10 + c);
            reference[c] = noisyPlane(20 + c);
            difference[c].resize(kStride / 2);
            table[c].assign(kPlanarLevels * kPlanarMaxFrames, static_cast<uint16_t>(900 + c));
            for (int l = 0; l < kPlanarLevels; ++l) {
                threshold[c][l] = static_cast<int16_t>(200 + 10 * l);
                // A reciprocal with 16 fractional bits: threshold 200 gives 65536 / 200 = 327. A
                // threshold of 1 would give 65536, which no longer fits in 16 bits.
                reciprocal[c][l] = static_cast<uint16_t>(65536 / threshold[c][l]);
            }
        }
        for (int l = 0; l < kPlanarLevels; ++l)
            distanceThreshold[l] = static_cast<int16_t>(600 + 20 * l);
        // Falls as 1 / (n + 1) from the largest 16-bit signed value: 32767, 16383, 10922, 8191 and
        // so on.
        for (int n = 0; n < kPlanarMaxFrames; ++n)
            weights[n] = static_cast<int16_t>(32767 / (n + 1));
        for (std::vector<uint16_t>& g : gain)
            g.resize(kStride);
    }
    const uint16_t* at(const std::vector<uint16_t>& plane, int y) const
    {
        return plane.data() + static_cast<size_t>(kStride) * y;
    }
    // The non-const twin exists because the kernels need writable rows, as the blend does for the
    // current frame.
    uint16_t* at(std::vector<uint16_t>& plane, int y)
    {
        return plane.data() + static_cast<size_t>(kStride) * y;
    }
    // Block row m covers pixel rows 2m and 2m + 1, so m must stay below kHeight / 2. The result
    // points into this object and is valid only while it lives. The output rows do not depend on
    // m: each call to the kernel overwrites the last one's differences.
    BlockDifferencesRow differencesRow(int m)
    {
        BlockDifferencesRow row{};
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 2; ++r) {
                row.current[c][r] = at(current[c], 2 * m + r);
                row.reference[c][r] = at(reference[c], 2 * m + r);
            }
            row.difference[c] = difference[c].data();
        }
        row.luma = luma.data();
        row.lumaDistance = distance.data();
        row.blocks = kWidth / 2;
        return row;
    }
    // Takes the rows that differencesRow described as its input, so the block differences have to
    // be computed first. Only frames moves with m. The initialisers must keep the order in which
    // the struct declares its members.
    TemporalTestRow testRow(int m)
    {
        return {.difference = {difference[0].data(), difference[1].data(), difference[2].data()},
                .luma = luma.data(),
                .lumaDistance = distance.data(),
                .frames = frames.data() + static_cast<size_t>(m) * (kStride / 2),
                .weight = weight.data(),
                .blocks = kWidth / 2,
                .threshold = {threshold[0], threshold[1], threshold[2]},
                .reciprocal = {reciprocal[0], reciprocal[1], reciprocal[2]},
                .distanceThreshold = distanceThreshold,
                .weights = weights};
    }
};

// One frame's worth of a temporal or gains kernel: 0 block differences,
// 1 the temporal test, 2 the blend of all three planes, 3 the spatial gains.
void BM_PlanarTemporalKernel(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    const int kernel = static_cast<int>(state.range(1));
    const PlanarKernels& kernels = planarKernels(level);
    TemporalFrame frame;
    // Realistic inputs for the test: the differences of each block row.
    for (int m = 0; m < kHeight / 2; ++m)
        kernels.blockDifferencesRow(frame.differencesRow(m));
    // The preparation above leaves the differences of the last block row, m = 539, in the shared
    // rows; the temporal test reads these for each m.
    for (auto _ : state) {
        // 540 block rows of two pixel rows make up the 1080 rows of a frame.
        for (int m = 0; m < kHeight / 2; ++m) {
            switch (kernel) {
            case 0: kernels.blockDifferencesRow(frame.differencesRow(m)); break;
            case 1: kernels.temporalTestRow(frame.testRow(m)); break;
            case 2:
                // Six calls per block row: three planes, two pixel rows each. The weights are per
                // block, the width is in pixels, so 960 weights serve 1920 samples, and both rows
                // of a block share them.
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 2; ++r)
                        kernels.temporalBlendRow(frame.at(frame.current[c], 2 * m + r),
                                                 frame.at(frame.reference[c], 2 * m + r),
                                                 frame.weight.data(), kWidth);
                break;
            default: {
                // Reached with kernel 3. The two luma rows come from plane 0 of the reference, and
                // the four gain rows are overwritten for each m.
                SpatialGainsRow row{};
                row.luma[0] = frame.at(frame.reference[0], 2 * m);
                row.luma[1] = frame.at(frame.reference[0], 2 * m + 1);
                row.frames = frame.frames.data() + static_cast<size_t>(m) * (kStride / 2);
                for (int c = 0; c < 3; ++c)
                    row.table[c] = frame.table[c].data();
                row.guideShift = 2;
                for (int c = 0; c < 4; ++c)
                    row.gain[c] = frame.gain[c].data();
                row.blocks = kWidth / 2;
                kernels.spatialGainsRow(row);
            }
            }
        }
        // The results are never read, so this makes the compiler treat the stored rows as used.
        benchmark::ClobberMemory();
    }
    // Must stay in the order of the switch, since the same argument indexes it; values outside 0
    // to 3 are not allowed.
    static const char* const names[] = {"blockDifferences", "temporalTest", "temporalBlend",
                                        "spatialGains"};
    state.SetLabel(std::string(names[kernel]) + " " + simdLevelName(level));
}

void BM_PlanarSpatialPlane(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    const bool guided = state.range(1) != 0;
    const PlanarKernels& kernels = planarKernels(level);
    const std::vector<uint16_t> plane = noisyPlane(1), guide = noisyPlane(2);
    const std::vector<uint16_t> gain(kStride, 800), guideGain(kStride, 400);
    std::vector<uint16_t> out(kStride);
    for (auto _ : state) {
        // The kernel needs the row above and the row below, so the first and last rows are left
        // out and 1078 of 1080 are filtered.
        for (int y = 1; y + 1 < kHeight; ++y) {
            SpatialRow row{};
            for (int r = 0; r < 3; ++r) {
                row.rows[r] = plane.data() + static_cast<size_t>(kStride) * (y - 1 + r);
                // Null guide rows together with a null guideGain make up the unguided case; the
                // two have to be switched together.
                row.guide[r] =
                    guided ? guide.data() + static_cast<size_t>(kStride) * (y - 1 + r) : nullptr;
            }
            row.gain = gain.data();
            row.guideGain = guided ? guideGain.data() : nullptr;
            row.out = out.data();
            row.width = kWidth;
            kernels.spatialRow(row);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetLabel(simdLevelName(level));
}

void BM_NoiseModelBlockMedians(benchmark::State& state)
{
    const SimdLevel level = static_cast<SimdLevel>(state.range(0));
    const NoiseModelKernels& kernels = noiseModelKernels(level);
    const std::vector<uint16_t> plane = noisyPlane(3);
    std::vector<uint32_t> fine(kWidth / 16), coarse(kWidth / 16);
    for (auto _ : state) {
        // 1080 / 16 rounds down to 67 block rows, so the last 8 pixel rows are not visited. A row
        // has 1920 / 16 = 120 blocks, which is the size of fine and coarse.
        for (int by = 0; by < kHeight / 16; ++by) {
            kernels.blockMediansRow(plane.data() + static_cast<size_t>(kStride) * 16 * by, kStride,
                                    kWidth / 16, fine.data(), coarse.data());
            benchmark::DoNotOptimize(fine.data());
        }
    }
    state.SetLabel(simdLevelName(level));
}

// Both ends count, so this makes four runs, with the argument cast to SimdLevel.
BENCHMARK(BM_FullNoiseModel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// The first list is the level, the second the kernel of the switch: 16 runs.
BENCHMARK(BM_PlanarTemporalKernel)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
// Four levels, each without and with the guide: 8 runs.
BENCHMARK(BM_PlanarSpatialPlane)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseModelBlockMedians)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
