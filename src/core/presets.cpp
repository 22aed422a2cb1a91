#include "core/presets.h"

#include "core/settings.h"

#include <cctype>

Preset presets[kPresetCount] = {
    {L"Automatic, Vyr", 0, 1, 1, 0, 0, 0, 0},
    {L"Automatic, Bilateral", 1, 1, 0, 0, 0, 0, 0},
    {L"Low noise, Vyr", 0, 0, 1, 21, 3, 0, 0},
    {L"Medium noise, Vyr", 0, 0, 1, 42, 8, 0, 0},
    {L"High noise, Vyr", 0, 0, 1, 62, 22, 0, 0},
    {L"Low noise, Bilateral", 1, 0, 0, 0, 0, 5, 25},
    {L"Medium noise, Bilateral", 1, 0, 0, 0, 0, 12, 56},
    {L"High noise, Bilateral", 1, 0, 0, 0, 0, 17, 81},
};

namespace {
constexpr int kBilateralRows[] = {1, 5, 6, 7};
}

void setBilateralPresetAlgorithm(int32_t algorithm)
{
    for (int row : kBilateralRows)
        presets[row].algorithm = algorithm;
}

bool isBilateralPreset(int index)
{
    for (int row : kBilateralRows)
        if (row == index)
            return true;
    return false;
}

std::string presetName(int index)
{
    std::string name;
    for (const wchar_t* c = presets[index].name; *c; ++c)
        name += static_cast<char>(*c);
    return name;
}

namespace {

// A name as the user may type it: the case, the commas and the spaces
// between the words are free ("High noise Vyr" for "High noise, Vyr").
std::string nameKey(const std::string& name)
{
    std::string key;
    for (char c : name) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!key.empty() && key.back() != ' ')
                key += ' ';
            continue;
        }
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

} // namespace

int findPreset(const std::string& name)
{
    const std::string key = nameKey(name);
    for (int i = 0; i < kPresetCount; ++i)
        if (nameKey(presetName(i)) == key)
            return i;
    return -1;
}

int32_t editValue(int32_t stored)
{
    const uint32_t shown = static_cast<uint32_t>(stored);
    return shown > 100u ? 100 : static_cast<int32_t>(shown);
}

DialogStrengths DialogStrengths::shownFor(const Settings& settings)
{
    return {editValue(settings.temporalStrength / 4), editValue(settings.spatialStrength),
            editValue(settings.bilateralSpatial), editValue(settings.bilateralPhotometric),
            editValue(settings.autoStrength)};
}

void DialogStrengths::storeInto(Settings& settings) const
{
    settings.spatialStrength = spatial;
    settings.temporalStrength = temporal * 4;
    settings.bilateralSpatial = bilateralSpatial;
    settings.bilateralPhotometric = bilateralPhotometric;
    settings.autoStrength = autoStrength;
}

void selectPreset(Settings& settings, DialogStrengths& strengths, int index)
{
    const Preset& preset = presets[index];
    settings.algorithm = preset.algorithm;
    settings.automatic = preset.automatic != 0;
    if (!isBilateral(preset.algorithm))
        settings.carefulSceneChanges = preset.careful != 0;
    if (preset.automatic)
        return;
    if (!isBilateral(preset.algorithm)) {
        strengths.temporal = preset.temporal;
        strengths.spatial = preset.spatial;
        settings.temporalEnabled = true;
        settings.spatialEnabled = true;
    } else {
        strengths.bilateralSpatial = preset.bilateralSpatial;
        strengths.bilateralPhotometric = preset.bilateralPhotometric;
    }
}

void applyPreset(Settings& settings, int index)
{
    DialogStrengths strengths = DialogStrengths::shownFor(settings);
    selectPreset(settings, strengths, index);
    strengths.storeInto(settings);
}
