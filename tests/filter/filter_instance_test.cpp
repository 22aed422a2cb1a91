#include "filter/filter_instance.h"

#include "algorithms/bilateral/bilateral_algorithm.h"
#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/bilateral/bilateral_glsl.h"
#include "algorithms/vyr/vyr_algorithm.h"
#include "algorithms/vyr/vyr_denoiser.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "analysis/block_histograms.h"
#include "analysis/extract_luma.h"
#include "analysis/mad.h"
#include "core/script.h"
#include "core/worker_pool.h"
#include "gl/context.h"
#include "platform/floating_point_scope.h"
#include "platform/gl_api.h"
#include "platform/resources.h"
#include "platform/threads.h"
#include "support/clip_run.h"
#include "support/gpu_required.h"
#include "support/real_noise.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <dirent.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The denoisers of the rows, by their classes.
VyrDenoiserCPU* cpuVyr(const FilterInstance& instance)
{
    return static_cast<VyrDenoiserCPU*>(instance.cpuDenoiser(kVyrAlgorithm));
}
BilateralCPU* cpuBilateral(const FilterInstance& instance)
{
    return static_cast<BilateralCPU*>(instance.cpuDenoiser(kBilateralAlgorithm));
}
VyrDenoiserGLSL* gpuVyr(const FilterInstance& instance)
{
    return static_cast<VyrDenoiserGLSL*>(instance.gpuDenoiser(kVyrAlgorithm));
}
BilateralGLSL* gpuBilateral(const FilterInstance& instance)
{
    return static_cast<BilateralGLSL*>(instance.gpuDenoiser(kBilateralAlgorithm));
}

namespace {

using testdata::Frame;

using testdata::ClipRun;
using testdata::pairOf;

TEST(FilterInstance, ConstructionSetsTheDefaults)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    EXPECT_EQ(instance.algorithm, 0);
    EXPECT_TRUE(instance.automatic);
    EXPECT_FALSE(instance.carefulSceneChanges);
    EXPECT_EQ(instance.estimationPeriod, 30);
    EXPECT_EQ(instance.autoStrength, 50);
    EXPECT_EQ(instance.spatialStrength, 20);
    EXPECT_EQ(instance.temporalStrength, 50);
    EXPECT_EQ(instance.bilateralSpatial, 20);
    EXPECT_EQ(instance.bilateralPhotometric, 70);
    EXPECT_TRUE(instance.spatialEnabled);
    EXPECT_TRUE(instance.temporalEnabled);
    EXPECT_EQ(instance.useGPU, instance.gpuAvailable());
    ASSERT_TRUE(cpuVyr(instance));
    ASSERT_TRUE(cpuBilateral(instance));
    EXPECT_EQ(cpuBilateral(instance)->level, 3);
    EXPECT_EQ(instance.active, nullptr);
}

TEST(FilterInstance, StartCopiesTheManualSettingsIntoTheDenoiser)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    instance.automatic = false;
    instance.temporalEnabled = false;
    ClipRun run(instance, 64, 48);
    const VyrDenoiser& vyr = *cpuVyr(instance);
    EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuVyr(instance)));
    EXPECT_EQ(vyr.spatialStrength, 20.0f);
    EXPECT_EQ(vyr.temporalThreshold, 50);
    EXPECT_FALSE(vyr.temporalEnabled);
    EXPECT_TRUE(vyr.spatialEnabled);
    EXPECT_EQ(instance.frameCounter, 0);
    run.frame(0);
    run.frame(1);
    EXPECT_EQ(instance.frameCounter, 2);
}

TEST(FilterInstance, SettingsReachTheDenoiserAtTheNextStart)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    instance.automatic = false;
    {
        ClipRun run(instance, 40, 40);
        run.frame(0);
        instance.spatialStrength = 77;
        EXPECT_EQ(cpuVyr(instance)->spatialStrength, 20.0f);
    }
    ClipRun second(instance, 96, 36);
    EXPECT_EQ(cpuVyr(instance)->spatialStrength, 77.0f);
    EXPECT_EQ(instance.frameCounter, 0);
    second.frame(0);
}

TEST(FilterInstance, BilateralBranchSetsLevelAndStrengths)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    instance.automatic = false;
    instance.algorithm = 2;
    {
        ClipRun run(instance, 33, 17);
        EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuBilateral(instance)));
        EXPECT_EQ(cpuBilateral(instance)->level, 2);
        EXPECT_EQ(cpuBilateral(instance)->spatial, 20);
        EXPECT_EQ(cpuBilateral(instance)->photometric, 70);
        run.frame(0);
    }
    // An algorithm outside 0..3 takes the bilateral branch and keeps the level.
    instance.algorithm = 7;
    ClipRun run(instance, 33, 17);
    EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuBilateral(instance)));
    EXPECT_EQ(cpuBilateral(instance)->level, 2);
    run.frame(0);
}

// Reference: the strengths that adjust derives from this frame's measured noise.
VyrDenoiser::Parameters expectedAdjustment(const Frame& frame, int32_t autoStrength)
{
    // The plane is packed without gaps: its row length passed to extractLuma is the width itself,
    // whatever the pitch of the frame.
    std::vector<uint8_t> luma(static_cast<size_t>(frame.width()) * frame.height());
    extractLuma(frame.pixels(), luma.data(), frame.width(), frame.height(), frame.pitch(),
                frame.width());
    NE::MAD mad;
    mad.init(frame.width(), frame.height());
    mad.estimate(luma.data(), 0, 0);
    // Only the first result feeds the adjustment; the other two are fetched because getResults
    // fills three.
    float noise, unused1, unused2;
    mad.getResults(&noise, &unused1, &unused2);
    // The adjustment goes into a denoiser made for this purpose, so the one under test keeps what
    // its own run gave it.
    VyrDenoiserCPU probe;
    // Maps the strength setting to a bias around zero: 0 gives -1, 50 gives 0 and 100 gives 1.
    probe.adjust(noise, static_cast<float>((autoStrength - 50) / 50.0));
    VyrDenoiser::Parameters result;
    result.temporalThreshold = probe.temporalThreshold;
    // Carries the strength in whole thousandths, so 2.5 becomes 2500. The caller must scale the
    // denoiser's value by the same 1000 before comparing.
    result.spatialStrength = static_cast<int32_t>(probe.spatialStrength * 1000);
    return result;
}

TEST(FilterInstance, AutomaticModeMeasuresEveryPeriodWithTheBias)
{
    VYR_REQUIRE_GL_CONTEXT();
    constexpr int32_t kSentinel = -424242;
    for (int32_t strength : {0, 50, 100}) {
        FilterInstance instance(nullptr);
        instance.estimationPeriod = 3;
        instance.autoStrength = strength;
        ClipRun run(instance, 64, 64);
        VyrDenoiser& vyr = *cpuVyr(instance);
        for (int i = 0; i < 8; ++i) {
            vyr.temporalThreshold = kSentinel;
            Frame content(64, 64);
            testdata::renderScene(content, i);
            testdata::addNoise(content, 4.0 + i, 77 + i);
            run.frame(content);
            if (i % 3 == 0) {
                const VyrDenoiser::Parameters expected = expectedAdjustment(content, strength);
                EXPECT_EQ(vyr.temporalThreshold, expected.temporalThreshold) << i;
                EXPECT_EQ(static_cast<int32_t>(vyr.spatialStrength * 1000),
                          expected.spatialStrength);
            } else {
                EXPECT_EQ(vyr.temporalThreshold, kSentinel) << "adjusted on frame " << i;
            }
        }
    }
}

TEST(FilterInstance, ManualModeMeasuresOnlyAtDetectedCuts)
{
    VYR_REQUIRE_GL_CONTEXT();
    constexpr int32_t kSentinel = -424242;
    Frame black(64, 64), white(64, 64);
    black.fill(0, 0, 0);
    white.fill(255, 255, 255);

    FilterInstance instance(nullptr);
    instance.automatic = false;
    instance.carefulSceneChanges = true;
    ClipRun run(instance, 64, 64);
    VyrDenoiser& vyr = *cpuVyr(instance);
    EXPECT_EQ(vyr.temporalThreshold, 50);
    const Frame* clip[] = {&black, &black, &black, &white, &white};
    for (int i = 0; i < 5; ++i) {
        vyr.temporalThreshold = kSentinel;
        run.frame(*clip[i]);
        if (i == 3)
            EXPECT_NE(vyr.temporalThreshold, kSentinel) << "no measurement at the cut";
        else
            EXPECT_EQ(vyr.temporalThreshold, kSentinel) << "measured on frame " << i;
    }
}

// Uses the detector's own flag as the witness, since the filtered frames would not show whether it
// had been asked. The instance keeps its defaults, automatic mode with careful processing off.
TEST(FilterInstance, CarefulOffNeverAsksTheShotDetector)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    ClipRun run(instance, 64, 64);
    for (int i = 0; i < 3; ++i)
        run.frame(i);
    // The first detection after init clears firstFrame; it never came.
    EXPECT_TRUE(instance.shotDetector->firstFrame);
}

TEST(FilterInstance, ManualModeWithoutCarefulNeverMeasures)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    instance.automatic = false;
    ClipRun run(instance, 64, 64);
    for (int i = 0; i < 4; ++i) {
        run.frame(i, 2);
        EXPECT_EQ(cpuVyr(instance)->temporalThreshold, 50);
        EXPECT_EQ(cpuVyr(instance)->spatialStrength, 20.0f);
    }
}

TEST(FilterInstance, CyclesRunsOfChangingSizesForEveryAlgorithm)
{
    VYR_REQUIRE_GL_CONTEXT();
    const int sizes[][2] = {{64, 48}, {1, 1}, {7, 5}, {33, 2}, {3, 90}, {128, 72}, {32, 32}};
    FilterInstance instance(nullptr);
    for (int cycle = 0; cycle < 4; ++cycle)
        for (int algorithm = 0; algorithm <= 4; ++algorithm)
            for (const auto& size : sizes) {
                instance.algorithm = algorithm;
                instance.automatic = (cycle & 1) == 0;
                instance.carefulSceneChanges = cycle >= 2;
                instance.estimationPeriod = 1 + cycle;
                ClipRun run(instance, size[0], size[1]);
                run.frame(0);
                run.frame(1, 1);
                run.frame(2, 1);
                EXPECT_TRUE(run.destination().guardIntact());
            }
    instance.deinit();
    EXPECT_FALSE(cpuVyr(instance));
    instance.deinit(); // a second deinit finds nothing to free
}

// Every row of the table runs on its own CPU denoiser, reached as saved
// settings reach it: a row's choice, or the mode it is routed from.
TEST(FilterInstance, EveryRowOfTheTableRunsItsOwnCpuDenoiser)
{
    FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
    for (const Algorithm* row : algorithmTable()) {
        ASSERT_TRUE(instance.cpuDenoiser(*row)) << row->id;
        const bool routed = row->route.algorithm >= 0;
        instance.algorithm = routed ? row->route.algorithm : row->choices.front().value;
        instance.automatic = routed;
        instance.noiseModel = routed ? row->route.noiseModel : kNoiseModelLuma;
        ClipRun run(instance, 33, 17);
        EXPECT_EQ(instance.activeAlgorithm(), row) << row->id;
        EXPECT_EQ(instance.active, instance.cpuDenoiser(*row)) << row->id;
        EXPECT_EQ(instance.outputDelay(), row->outputDelay) << row->id;
        run.frame(0);
        run.frame(1);
        EXPECT_TRUE(run.destination().guardIntact()) << row->id;
    }
    EXPECT_EQ(instance.activeAlgorithm(), nullptr);
}

// The results owed after the last frame: the bilateral filter takes that
// frame once more (runFrame's bytes), the motion denoiser delivers the frames
// it holds, each the one it follows, in order.
TEST(FilterInstance, EndFramesDeliverWhatTheDelayHeldBack)
{
    using testdata::Frame;
    // The bilateral filter, and the motion mode without a delay (which owes
    // nothing, so the frame is run once more).
    for (const int32_t noiseModel : {kNoiseModelLuma, kNoiseModelMotion}) {
        FilterInstance once(nullptr, FilterInstance::CpuOnly{}), twice(nullptr, FilterInstance::CpuOnly{});
        for (FilterInstance* f : {&once, &twice}) {
            f->algorithm = noiseModel == kNoiseModelLuma ? 3 : 0;
            f->noiseModel = noiseModel;
        }
        ClipRun a(once, 40, 24), b(twice, 40, 24);
        for (int i = 0; i < 3; ++i) {
            a.frame(i);
            b.frame(i);
        }
        a.run();
        twice.runEndFrame(pairOf(b.source(), b.destination()));
        EXPECT_EQ(testdata::packed(a.destination()), testdata::packed(b.destination()))
            << noiseModel;
    }
    // Frames too small to denoise come out in order too, their planes
    // measured by the noise model as any frame's.
    for (auto [w, h] : {std::pair{1, 5}, {6, 1}}) {
        FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
        instance.noiseModel = kNoiseModelMotion;
        instance.motionDelay = 2;
        ClipRun run(instance, w, h);
        std::vector<std::vector<uint8_t>> in, out;
        for (int i = 0; i < 3; ++i) {
            run.frame(i);
            in.push_back(testdata::packed(run.source()));
            if (i >= 2)
                out.push_back(testdata::packed(run.destination()));
        }
        for (int i = 0; i < 2; ++i) {
            instance.runEndFrame(pairOf(run.source(), run.destination()));
            out.push_back(testdata::packed(run.destination()));
        }
        EXPECT_EQ(out, in) << w << "x" << h;
    }
    for (int32_t delay : {1, 3}) {
        FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
        instance.noiseModel = kNoiseModelMotion;
        instance.motionDelay = delay;
        ClipRun run(instance, 64, 48);
        ASSERT_EQ(instance.outputDelay(), delay);
        const int frames = 5;
        std::vector<Frame> clean, out;
        for (int i = 0; i < frames; ++i) {
            clean.emplace_back(64, 48);
            testdata::renderScene(clean.back(), i, 0);
            run.frame(i);
            if (i >= delay)
                out.push_back(run.destination());
        }
        for (int i = 0; i < delay; ++i) {
            instance.runEndFrame(pairOf(run.source(), run.destination()));
            out.push_back(run.destination());
        }
        ASSERT_EQ(out.size(), clean.size());
        for (int i = 0; i < frames; ++i) {
            for (int j : {i - 1, i + 1}) {
                if (j >= 0 && j < frames) {
                    EXPECT_GT(testdata::psnr(clean[i], out[i]), testdata::psnr(clean[j], out[i]))
                        << "delay " << delay << ", frame " << i << " against " << j;
                }
            }
        }
    }
}

// The CPU denoisers' threads exist from start to end only, as many as asked
// (the shared pool's, a thread for every logical processor, by default), and
// the frames do not depend on them.
TEST(FilterInstance, ThreadsLiveFromStartToEndAndKeepTheBytes)
{
    VYR_REQUIRE_GL_CONTEXT();
    for (int algorithm : {0, 3}) {
        std::vector<std::vector<uint8_t>> first;
        for (int32_t threads : {1, 0, 5}) {
            FilterInstance instance(nullptr);
            instance.algorithm = algorithm;
            instance.carefulSceneChanges = true;
            instance.estimationPeriod = 2;
            instance.threads = threads;
            EXPECT_FALSE(instance.pool);
            std::vector<std::vector<uint8_t>> out;
            {
                ClipRun run(instance, 90, 75);
                ASSERT_TRUE(instance.pool);
                EXPECT_EQ(instance.pool->threads(),
                          threads > 0 ? threads : platform::logicalProcessorCount());
                for (int i = 0; i < 6; ++i) {
                    run.frame(i, 4);
                    out.push_back(testdata::packed(run.destination()));
                }
            }
            EXPECT_FALSE(instance.pool) << algorithm << ", " << threads << " threads";
            if (first.empty())
                first = out;
            else
                EXPECT_EQ(out, first) << "algorithm " << algorithm << ", " << threads << " threads";
        }
    }
}

#ifdef __linux__
int32_t threadsOfThisProcess()
{
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The count once the threads that were joined have left the list: a joined
// thread's entry goes a moment after its join returns. Waits at most 2 s for
// the count to reach `most`.
int32_t threadsOnceAtMost(int32_t most)
{
    int32_t count = threadsOfThisProcess();
    for (int i = 0; i < 400 && count > most; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = threadsOfThisProcess();
    }
    return count;
}

// Instances that run at once share the process's pool: more of them add no
// threads, and once the last run has ended none of the pool's is left.
TEST(FilterInstance, InstancesShareOnePoolAndItsThreadsGoWithTheLastRun)
{
    {
        // A run first, so that the threads a runtime starts on the first
        // thread made (a sanitizer's) are there before the count.
        FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
        ClipRun run(instance, 48, 40);
        run.frame(0);
    }
    // Once the first run's pool threads have left the list.
    int32_t before = threadsOfThisProcess();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int32_t now = threadsOfThisProcess();
        if (now == before)
            break;
        before = now;
    }
    ASSERT_GT(before, 0);
    std::vector<std::unique_ptr<FilterInstance>> instances;
    std::vector<std::unique_ptr<ClipRun>> runs;
    for (int i = 0; i < 12; ++i) {
        instances.push_back(
            std::make_unique<FilterInstance>(platform::thisModule(), FilterInstance::CpuOnly{}));
        instances.back()->algorithm = i % 5;
        runs.push_back(std::make_unique<ClipRun>(*instances.back(), 48, 40));
        runs.back()->frame(i);
        EXPECT_EQ(instances.back()->pool, instances.front()->pool);
        EXPECT_LE(threadsOfThisProcess(), before + platform::logicalProcessorCount() - 1);
    }
    EXPECT_EQ(instances.front()->pool->threads(), platform::logicalProcessorCount());
    runs.clear();
    EXPECT_EQ(threadsOnceAtMost(before), before);
}
#endif

// Instances on several host threads run frames at the same time on the shared
// pool, each giving the frames of a run alone.
TEST(FilterInstance, InstancesOnSeveralThreadsAtOnceGiveTheFramesOfLoneRuns)
{
    struct Setting {
        int32_t algorithm, noiseModel;
        bool careful;
    };
    const Setting settings[] = {{0, kNoiseModelLuma, true},
                                {3, kNoiseModelLuma, false},
                                {0, kNoiseModelFull, false},
                                {1, kNoiseModelLuma, true}};
    constexpr int kSettings = 4, kFrames = 5;
    struct Host {
        Setting setting;
        int32_t threads;
        std::atomic<int32_t>* ready;
        std::vector<std::vector<uint8_t>> frames;
        platform::Thread thread;
    };
    auto hostMain = [](void* argument) {
        Host& host = *static_cast<Host*>(argument);
        // As the module's callbacks do on every host thread: a thread of the
        // system's own may start in another (x87 precision under Windows).
        platform::FloatingPointScope floatingPoint;
        FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
        instance.algorithm = host.setting.algorithm;
        instance.noiseModel = host.setting.noiseModel;
        instance.carefulSceneChanges = host.setting.careful;
        instance.estimationPeriod = 2;
        instance.threads = host.threads;
        ClipRun run(instance, 90, 75);
        // Every host starts its frames together.
        if (host.ready) {
            host.ready->fetch_add(1);
            while (host.ready->load() < kSettings) {
            }
        }
        host.frames.clear();
        for (int i = 0; i < kFrames; ++i) {
            run.frame(i, 3);
            host.frames.push_back(testdata::packed(run.destination()));
        }
    };
    Host alone[kSettings];
    for (int i = 0; i < kSettings; ++i) {
        alone[i].setting = settings[i];
        alone[i].threads = 1;
        alone[i].ready = nullptr;
        hostMain(&alone[i]);
    }
    for (int round = 0; round < 3; ++round) {
        std::atomic<int32_t> ready{0};
        Host hosts[kSettings];
        for (int i = 0; i < kSettings; ++i) {
            hosts[i].setting = settings[i];
            hosts[i].threads = 0;
            hosts[i].ready = &ready;
            ASSERT_TRUE(hosts[i].thread.start(hostMain, &hosts[i]));
        }
        for (Host& host : hosts)
            host.thread.join();
        for (int i = 0; i < kSettings; ++i)
            EXPECT_EQ(hosts[i].frames, alone[i].frames) << "setting " << i << ", round " << round;
    }
}

// Puts the same value into the strengths and the period and runs both algorithms in both modes.
// Values just past the usual range, such as 101, stand beside the limits of int32_t.
TEST(FilterInstance, ExtremeScriptValuesRunWithoutUndefinedBehaviour)
{
    VYR_REQUIRE_GL_CONTEXT();
    const int32_t values[] = {INT_MIN, -1, 0, 1, 101, 100001, INT_MAX};
    for (int32_t v : values) {
        FilterInstance instance(nullptr);
        instance.automatic = true;
        instance.autoStrength = v;
        // A period of 0 is replaced by 1 here; the negative values do go through.
        instance.estimationPeriod = v == 0 ? 1 : v;
        instance.temporalStrength = v;
        instance.spatialStrength = v;
        instance.bilateralSpatial = v;
        instance.bilateralPhotometric = v;
        for (int algorithm : {0, 3}) {
            instance.algorithm = algorithm;
            for (bool automatic : {true, false}) {
                instance.automatic = automatic;
                // Two runs alike give the same bytes: nothing undefined is read.
                std::vector<uint8_t> outputs[2];
                // Both runs use the same instance, so equal bytes also show that the second start
                // cleared what the first run had gathered.
                for (auto& output : outputs) {
                    ClipRun run(instance, 40, 36);
                    run.frame(0);
                    run.frame(1);
                    EXPECT_TRUE(run.destination().guardIntact());
                    output = testdata::packed(run.destination());
                }
                EXPECT_EQ(outputs[0], outputs[1])
                    << "value " << v << " algorithm " << algorithm << " automatic " << automatic;
            }
        }
    }
}

// Frames a host must not hand over are refused before anything reads or
// writes them: in start (nothing of the run is left) and in runFrame (the run
// goes on), with a message that names what is wrong.
struct RefusedFrames {
    // Becomes the last part of the test's name, so it may hold letters and digits only, and no two
    // rows may share it.
    const char* name;
    // True hands the spoilt pair to start; false starts a run with the good pair and hands the
    // spoilt one to runFrame.
    bool atStart;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*spoil)(FramePair&);
    // Compared with the whole text of the exception, sizes included.
    const char* message;
};

// Adds just the table row as the parameter. Its name must match the one given to
// INSTANTIATE_TEST_SUITE_P below.
class FilterInstanceRefuses : public ::testing::TestWithParam<RefusedFrames> {};

TEST_P(FilterInstanceRefuses, FramesItCannotTake)
{
    VYR_REQUIRE_GL_CONTEXT();
    const RefusedFrames& c = GetParam();
    FilterInstance instance(nullptr);
    instance.useGPU = false;
    Frame source(33, 17), destination(33, 17);
    testdata::renderScene(source, 0, 0);
    const FramePair frames = pairOf(source, destination);
    // A pair describes the frames by pointer, size and pitch. Spoiling a copy of it leaves the two
    // frames and the good pair as they were, and both are used again further down.
    FramePair spoilt = frames;
    c.spoil(spoilt);
    // Taken before any run, so it shows whether a refused frame wrote into the destination.
    const Frame untouched = destination;
    if (c.atStart) {
        try {
            instance.start(spoilt);
            ADD_FAILURE() << "start took the frames";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(instance.active, nullptr);
        // The pair given here is the good one, so the refusal comes from the lack of a run and not
        // from the frames.
        EXPECT_THROW(instance.runFrame(frames), std::logic_error);
    } else {
        instance.start(frames);
        try {
            instance.runFrame(spoilt);
            ADD_FAILURE() << "runFrame took the frames";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(destination.samePixels(untouched));
        // The same run takes the good pair without a new start, so the refusal has not ended it.
        instance.runFrame(frames);
        instance.end();
    }
    EXPECT_TRUE(destination.guardIntact());
    EXPECT_TRUE(source.guardIntact());
}

// Each row spoils a good 33x17 pair. EmptySource also makes the sizes differ, and its message
// shows that emptiness is looked at first. ShortPitch has bottom-up rows, so the message gives the
// distance without its sign: 33 pixels of four bytes need 132 bytes, and 128 are too few.
// TallerInTheRun and SmallerInTheRun change both frames alike, so the pair agrees with itself and
// fails against the size of the run.
INSTANTIATE_TEST_SUITE_P(
    FilterInstance, FilterInstanceRefuses,
    ::testing::Values(
        RefusedFrames{"NoSourcePixels", true, [](FramePair& f) { f.source.pixels = nullptr; },
                      "the source frame has no pixels"},
        RefusedFrames{"NoDestinationPixels", true,
                      [](FramePair& f) { f.destination.pixels = nullptr; },
                      "the destination frame has no pixels"},
        RefusedFrames{"EmptySource", true, [](FramePair& f) { f.source.height = 0; },
                      "the source frame is 33x0 pixels"},
        RefusedFrames{"SourceTaller", true, [](FramePair& f) { f.source.height += 1; },
                      "the source frame (33x18) and the destination frame (33x17) differ in size"},
        RefusedFrames{"ShortPitch", true, [](FramePair& f) { f.destination.pitch = -128; },
                      "the destination frame's rows are 128 bytes apart, less than a row of 33 "
                      "pixels"},
        RefusedFrames{"TallerInTheRun", false,
                      [](FramePair& f) { f.source.height = f.destination.height = 19; },
                      "a frame of 33x19 pixels in a run started for 33x17"},
        RefusedFrames{"SmallerInTheRun", false,
                      [](FramePair& f) { f.source.width = f.destination.width = 32; },
                      "a frame of 32x17 pixels in a run started for 33x17"},
        RefusedFrames{"NoPixelsInTheRun", false,
                      [](FramePair& f) { f.destination.pixels = nullptr; },
                      "the destination frame has no pixels"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries runFrame on both sides of a run, before the first start and after end, with the same good
// pair each time.
TEST(FilterInstance, RunFrameWithoutARunIsRefused)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(nullptr);
    instance.useGPU = false;
    Frame source(9, 7), destination(9, 7);
    const FramePair frames = pairOf(source, destination);
    EXPECT_THROW(instance.runFrame(frames), std::logic_error);
    instance.start(frames);
    instance.runFrame(frames);
    // A second start ends the first run instead of leaving its objects behind.
    instance.start(frames);
    instance.runFrame(frames);
    instance.end();
    // One end is enough after two starts, because runs do not nest.
    EXPECT_THROW(instance.runFrame(frames), std::logic_error);
    EXPECT_TRUE(destination.guardIntact());
}

// Instances are destroyed here without deinit, so the destructor has to give the context reference
// back. Odd passes also make a run, with widths from 17 to 35; even ones are just built and
// destroyed.
TEST(FilterInstance, ManyInstancesComeAndGo)
{
    VYR_REQUIRE_GL_CONTEXT();
    // Others in the process may hold references too, so the counts below are relative to this one.
    const int before = GL::Context::referenceCount();
    for (int i = 0; i < 20; ++i) {
        FilterInstance instance(nullptr);
        EXPECT_EQ(GL::Context::referenceCount(), before + 1);
        if (i % 2) {
            ClipRun run(instance, 16 + i, 16);
            run.frame(0);
        }
    }
    EXPECT_EQ(GL::Context::referenceCount(), before);
}

} // namespace

namespace {

// True if the file can be opened for reading. Nothing is read, so an empty file counts as
// existing.
bool fileExists(const char* path)
{
    std::ifstream file(path);
    return file.good();
}

// Returns the whole file, or an empty string if it cannot be opened, because the iterator then
// starts at its end.
std::string fileText(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Instances built from this module's resources get their GPU denoisers where
// the system's OpenGL can run them (llvmpipe on the test machines).
TEST(FilterInstanceGpu, BuildsBothGpuDenoisersAndGivesEveryReferenceBack)
{
    VYR_REQUIRE_GL_CONTEXT();
    const int before = GL::Context::referenceCount();
    std::string logPath;
    {
        FilterInstance instance(platform::thisModule());
        if (!gpuVyr(instance) || !gpuBilateral(instance))
            FAIL() << "the GPU denoisers did not build although a GL context exists";
        EXPECT_EQ(GL::Context::referenceCount(), before + 3);
        EXPECT_TRUE(instance.useGPU);
        EXPECT_TRUE(instance.gpuAvailable());
        logPath = instance.logPath;
        ASSERT_TRUE(fileExists(logPath.c_str()));
        const std::string log = fileText(logPath.c_str());
        EXPECT_NE(log.find("OpenGL Vendor: "), std::string::npos) << log;
        EXPECT_NE(log.find("OpenGL Renderer: "), std::string::npos) << log;
        EXPECT_NE(log.find("OpenGL Version: "), std::string::npos) << log;

        ClipRun run(instance, 64, 48);
        EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(gpuVyr(instance)));
        EXPECT_FALSE(instance.pool); // no CPU threads for the GPU path
        run.frame(0);
        run.frame(1);
        instance.end();
        instance.deinit();
        EXPECT_EQ(GL::Context::referenceCount(), before);
        EXPECT_FALSE(fileExists(logPath.c_str()));
    }
    EXPECT_EQ(GL::Context::referenceCount(), before);
}

// Made without GPU denoisers, an instance holds no GL context and writes no
// log until it is asked for them; adding them twice adds them once.
TEST(FilterInstanceGpu, CpuOnlyInstanceTakesNoContextUntilTheGpuIsAdded)
{
    const int before = GL::Context::referenceCount();
    FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
    EXPECT_EQ(GL::Context::referenceCount(), before);
    EXPECT_STREQ(instance.logPath, "");
    EXPECT_FALSE(instance.useGPU);
    EXPECT_FALSE(instance.gpuAvailable());
    {
        ClipRun run(instance, 40, 30);
        EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuVyr(instance)));
        run.frame(0);
    }
    EXPECT_EQ(GL::Context::referenceCount(), before);

    VYR_REQUIRE_GL_CONTEXT();
    instance.addGpuDenoisers();
    if (!gpuVyr(instance) || !gpuBilateral(instance))
        FAIL() << "the GPU denoisers did not build although a GL context exists";
    EXPECT_EQ(GL::Context::referenceCount(), before + 3);
    EXPECT_TRUE(fileExists(instance.logPath));
    EXPECT_FALSE(instance.useGPU);
    EXPECT_TRUE(instance.gpuAvailable());
    instance.addGpuDenoisers();
    EXPECT_EQ(GL::Context::referenceCount(), before + 3);
    instance.useGPU = true;
    {
        ClipRun run(instance, 40, 30);
        EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(gpuVyr(instance)));
        run.frame(0);
    }
    instance.deinit();
    EXPECT_EQ(GL::Context::referenceCount(), before);
}

TEST(FilterInstanceGpu, GpuRequestsFallBackToTheCpuObject)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(platform::thisModule());
    if (!gpuBilateral(instance))
        FAIL() << "the GPU bilateral filter did not build although a GL context exists";
    instance.useGPU = true;
    instance.algorithm = 3;
    gpuBilateral(instance)->maxLevel = 2; // as if the largest region had not built
    instance.gpuOffer.setLevel(kBilateralAlgorithm, 2);
    EXPECT_FALSE(instance.gpuAvailable());
    {
        ClipRun run(instance, 40, 30);
        EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(gpuBilateral(instance)));
        EXPECT_EQ(gpuBilateral(instance)->level, 2);
        run.frame(0);
    }
    instance.algorithm = 0;
    instance.dropGpuDenoiser(kVyrAlgorithm); // as if it could not be built
    ClipRun run(instance, 40, 30);
    EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuVyr(instance)));
    run.frame(0);
}

// runsOnGpu answers what start takes, also where useGPU stayed set for an
// algorithm that the GPU cannot run in full.
TEST(FilterInstanceGpu, RunsOnGpuSaysWhetherStartTakesAGpuObject)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(platform::thisModule());
    if (!gpuVyr(instance) || !gpuBilateral(instance))
        FAIL() << "the GPU denoisers did not build although a GL context exists";
    for (int32_t levels : {3, 2}) {
        gpuBilateral(instance)->maxLevel = levels; // 2: as if the largest region had not built
        instance.gpuOffer.setLevel(kBilateralAlgorithm, levels);
        for (int32_t algorithm : {0, 1, 2, 3})
            for (bool useGPU : {false, true}) {
                instance.algorithm = algorithm;
                instance.useGPU = useGPU;
                ClipRun run(instance, 24, 16);
                const bool onGpu =
                    instance.active == static_cast<const IDenoiser*>(gpuVyr(instance)) ||
                    instance.active == static_cast<const IDenoiser*>(gpuBilateral(instance));
                EXPECT_EQ(instance.runsOnGpu(), onGpu)
                    << "levels " << levels << " algorithm " << algorithm << " gpu " << useGPU;
            }
    }
}

// A saved command with the GPU on, then the big region chosen where the GPU
// runs only up to the medium one: the CPU filter runs the big region, and the
// settings say so.
TEST(FilterInstanceGpu, ChoosingAnAlgorithmTheGpuCannotRunTurnsTheGpuOff)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(platform::thisModule());
    if (!gpuBilateral(instance))
        FAIL() << "the GPU bilateral filter did not build although a GL context exists";
    gpuBilateral(instance)->maxLevel = 2;
    instance.gpuOffer.setLevel(kBilateralAlgorithm, 2);
    configAuto(instance, 1, 1, 50, 0);
    EXPECT_TRUE(instance.useGPU);
    instance.setAlgorithm(3, instance.useGPU); // the big region
    EXPECT_FALSE(instance.useGPU);
    EXPECT_FALSE(instance.runsOnGpu());
    char script[64];
    writeScript(instance, script, sizeof script);
    EXPECT_STREQ(script, "ConfigAuto(3, 0, 50, 0)");
    ClipRun run(instance, 24, 16);
    EXPECT_EQ(instance.active, static_cast<const IDenoiser*>(cpuBilateral(instance)));
    EXPECT_EQ(cpuBilateral(instance)->level, 3);
}

TEST(FilterInstanceGpu, AFrameBeyondTheGpuLimitFailsStartAndTheInstanceRecovers)
{
    VYR_REQUIRE_GL_CONTEXT();
    FilterInstance instance(platform::thisModule());
    if (!gpuVyr(instance) || !gpuBilateral(instance))
        FAIL() << "the GPU denoisers did not build although a GL context exists";
    int largest = 0;
    {
        GL::ContextSection section;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        section.end();
    }
    ASSERT_GT(largest, 0);
    for (int algorithm : {0, 3}) {
        instance.algorithm = algorithm;
        instance.useGPU = true;
        Frame source(largest + 8, 2), destination(largest + 8, 2);
        EXPECT_THROW(instance.start(pairOf(source, destination)), GL::Exception);
        EXPECT_EQ(instance.active, nullptr);
        instance.end();
        ClipRun run(instance, 48, 32);
        run.frame(0);
        run.frame(1);
    }
}

TEST(FilterInstanceGpu, WithoutShaderResourcesBothGpuObjectsAreAbsent)
{
    VYR_REQUIRE_GL_CONTEXT();
    const int before = GL::Context::referenceCount();
    FilterInstance instance(nullptr);
    EXPECT_FALSE(gpuVyr(instance));
    EXPECT_FALSE(gpuBilateral(instance));
    EXPECT_FALSE(instance.useGPU);
    EXPECT_FALSE(instance.gpuAvailable());
    EXPECT_EQ(GL::Context::referenceCount(), before + 1);
    char script[64];
    writeScript(instance, script, sizeof script);
    EXPECT_STREQ(script, "ConfigAuto(0, 0, 50, 0)");
    configAuto(instance, 0, 1, 50, 0);
    EXPECT_FALSE(instance.useGPU);
}

} // namespace

namespace {

// The per-plane denoiser of the full noise model gives the same bytes at
// every instruction-set level and for every number of threads, on a clip
// with motion and a cut, at a size that leaves odd rows and columns.
TEST(FilterInstanceNoiseModel, SameBytesAtEveryLevelAndThreadCount)
{
    struct Case {
        SimdLevel level;
        int32_t threads;
    };
    // The first row, scalar code on one thread, is the reference for the other seven. A thread
    // count of 0 takes one per logical processor.
    const Case cases[] = {{SimdLevel::Scalar, 1}, {SimdLevel::SSE2, 1}, {SimdLevel::SSE41, 1},
                          {SimdLevel::AVX2, 1},   {SimdLevel::AVX2, 2}, {SimdLevel::AVX2, 3},
                          {SimdLevel::Scalar, 5}, {SimdLevel::AVX2, 0}};
    std::vector<Frame> outputs;
    for (const Case& c : cases) {
        // The limit is shared by the whole process and has to be set before the instance is built
        // and started.
        setSimdLevelLimit(c.level);
        FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
        instance.noiseModel = kNoiseModelFull;
        instance.estimationPeriod = 4;
        instance.threads = c.threads;
        ClipRun run(instance, 67, 85);
        for (int i = 0; i < 10; ++i)
            run.frame(i, 6);
        // Keeps a copy of the tenth and last frame; this is what gets compared.
        outputs.push_back(run.destination());
    }
    // Puts the highest level used here back for the tests that follow, whatever row the table ends
    // with.
    setSimdLevelLimit(SimdLevel::AVX2);
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_TRUE(outputs[i].samePixels(outputs[0])) << i;
}

// The full model (and the motion denoiser on it) writes every frame of every
// size: below a whole block of the model (16x16) it measures nothing and
// denoises as for a clean source. A flat frame comes out as it went in, and
// noisy ones give the same bytes on one thread and on several.
TEST(FilterInstanceNoiseModel, WritesFramesOfEverySize)
{
    for (int32_t model : {kNoiseModelFull, kNoiseModelMotion}) {
        const int sizes[][2] = {{1, 1},   {1, 9},   {9, 1},  {2, 2},  {3, 3},   {2, 15},  {15, 2},
                                {4, 7},   {7, 4},   {8, 8},  {9, 9},  {14, 14}, {15, 15}, {15, 16},
                                {16, 15}, {16, 16}, {17, 3}, {3, 17}, {17, 17}, {40, 5},  {5, 40}};
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            std::vector<std::vector<uint8_t>> noisy;
            for (int32_t threads : {1, 4}) {
                FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
                instance.noiseModel = model;
                instance.threads = threads;
                ClipRun run(instance, width, height);
                Frame flat(width, height);
                flat.fill(90, 140, 200);
                for (int i = 0; i < 3; ++i) {
                    run.destination().fill(0xCD, 0xCD, 0xCD, 0xCD);
                    run.frame(flat);
                    EXPECT_TRUE(run.destination().samePixels(flat))
                        << "model " << model << ", " << width << "x" << height << ", frame " << i
                        << ", " << threads << " threads";
                }
                std::vector<uint8_t> out;
                for (int i = 0; i < 4; ++i) {
                    run.destination().fill(0xCD, 0xCD, 0xCD, 0xCD);
                    run.frame(i);
                    const std::vector<uint8_t> frame = testdata::packed(run.destination());
                    for (size_t p = 3; p < frame.size(); p += 4)
                        ASSERT_EQ(frame[p], 0) << width << "x" << height << ": pixel " << p / 4
                                               << " of frame " << i << " was not written";
                    out.insert(out.end(), frame.begin(), frame.end());
                }
                EXPECT_TRUE(run.destination().guardIntact());
                noisy.push_back(out);
            }
            EXPECT_EQ(noisy[0], noisy[1]) << "model " << model << ", " << width << "x" << height;
        }
    }
}

// One instance through runs of both noise models at changing sizes gives, run
// by run, the bytes of an instance made for that run alone; a run of the full
// model takes no luma level (nor its buffers). The full model's runs have a
// whole 16x16 block: on smaller frames the model reads nothing and the
// denoiser keeps the levels it had.
TEST(FilterInstanceNoiseModel, RunsOfBothModelsAtChangingSizesStartAfresh)
{
    struct Run {
        int32_t model;
        int width, height;
    };
    // Sizes grow and shrink and the model changes back and forth, so that buffers or levels left
    // by one run would show in the next.
    const Run runs[] = {{kNoiseModelFull, 67, 85}, {kNoiseModelLuma, 64, 48},
                        {kNoiseModelFull, 1, 1},   {kNoiseModelFull, 33, 17},
                        {kNoiseModelLuma, 7, 5},   {kNoiseModelFull, 160, 121},
                        {kNoiseModelFull, 17, 90}, {kNoiseModelLuma, 97, 40}};
    // One function sets up both instances, so a difference in their frames can only come from the
    // earlier runs of the reused one.
    auto configure = [](FilterInstance& instance, int32_t model) {
        instance.noiseModel = model;
        instance.estimationPeriod = 3;
        instance.threads = 3;
    };
    auto frames = [](FilterInstance& instance, const Run& r) {
        std::vector<std::vector<uint8_t>> out;
        ClipRun run(instance, r.width, r.height);
        // The luma level belongs to a run of the luma model: start makes it, and it is gone again
        // after the run, as checked at the end of the loop below.
        EXPECT_EQ(instance.lumaNoise != nullptr, r.model == kNoiseModelLuma);
        for (int i = 0; i < 6; ++i) {
            run.frame(i, 4);
            out.push_back(testdata::packed(run.destination()));
        }
        return out;
    };
    FilterInstance reused(platform::thisModule(), FilterInstance::CpuOnly{});
    for (const Run& r : runs) {
        configure(reused, r.model);
        // Built anew for each entry, so it has no earlier run behind it.
        FilterInstance fresh(platform::thisModule(), FilterInstance::CpuOnly{});
        configure(fresh, r.model);
        EXPECT_EQ(frames(reused, r), frames(fresh, r))
            << "model " << r.model << ", " << r.width << "x" << r.height;
        EXPECT_FALSE(reused.lumaNoise);
    }
}

// Automatic mode with careful scene-change processing measures the same
// levels, finds the same cuts and gives the same bytes for every number of
// threads, on sizes with heights below one band, odd ones and bottom-up rows.
TEST(FilterInstanceBandedAnalysis, SameLevelsCutsAndBytesForEveryThreadCount)
{
    struct Size {
        int width, height, pitch;
    };
    const Size sizes[] = {{1, 1, 0}, {67, 85, 0}, {160, 121, -640}, {97, 40, 400}};
    std::vector<int32_t> threadCounts = {2, 3, 4, 5, 6, 7, 8, 9};
    threadCounts.push_back(platform::logicalProcessorCount());
    // Everything the analysis decides, frame by frame, and the frames.
    auto runClip = [](int algorithm, const Size& size, int32_t threads) {
        FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
        instance.algorithm = algorithm;
        instance.noiseModel = kNoiseModelLuma;
        instance.carefulSceneChanges = true;
        instance.estimationPeriod = 3;
        instance.threads = threads;
        std::vector<int64_t> seen;
        ClipRun run(instance, size.width, size.height, size.pitch);
        for (int i = 0; i < 8; ++i) {
            run.frame(i, 5);
            seen.push_back(cpuVyr(instance)->temporalThreshold);
            seen.push_back(static_cast<int64_t>(cpuVyr(instance)->spatialStrength * 1024.0f));
            seen.push_back(cpuBilateral(instance)->spatial);
            seen.push_back(cpuBilateral(instance)->photometric);
            const auto& detector = static_cast<const BlockHistograms&>(*instance.shotDetector);
            seen.insert(seen.end(), detector.lastDifferences(), detector.lastDifferences() + 3);
            const std::vector<uint8_t> bytes = testdata::packed(run.destination());
            seen.insert(seen.end(), bytes.begin(), bytes.end());
        }
        return seen;
    };
    for (int algorithm : {0, 1})
        for (const Size& size : sizes) {
            const auto single = runClip(algorithm, size, 1);
            for (int32_t threads : threadCounts)
                EXPECT_EQ(runClip(algorithm, size, threads), single)
                    << "algorithm " << algorithm << ", " << size.width << "x" << size.height << ", "
                    << threads << " threads";
        }
}

// On a still scene with noise, the recursion keeps averaging: the noise
// left after 16 frames is well below what the first frame leaves (which only
// the spatial pass cleans), also where the chroma noise is three times the
// luma's and correlated.
TEST(FilterInstanceNoiseModel, StillSceneKeepsAveraging)
{
    struct Case {
        const char* name;
        void (*addNoise)(Frame& frame, uint64_t seed);
        // A gain of 3 dB means about half the mean squared error, and 4 dB about 40 percent of it.
        double gain; // dB at least
    };
    const Case cases[] = {
        {"gauss 8", [](Frame& f, uint64_t seed) { testdata::addNoise(f, 8.0, seed); }, 4.0},
        {"low-light chroma",
         [](Frame& f, uint64_t seed) {
             testdata::addRealNoise(f, testdata::NoiseKind::LowLightChroma, seed);
         },
         3.0},
    };
    for (const Case& c : cases) {
        FilterInstance instance(platform::thisModule(), FilterInstance::CpuOnly{});
        instance.noiseModel = kNoiseModelFull;
        const int width = 160, height = 96;
        Frame clean(width, height), source(width, height), destination(width, height);
        testdata::renderScene(clean, 3);
        // The source is still blank here. The scene and its noise are written into the same
        // buffers before each runFrame.
        instance.start(pairOf(source, destination));
        double first = 0, last = 0;
        for (int i = 0; i < 16; ++i) {
            // Starts again from the clean picture, so the noise does not pile up from frame to
            // frame. The new seed matters as much: averaging would gain nothing if the same noise
            // came each time.
            source.copyPixelsFrom(clean);
            c.addNoise(source, 77 + i);
            instance.runFrame(pairOf(source, destination));
            // Measured against the clean picture and not the noisy source, so a higher value means
            // less noise left.
            const double left = testdata::psnr(clean, destination);
            if (i == 0)
                first = left;
            last = left;
        }
        instance.end();
        // Compares the sixteenth frame with the first, which had no earlier frames to average
        // with.
        EXPECT_GT(last, first + c.gain) << c.name << ": " << first << " " << last;
    }
}

} // namespace
