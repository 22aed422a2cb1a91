#pragma once
// The filter run as a pipeline of three threads: reading (decoding and
// conversion to BGRA), the filter (the calling thread), and writing
// (conversion and encoding), joined by queues of a few frames, so that
// reading and encoding go on while the filter works.
#include <cstdint>
#include <functional>

class ComparePicture;
class FilterInstance;
class FrameSink;
class FrameSource;
class Progress;
class VideoSink;
class VideoSource;
struct FramePair;

struct PipelineJob {
    FrameSource& source;
    FrameSink& sink;
    // The other streams' packets go from the reader to the writer in step
    // with the frames; both null for raw frames.
    VideoSource* video = nullptr;
    VideoSink* writer = nullptr;
    FilterInstance& instance;
    ComparePicture* compare = nullptr;
    Progress& progress;
    // Starts the instance's run for frames of this size (FilterInstance::start
    // or a caller's version of it).
    std::function<void(const FramePair&)> start;
};

// Runs job.start, every frame and end on the instance, and writes one output
// frame per input frame, in order (a delayed filter's results made up for at
// the end, FilterInstance::runEndFrame). Answers the
// number of frames read. The first error of any stage ends all three and is
// thrown here; so is an interruption (ToolError "interrupted").
int64_t runPipeline(const PipelineJob& job);
