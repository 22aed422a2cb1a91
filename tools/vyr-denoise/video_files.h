#pragma once
// Video files, as the tool sees them: the code that reads and writes them
// through FFmpeg's libraries is a module of its own (vyr-denoise-video.so,
// beside the tool), loaded only by a run that needs it, so that raw runs
// start without those libraries. Nothing here names an FFmpeg type.
#include "frame_stream.h"

#include "analysis/ycbcr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A packet of one of the input's other streams (audio, subtitles), copied
// unchanged into the output.
class CopiedPacket {
public:
    virtual ~CopiedPacket() = default;
};

// Any video file FFmpeg can read, as BGRA frames.
class VideoSource : public FrameSource {
public:
    // The matrix the noise model measures in: the source's own.
    virtual ColourMatrix ycbcrMatrix() const = 0;
    // The next packet of a copied stream demuxed so far, or null.
    virtual std::unique_ptr<CopiedPacket> takePacket() = 0;
};

// What was done about damaged timestamps of the copied streams.
struct CopyRepairs {
    int64_t mended = 0;  // packets whose timestamps went back, or whose
                         // presentation came before their decoding
    int64_t dropped = 0; // packets that the container still refused
};

// A video file whose container follows its extension, with the source's
// other streams copied.
class VideoSink : public FrameSink {
public:
    // Writes one packet that the source gave, using up its data. Damaged
    // timestamps are mended, or the packet dropped, and counted; with
    // --strict they stop the run.
    virtual void copyPacket(CopiedPacket& packet) = 0;
    virtual CopyRepairs repairs() const = 0;
};

struct EncodeSettings {
    std::string codec; // encoder name; empty: chosen from the container
    int crf = -1;      // -1: the encoder's default for this tool
    bool lossless = false;
};

// What the module offers. Each call throws ToolError naming the file.
class VideoFiles {
public:
    // Opens the file and decodes its first frame. Damaged video data is
    // concealed as the decoder can, and counted; `strict` stops at the first
    // damage instead.
    virtual std::unique_ptr<VideoSource> openReader(const std::string& path, bool strict) const = 0;
    // Sets up the streams and writes the header; `source` is one of this
    // module's readers and outlives the writer.
    virtual std::unique_ptr<VideoSink> openWriter(const std::string& path, VideoSource& source,
                                                  const EncodeSettings& settings) const = 0;
    // Packed BGRA pixels (rows `pitch` bytes apart) as PNG data; `path` names
    // the picture in errors.
    virtual std::vector<uint8_t> encodePng(const std::string& path, const uint8_t* bgra, int width,
                                           int height, int32_t pitch) const = 0;

protected:
    ~VideoFiles() = default;
};

// The module's entry point, resolved by name. It answers null when the
// module was built for another `version` of this interface; otherwise it
// routes the libraries' messages (shown only when `verbose`) and makes their
// waits give up once either flag is set.
constexpr int kVideoFilesVersion = 2;
using VideoFilesEntry = const VideoFiles* (*)(int version, bool verbose,
                                              const std::atomic<int>* interrupted,
                                              const std::atomic<int>* stopped);
constexpr const char* kVideoFilesEntryName = "vyrDenoiseVideoFiles";

// The module, loaded on first use from the directory of the running program
// (never a search path); `verbose` as --verbose. Throws ToolError "cannot
// NEED: why" when it is missing or unusable; `need` says what the run wanted,
// as in "read video files".
const VideoFiles& videoFiles(const std::string& need, bool verbose);
