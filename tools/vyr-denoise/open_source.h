#pragma once
#include "frame_stream.h"
#include "video_files.h"

#include <memory>

struct Options;

// The input named first on the command line: raw frames with --size, else a
// video file (then `video` points at it too), read through the video module.
std::unique_ptr<FrameSource> openSource(const Options& options, VideoSource** video);
// After the last frame: refuses an input that stopped short of what it
// states and says, in one line, how much damaged video was concealed and
// how many packets of the other streams had their timestamps mended or were
// dropped.
void finishInput(const FrameSource& source, const Options& options,
                 const CopyRepairs& repairs = {});
