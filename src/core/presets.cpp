/*
 * Applies presets by replaying the dialog's steps on a Settings. applyPreset reads the strengths
 * as the edits show them, selectPreset changes the switches at once and moves the sliders, and
 * storeInto writes all the strengths back. The preset table is shared mutable state:
 * setPresetChoices rewrites its algorithm values, and later selections use them.
 */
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

bool presetFollowsGpu(int index)
{
    // Rewriting a preset keeps its algorithm within the same row, so this answer stays the same
    // after setPresetChoices.
    return choiceAlgorithm(presets[index].algorithm).choices.size() > 1;
}

void setPresetChoices(const GpuOffer& offer)
{
    for (int i = 0; i < kPresetCount; ++i) {
        if (!presetFollowsGpu(i))
            continue;
        const Algorithm& row = choiceAlgorithm(presets[i].algorithm);
        // Starting from the first choice leaves a valid value when the offer reaches no level.
        // With levels 1, 2, 3 and an offer of 2, the choice of level 2 wins.
        const AlgorithmChoice* chosen = &row.choices.front();
        for (const AlgorithmChoice& choice : row.choices)
            if (choice.level <= offer.level(row) && choice.level > chosen->level)
                chosen = &choice;
        presets[i].algorithm = chosen->value;
    }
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
        // A run of separators becomes one space and leading ones vanish, so "High noise,  Vyr"
        // gives "high noise vyr".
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
    // A negative value wraps to a huge unsigned one, so -1 shows as 100, not 0.
    const uint32_t shown = static_cast<uint32_t>(stored);
    return shown > 100u ? 100 : static_cast<int32_t>(shown);
}

DialogStrengths DialogStrengths::shownFor(const Settings& settings)
{
    // The temporal edit holds a quarter of the setting: 87 shows as 21 and is stored back as 84.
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
    const Algorithm& row = choiceAlgorithm(preset.algorithm);
    settings.algorithm = preset.algorithm;
    settings.automatic = preset.automatic != 0;
    if (row.restartsAtCuts)
        settings.carefulSceneChanges = preset.careful != 0;
    // An automatic preset leaves the manual strengths and their switches as they were.
    if (preset.automatic)
        return;
    // The sliders of the row's strengths, with their passes switched on.
    for (const ManualStrength& m : row.manual) {
        // An unused slot has null member pointers, which must not be applied.
        if (!m.strength)
            continue;
        strengths.*m.dialog = preset.*m.preset;
        if (m.enabled)
            settings.*m.enabled = true;
    }
}

void applyPreset(Settings& settings, int index)
{
    // Taken before the preset is selected, so strengths it doesn't move keep their shown values,
    // limited to 0..100.
    DialogStrengths strengths = DialogStrengths::shownFor(settings);
    selectPreset(settings, strengths, index);
    strengths.storeInto(settings);
}
