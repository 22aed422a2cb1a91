#pragma once
// The eight presets of the settings dialog, and the dialog's value flow that
// applying a preset goes through.
#include <cstdint>
#include <string>

struct Settings;
struct GpuOffer;

struct Preset {
    const wchar_t* name;
    int32_t algorithm;
    uint8_t automatic;
    uint8_t careful;
    // Slider positions in dialog units (0..100); 0 where the preset leaves
    // the slider alone.
    int32_t temporal;
    int32_t spatial;
    int32_t bilateralSpatial;
    int32_t bilateralPhotometric;
};

constexpr int kPresetCount = 8;

// Module-wide: the dialog rewrites the algorithm of the presets that follow
// the GPU each time it opens.
extern Preset presets[kPresetCount];

// Whether the preset's choice follows the GPU: its row has several choices
// (the bilateral regions), and the preset takes the one of the highest level
// the GPU twin runs.
bool presetFollowsGpu(int index);
// Writes those choices for this offer: the highest level it runs, the row's
// first choice where its GPU twin runs none.
void setPresetChoices(const GpuOffer& offer);
std::string presetName(int index);
// Index of the preset with this name, or -1; case, commas and the spaces
// between words do not matter ("high noise vyr" finds "High noise, Vyr").
int findPreset(const std::string& name);

// The values of the five strength edits of the dialog's pages. They start
// from the instance as the pages show them and are copied back by OK; the
// edits hold 0..100 only.
struct DialogStrengths {
    int32_t temporal;
    int32_t spatial;
    int32_t bilateralSpatial;
    int32_t bilateralPhotometric;
    int32_t autoStrength;

    static DialogStrengths shownFor(const Settings& settings);
    void storeInto(Settings& settings) const;
};

// What an edit shows for a stored value: the page writes it as an unsigned
// number and the edit limits it to 0..100.
int32_t editValue(int32_t stored);

// Choosing preset `index` in the dialog: the instance's switches change at
// once, a manual preset moves the sliders of its algorithm.
void selectPreset(Settings& settings, DialogStrengths& strengths, int index);

// Choosing the preset in the dialog and pressing OK.
void applyPreset(Settings& settings, int index);
