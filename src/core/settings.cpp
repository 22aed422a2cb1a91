/*
 * Maps algorithm numbers to their names through one shared table.
 */
#include "core/settings.h"

// Indexed by algorithm value, so entries must keep the order of the kAlgorithm constants.
const AlgorithmName kAlgorithmNames[kAlgorithmCount] = {
    {L"Vyr Denoiser", "vyr", "the temporal+spatial denoiser"},
    {L"Bilateral, small region (fast)", "small", "the bilateral filter (small region)"},
    {L"Bilateral, medium region", "medium", "the bilateral filter (medium region)"},
    {L"Bilateral, big region (best quality)", "big", "the bilateral filter (big region)"},
};

std::string describeAlgorithm(int32_t algorithm)
{
    // Checked before indexing: 4 or -1 would read outside the table.
    if (algorithm >= 0 && algorithm < kAlgorithmCount)
        return kAlgorithmNames[algorithm].description;
    return "algorithm " + std::to_string(algorithm);
}
