#pragma once
// Applies the settings options to a filter instance, as the settings dialog
// and the editor's script reader would.
#include <string>
#include <vector>

class FilterInstance;
struct Options;

// Throws ToolError for a malformed --config. Notes for the user (a GPU path
// that is not there, an option that the chosen mode ignores) go to `notes`.
void applySettings(FilterInstance& instance, const Options& options,
                   std::vector<std::string>& notes);

// Whether the run needs the GPU denoisers: --gpu, a --config with the GPU
// switch on, or a bilateral --preset (whose region is the biggest the GPU can
// run, as in the settings dialog).
bool runAsksForGpu(const Options& options);
