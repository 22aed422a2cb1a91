// The CPU output of the sample clip through FilterInstance for each preset
// and a few saved commands, as CRC-32 over every delivered frame. The table
// pins how automatic mode, cuts and the denoisers interact; a change of any
// output byte shows here, natively and in the Windows build alike. The rows
// of the temporal+spatial denoiser equal the CRC of what vyr-denoise writes
// for the same settings from vyr-make-sample's frames (the bilateral rows
// differ there: the tool makes up for the filter's one-frame delay); the
// rows of the odd-sized window equal the tool's for the same window.
#include "algorithms/bilateral/bilateral_algorithm.h"
#include "core/presets.h"
#include "core/script.h"
#include "filter/filter_instance.h"
#include "support/clip_run.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testdata::SampleClip;

// The preset table is module-wide: the dialog rewrites its bilateral rows
// for the region the GPU runs.
class BilateralPresetRegion {
public:
    explicit BilateralPresetRegion(int32_t region) : saved_(presets[1].algorithm)
    {
        setRegion(region);
    }
    ~BilateralPresetRegion() { setRegion(saved_); }

private:
    static void setRegion(int32_t region)
    {
        GpuOffer offer;
        offer.setLevel(kBilateralAlgorithm, region);
        setPresetChoices(offer);
    }
    int32_t saved_;
};

// Made once for all cases.
const std::vector<testdata::Frame>& sampleClip()
{
    static const std::vector<testdata::Frame> clip = [] {
        std::vector<testdata::Frame> frames;
        for (int i = 0; i < SampleClip::frames; ++i) {
            frames.emplace_back(SampleClip::width, SampleClip::height);
            testdata::sampleClipFrame(frames.back(), i);
        }
        return frames;
    }();
    return clip;
}

// A window of the sample clip with an odd width and an odd height, so that
// the last column and the last row have no neighbour to pair with.
constexpr int kCropX = 7, kCropY = 5, kCropWidth = 301, kCropHeight = 171;

const std::vector<testdata::Frame>& croppedClip()
{
    static const std::vector<testdata::Frame> clip = [] {
        std::vector<testdata::Frame> frames;
        for (const testdata::Frame& whole : sampleClip()) {
            frames.emplace_back(kCropWidth, kCropHeight);
            testdata::Frame& crop = frames.back();
            for (int y = 0; y < kCropHeight; ++y)
                std::memcpy(crop.row(y), whole.row(y + kCropY) + 4 * kCropX,
                            4 * static_cast<size_t>(kCropWidth));
        }
        return frames;
    }();
    return clip;
}

uint32_t clipCrc(FilterInstance& instance, const std::vector<testdata::Frame>& clip = sampleClip())
{
    testdata::ClipRun run(instance, clip.front().width(), clip.front().height());
    uint32_t crc = 0;
    for (const testdata::Frame& frame : clip) {
        run.frame(frame);
        const std::vector<uint8_t> bytes = testdata::packed(run.destination());
        crc = testdata::crc32(bytes.data(), bytes.size(), crc);
    }
    return crc;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

TEST(Golden, TheSampleClipItself)
{
    uint32_t crc = 0;
    for (const testdata::Frame& frame : sampleClip()) {
        const std::vector<uint8_t> bytes = testdata::packed(frame);
        crc = testdata::crc32(bytes.data(), bytes.size(), crc);
    }
    // The other rows mean nothing where the input differs.
    EXPECT_EQ(hex(crc), "a848f1a4");
}

struct PresetCase {
    int preset;
    const char* crc;
};

class GoldenPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(GoldenPreset, CpuOutputOfTheSampleClip)
{
    // Without a GPU bilateral filter the rows keep the table's region 1.
    BilateralPresetRegion region(1);
    FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
    applyPreset(instance, GetParam().preset);
    EXPECT_EQ(hex(clipCrc(instance)), GetParam().crc) << presetName(GetParam().preset);
}

INSTANTIATE_TEST_SUITE_P(Presets, GoldenPreset,
                         testing::Values(PresetCase{0, "0d648420"}, PresetCase{1, "067bbb5f"},
                                         PresetCase{2, "256c9eb4"}, PresetCase{3, "641d0fd7"},
                                         PresetCase{4, "c269dc38"}, PresetCase{5, "f1aecc83"},
                                         PresetCase{6, "c3c95f90"}, PresetCase{7, "74ce83a7"}));

struct CommandCase {
    const char* command;
    const char* crc;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.command;
}

class GoldenCommand : public testing::TestWithParam<CommandCase> {};

// The CRC of a clip through a new CPU instance that a saved command set up.
std::string commandCrc(const char* text, const std::vector<testdata::Frame>& clip)
{
    FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
    ScriptCommand command;
    std::string error;
    if (!parseScriptCommand(text, command, error))
        return error;
    applyScriptCommand(instance, command);
    return hex(clipCrc(instance, clip));
}

TEST_P(GoldenCommand, CpuOutputOfTheSampleClip)
{
    EXPECT_EQ(commandCrc(GetParam().command, sampleClip()), GetParam().crc) << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(SavedCommands, GoldenCommand,
                         testing::Values(CommandCase{"ConfigAuto(0, 1, 50, 30)", "0d648420"},
                                         CommandCase{"ConfigAuto(0, 0, 100, 4)", "5cd3a43d"},
                                         CommandCase{"ConfigManual(0, 0, 168, 8, 30)", "641d0fd7"},
                                         CommandCase{"ConfigManual(0, 0, 0, 20, 0)", "a26dddae"},
                                         CommandCase{"ConfigManual(0, 0, 84, 0, 12)", "786045f8"},
                                         CommandCase{"ConfigAuto(3, 0, 0, 5)", "bfd89efc"},
                                         CommandCase{"ConfigManual(2, 1, 12, 56, 0)", "e9287b00"},
                                         CommandCase{"ConfigManual(7, 1, -5, 300, -3)", "9e46e550"},
                                         // The tool's default: the full noise model.
                                         CommandCase{"ConfigAutoModel(0, 0, 50, 0, 1)", "c61d52ec"},
                                         CommandCase{"ConfigAutoModel(0, 0, 80, 6, 1)",
                                                     "8c0226fa"}));

class GoldenCrop : public testing::TestWithParam<CommandCase> {};

TEST_P(GoldenCrop, CpuOutputOfAnOddSizedWindowOfTheSampleClip)
{
    EXPECT_EQ(commandCrc(GetParam().command, croppedClip()), GetParam().crc) << GetParam().command;
}

INSTANTIATE_TEST_SUITE_P(OddSize, GoldenCrop,
                         testing::Values(CommandCase{"ConfigAutoModel(0, 0, 50, 0, 1)", "27f39960"},
                                         CommandCase{"ConfigAutoModel(0, 0, 80, 6, 1)", "6620c41c"},
                                         CommandCase{"ConfigAuto(0, 0, 50, 0)", "8a643101"}));

} // namespace

namespace {

// The denoiser along motion with the per-plane noise model, reached by the
// noise-model setting, at two strengths and with careful scene changes.
struct MotionCase {
    int32_t strength;
    bool careful;
    const char* crc;
};

class GoldenMotion : public testing::TestWithParam<MotionCase> {};

TEST_P(GoldenMotion, CpuOutputOfTheSampleClip)
{
    FilterInstance instance(nullptr, FilterInstance::CpuOnly{});
    instance.noiseModel = kNoiseModelMotion;
    instance.autoStrength = GetParam().strength;
    instance.carefulSceneChanges = GetParam().careful;
    EXPECT_EQ(hex(clipCrc(instance)), GetParam().crc);
}

INSTANTIATE_TEST_SUITE_P(Strengths, GoldenMotion,
                         testing::Values(MotionCase{50, false, "9de9187c"},
                                         MotionCase{90, true, "267fa140"}));

} // namespace
