#pragma once
// Where a GPU denoiser writes the failure texts it is not given a log for.

#include <ostream>

namespace platform {

// The process's standard output on Windows, where the editor has no console.
// Standard error on Linux, where standard output may carry the video itself
// (`vyr-denoise - -`, an ffmpeg pipe around the frei0r plug-in).
std::ostream& failureOutput();

} // namespace platform
