// The denoiser along motion: the same bytes at every instruction-set level
// and thread count, fresh runs after any run, cuts without a ghost, and
// motion followed where the denoiser without it cannot average.
#include "algorithms/motion/motion_denoiser_cpu.h"

#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "analysis/noise_model.h"
#include "core/simd.h"
#include "core/worker_pool.h"
#include "support/kernel_check.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using testdata::Frame;

// A textured picture seen through a window that moves (dx, dy) whole pixels a
// frame: frame i shows the picture from (x0 + i dx, y0 + i dy) on.
void renderPan(Frame& frame, int index, int dx, int dy)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int u = x + 40 + index * dx, v = y + 40 + index * dy;
            const double t = std::sin(u * 0.37) * std::cos(v * 0.23) + std::sin((u + 2 * v) * 0.11);
            uint8_t* p = frame.pixel(x, y);
            p[0] = static_cast<uint8_t>(128 + 50 * t);
            p[1] = static_cast<uint8_t>(120 + 60 * std::sin(u * 0.05 + v * 0.31));
            p[2] = static_cast<uint8_t>(((u / 9 + v / 7) % 2) ? 190 : 70);
            p[3] = 0;
        }
}

template <class Denoiser>
std::vector<std::vector<uint8_t>> runClip(Denoiser& denoiser, const std::vector<Frame>& clip,
                                          int cutAt = -1, std::vector<Frame>* outputs = nullptr)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < clip.size(); ++i) {
        Frame destination(clip[i].width(), clip[i].height());
        denoiser.setFrames(clip[i].pixels(), clip[i].pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(static_cast<int>(i) == cutAt);
        EXPECT_TRUE(destination.guardIntact()) << "frame " << i;
        out.push_back(testdata::packed(destination));
        if (outputs)
            outputs->push_back(destination);
    }
    return out;
}

// The noisy scene (moving shapes, a cut at frame 4) at a size that is
// neither whole blocks nor even.
std::vector<Frame> noisyScene(int width, int height, int frames)
{
    std::vector<Frame> clip;
    for (int i = 0; i < frames; ++i) {
        clip.emplace_back(width, height);
        testdata::renderScene(clip.back(), i, 4);
        testdata::addNoise(clip.back(), 7.0, 300 + static_cast<uint64_t>(i));
    }
    return clip;
}

// Every frame of a run with `delay` frames of delay, in order: calls delay ..
// of the clip, then the calls without a source that deliver the rest.
std::vector<std::vector<uint8_t>> runDelayed(MotionDenoiserCPU& denoiser,
                                             const std::vector<Frame>& clip, int delay,
                                             int cutAt = -1, std::vector<Frame>* outputs = nullptr)
{
    std::vector<Frame> all;
    runClip(denoiser, clip, cutAt, &all);
    const int owed = std::min<int>(delay, static_cast<int>(clip.size()));
    for (int i = 0; i < owed; ++i) {
        Frame destination(clip[0].width(), clip[0].height());
        denoiser.setFrames(nullptr, 0, destination.pixels(), destination.pitch());
        denoiser.process(false);
        EXPECT_TRUE(destination.guardIntact()) << "end " << i;
        all.push_back(destination);
    }
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = all.size() - clip.size(); i < all.size(); ++i) {
        out.push_back(testdata::packed(all[i]));
        if (outputs)
            outputs->push_back(all[i]);
    }
    return out;
}

TEST(MotionDenoiserCPU, EveryLevelAndThreadCountGivesTheSameBytes)
{
    const std::vector<Frame> clip = noisyScene(203, 117, 7);
    for (int delay = 0; delay <= MotionLookahead::kMostDelay; ++delay) {
        std::vector<std::vector<uint8_t>> reference;
        for (int level = 0; level <= static_cast<int>(detectedSimdLevel()); ++level)
            for (int32_t threads : {1, 3, 7}) {
                testdata::SimdLimit limit(static_cast<SimdLevel>(level));
                std::unique_ptr<WorkerPool> pool;
                if (threads > 1)
                    pool = std::make_unique<WorkerPool>(threads);
                MotionDenoiserCPU denoiser;
                denoiser.init(clip[0].width(), clip[0].height(),
                              {.pool = pool.get(), .outputDelay = delay});
                denoiser.adjust(7.0f, 0.0f);
                const auto out = runDelayed(denoiser, clip, delay, 4);
                if (reference.empty())
                    reference = out;
                else
                    EXPECT_EQ(out, reference)
                        << "delay " << delay << ", " << simdLevelName(static_cast<SimdLevel>(level))
                        << ", " << threads << " threads";
            }
    }
}

// With a delay the run delivers every frame once, in order: each output is
// nearest its own clean frame, and the later frames make the frames that
// have a past and a future better than the recursive filter alone on moving
// content. The first frames, short clips and frames too small to denoise
// keep the order too.
TEST(MotionDenoiserCPU, DelayedRunsDeliverEveryFrameInOrder)
{
    const int width = 160, height = 112, frames = 9;
    std::vector<Frame> clean, noisy;
    for (int i = 0; i < frames; ++i) {
        clean.emplace_back(width, height);
        renderPan(clean.back(), i, 3, -2);
        noisy.push_back(clean.back());
        testdata::addNoise(noisy.back(), 8.0, 70 + static_cast<uint64_t>(i));
    }
    double mean[MotionLookahead::kMostDelay + 1] = {};
    for (int delay = 0; delay <= MotionLookahead::kMostDelay; ++delay) {
        // The noise as the run's model measures it, on every frame.
        NE::NoiseModel model;
        model.init(width, height);
        MotionDenoiserCPU denoiser;
        denoiser.init(width, height, {.noiseModel = &model, .outputDelay = delay});
        std::vector<Frame> out;
        for (int i = 0; i < frames + delay; ++i) {
            Frame destination(width, height);
            const Frame* source = i < frames ? &noisy[i] : nullptr;
            denoiser.setFrames(source ? source->pixels() : nullptr, source ? source->pitch() : 0,
                               destination.pixels(), destination.pitch());
            if (source)
                denoiser.measureNoise(i == 0, 0.0f);
            denoiser.process(false);
            if (i >= delay)
                out.push_back(destination);
            else // the first calls deliver the first frame, as a host that lags sees it
                EXPECT_GT(testdata::psnr(clean[0], destination),
                          testdata::psnr(clean[1], destination) + 6.0)
                    << "delay " << delay << ", call " << i;
        }
        ASSERT_EQ(out.size(), clean.size());
        for (int i = 0; i < frames; ++i) {
            const double own = testdata::psnr(clean[i], out[i]);
            if (i > 0 && i + 1 < frames)
                mean[delay] += own / (frames - 2);
            for (int j : {i - 1, i + 1}) {
                if (j >= 0 && j < frames) {
                    EXPECT_GT(own, testdata::psnr(clean[j], out[i]) + 6.0)
                        << "delay " << delay << ", frame " << i << " against " << j;
                }
            }
        }
    }
    for (int delay = 1; delay <= MotionLookahead::kMostDelay; ++delay)
        EXPECT_GT(mean[delay], mean[0] + 0.5) << "delay " << delay;

    // Fewer frames than the delay, one frame, and frames of 1 pixel across.
    struct Case {
        int width, height, frames, delay;
    };
    for (const Case& c : {Case{64, 48, 2, 3}, Case{64, 48, 1, 2}, Case{1, 5, 5, 2}, Case{7, 1, 2, 3}}) {
        std::vector<Frame> clip;
        for (int i = 0; i < c.frames; ++i) {
            clip.emplace_back(c.width, c.height);
            testdata::renderScene(clip.back(), i, 4);
            // Each frame its own flat colour on top, so that its place shows.
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    clip.back().pixel(x, 0)[k] = static_cast<uint8_t>(40 * i);
        }
        MotionDenoiserCPU denoiser;
        denoiser.init(c.width, c.height, {.outputDelay = c.delay});
        denoiser.adjust(2.0f, 0.0f);
        std::vector<Frame> out;
        runDelayed(denoiser, clip, c.delay, -1, &out);
        ASSERT_EQ(out.size(), clip.size());
        for (int i = 0; i < c.frames; ++i)
            EXPECT_NEAR(out[i].pixel(c.width / 2, 0)[1], 40 * i, 6)
                << c.width << "x" << c.height << ", delay " << c.delay << ", frame " << i;
    }
}

// Without a delay a call without a source holds nothing back: it delivers the
// last result again and leaves the run as it was.
TEST(MotionDenoiserCPU, ACallWithoutASourceAtDelayZeroDeliversTheLastFrameAgain)
{
    const std::vector<Frame> clip = noisyScene(96, 64, 4);
    MotionDenoiserCPU once, again;
    for (MotionDenoiserCPU* d : {&once, &again}) {
        d->init(96, 64, {});
        d->adjust(7.0f, 0.0f);
    }
    const std::vector<Frame> first(clip.begin(), clip.begin() + 3);
    const auto onceOut = runClip(once, clip);
    const auto againOut = runClip(again, first);
    Frame destination(96, 64);
    again.setFrames(nullptr, 0, destination.pixels(), destination.pitch());
    again.process(false);
    EXPECT_TRUE(destination.guardIntact());
    EXPECT_EQ(testdata::packed(destination), againOut[2]);
    const auto last = runClip(again, std::vector<Frame>(clip.begin() + 3, clip.end()));
    EXPECT_EQ(last[0], onceOut[3]);
}

// A cut stops the later frames there: the frames before it come out as if
// the clip ended at the cut, byte for byte, and the first after it as a
// fresh run's.
TEST(MotionDenoiserCPU, ACutStopsTheLaterFrames)
{
    const std::vector<Frame> clip = noisyScene(160, 96, 8);
    const std::vector<Frame> beforeCut(clip.begin(), clip.begin() + 4);
    const std::vector<Frame> afterCut(clip.begin() + 4, clip.end());
    for (int delay = 1; delay <= MotionLookahead::kMostDelay; ++delay) {
        MotionDenoiserCPU whole, before, after;
        for (MotionDenoiserCPU* d : {&whole, &before, &after}) {
            d->init(160, 96, {.outputDelay = delay});
            d->adjust(7.0f, 0.0f);
        }
        const auto wholeOut = runDelayed(whole, clip, delay, 4);
        const auto beforeOut = runDelayed(before, beforeCut, delay);
        const auto afterOut = runDelayed(after, afterCut, delay);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(wholeOut[i], beforeOut[i]) << "delay " << delay << ", frame " << i;
        EXPECT_EQ(wholeOut[4], afterOut[0]) << "delay " << delay;
    }
}

TEST(MotionDenoiserCPU, EveryRunGivesTheBytesOfAFreshDenoiser)
{
    struct Case {
        int firstWidth, firstHeight, width, height;
        bool releaseBetween;
    };
    for (const Case& c : {Case{64, 48, 33, 17, false}, Case{7, 5, 130, 90, true},
                          Case{1, 1, 67, 85, false}, Case{96, 64, 2, 3, true}}) {
        MotionDenoiserCPU reused, fresh;
        reused.init(c.firstWidth, c.firstHeight, {});
        reused.adjust(6.0f, 0.0f);
        runClip(reused, noisyScene(c.firstWidth, c.firstHeight, 3));
        if (c.releaseBetween)
            reused.release();
        reused.init(c.width, c.height, {});
        fresh.init(c.width, c.height, {});
        for (MotionDenoiserCPU* d : {&reused, &fresh})
            d->adjust(6.0f, 0.0f);
        const std::vector<Frame> clip = noisyScene(c.width, c.height, 5);
        EXPECT_EQ(runClip(reused, clip), runClip(fresh, clip))
            << c.firstWidth << "x" << c.firstHeight << " then " << c.width << "x" << c.height;
    }
}

// A cut told to the denoiser gives the frame a fresh run gives it; one that
// is not told is caught block by block, leaving at most a few blocks that
// matched by chance.
TEST(MotionDenoiserCPU, CutsLeaveNoGhost)
{
    const std::vector<Frame> clip = noisyScene(160, 96, 7);
    const std::vector<Frame> afterCut(clip.begin() + 4, clip.end());
    MotionDenoiserCPU told, untold, fresh;
    for (MotionDenoiserCPU* d : {&told, &untold, &fresh}) {
        d->init(160, 96, {});
        d->adjust(7.0f, 0.0f);
    }
    const auto toldOut = runClip(told, clip, 4);
    std::vector<Frame> untoldFrames, freshFrames;
    runClip(untold, clip, -1, &untoldFrames);
    runClip(fresh, afterCut, -1, &freshFrames);
    EXPECT_EQ(toldOut[4], testdata::packed(freshFrames[0]));
    int far = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                far +=
                    std::abs(untoldFrames[4].pixel(x, y)[c] - freshFrames[0].pixel(x, y)[c]) > 12;
    EXPECT_LT(far, 160 * 96 * 3 / 100);
}

// Content that moves a few pixels a frame averages along its motion: after a
// few frames the output is much closer to the clean picture than the first
// (spatial only), and closer than the per-plane denoiser that averages only
// what stands still.
TEST(MotionDenoiserCPU, MovingContentIsAveragedAlongItsMotion)
{
    const int width = 160, height = 112, frames = 8;
    std::vector<Frame> clean, noisy;
    for (int i = 0; i < frames; ++i) {
        clean.emplace_back(width, height);
        renderPan(clean.back(), i, 3, -2);
        noisy.push_back(clean.back());
        testdata::addNoise(noisy.back(), 8.0, 50 + static_cast<uint64_t>(i));
    }
    MotionDenoiserCPU motion;
    NoiseModelDenoiserCPU still;
    motion.init(width, height, {});
    still.init(width, height, {});
    motion.adjust(8.0f, 0.0f);
    still.adjust(8.0f, 0.0f);
    std::vector<Frame> motionOut, stillOut;
    runClip(motion, noisy, -1, &motionOut);
    runClip(still, noisy, -1, &stillOut);
    const double first = testdata::psnr(clean[0], motionOut[0]);
    const double last = testdata::psnr(clean[frames - 1], motionOut[frames - 1]);
    const double withoutMotion = testdata::psnr(clean[frames - 1], stillOut[frames - 1]);
    EXPECT_GT(last, first + 1.0);
    EXPECT_GT(last, withoutMotion + 1.0);
    // The vectors of the interior blocks are the pan's.
    const MotionEstimator& e = motion.motion();
    int found = 0, interior = 0;
    for (int by = 1; by + 1 < e.blocksHigh(); ++by)
        for (int bx = 1; bx + 1 < e.blocksWide(); ++bx) {
            const MotionVector v = e.vectors()[by * e.blocksWide() + bx];
            found += v.x == 12 && v.y == -8;
            ++interior;
        }
    EXPECT_GE(20 * found, 17 * interior);
}

// Sizes whose strides or rows do not fit fail like an allocation, and the
// denoiser then holds nothing: it touches no frame until the next init.
TEST(MotionDenoiserCPU, SizesThatCannotBeRepresentedThrowBadAlloc)
{
    for (auto [w, h] : {std::pair{INT_MAX, 1}, {INT_MAX / 4, 2}, {1, INT_MAX}}) {
        MotionDenoiserCPU denoiser;
        denoiser.init(8, 8, {});
        EXPECT_THROW(denoiser.init(w, h, {}), std::bad_alloc) << w << "x" << h;
        Frame source(8, 8), destination(8, 8);
        denoiser.setFrames(source.pixels(), source.pitch(), destination.pixels(),
                           destination.pitch());
        denoiser.process(false);
        EXPECT_TRUE(destination.guardIntact());
    }
}

} // namespace
