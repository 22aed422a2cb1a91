/*
 * Finds denoiser rows in one constant table by linear search: by id, address, choice value or a
 * whole Settings. For a run, algorithmFor tries the automatic-mode routes first and falls back to
 * choiceAlgorithm, which goes by the value alone. Manual strengths are matched to their row by
 * member pointer, so that the row's on/off switch is stored along with the number.
 */
#include "core/algorithms.h"

#include "algorithms/bilateral/bilateral_algorithm.h"
#include "algorithms/motion/motion_algorithm.h"
#include "algorithms/noise_model/noise_model_algorithm.h"
#include "algorithms/vyr/vyr_algorithm.h"
#include "core/settings.h"

#include <cstring>

namespace {

// The table. A routed row comes before the row it is routed from.
const Algorithm* const kTable[] = {
    &kNoiseModelAlgorithm,
    &kMotionAlgorithm,
    &kVyrAlgorithm,
    &kBilateralAlgorithm,
};
static_assert(sizeof kTable / sizeof kTable[0] <= kMaxAlgorithms, "GpuOffer holds a level a row");

} // namespace

bool Algorithm::takes(int32_t Settings::*field) const
{
    for (const ManualStrength& m : manual)
        if (m.strength == field)
            return true;
    return false;
}

void storeManualStrength(Settings& settings, const ManualStrength& manual, int32_t value)
{
    // With a switch, 0 after a stored 42 clears the switch and leaves 42; 10 sets the switch and
    // stores 10.
    if (manual.enabled)
        settings.*manual.enabled = value != 0;
    if (!manual.enabled || value != 0)
        settings.*manual.strength = value;
}

void storeManualStrength(Settings& settings, int32_t Settings::*strength, int32_t value)
{
    for (const Algorithm* row : kTable)
        for (const ManualStrength& manual : row->manual)
            if (manual.strength == strength) {
                storeManualStrength(settings, manual, value);
                return;
            }
    // A field that no row lists is stored as it comes, 0 included.
    settings.*strength = value;
}

std::span<const Algorithm* const> algorithmTable()
{
    return kTable;
}

int32_t algorithmIndex(const Algorithm& row)
{
    // Rows are compared by address, so a copy of a row gives -1.
    for (size_t i = 0; i < std::size(kTable); ++i)
        if (kTable[i] == &row)
            return static_cast<int32_t>(i);
    return -1;
}

const Algorithm* findAlgorithm(const std::string& id)
{
    for (const Algorithm* row : kTable)
        if (id == row->id)
            return row;
    return nullptr;
}

const AlgorithmChoice* findChoice(int32_t value)
{
    for (const Algorithm* row : kTable)
        for (const AlgorithmChoice& choice : row->choices)
            if (choice.value == value)
                return &choice;
    return nullptr;
}

const Algorithm& choiceAlgorithm(int32_t value)
{
    // The fallback is only remembered, since a later row may still own the value. The table must
    // hold a row with takesOtherValues, or the final dereference has no target.
    const Algorithm* other = nullptr;
    for (const Algorithm* row : kTable) {
        for (const AlgorithmChoice& choice : row->choices)
            if (choice.value == value)
                return *row;
        if (row->takesOtherValues)
            other = row;
    }
    return *other;
}

const Algorithm& algorithmFor(const Settings& settings)
{
    if (settings.automatic)
        for (const Algorithm* row : kTable)
            if (row->route.algorithm == settings.algorithm &&
                row->route.noiseModel == settings.noiseModel)
                return *row;
    return choiceAlgorithm(settings.algorithm);
}

int32_t choiceCount()
{
    // Counting stops at the first gap: values 0, 1, 2 and 4 would give 3.
    int32_t count = 0;
    while (findChoice(count))
        ++count;
    return count;
}

std::string describeAlgorithm(int32_t value)
{
    if (const AlgorithmChoice* choice = findChoice(value))
        return choice->description;
    return "algorithm " + std::to_string(value);
}
