// A video module built for another version of the tool's interface: its entry
// point refuses whatever version the tool asks for.
#include "video_files.h"

extern "C" __attribute__((visibility("default"))) const VideoFiles*
vyrDenoiseVideoFiles(int, bool, const std::atomic<int>*, const std::atomic<int>*)
{
    return nullptr;
}
