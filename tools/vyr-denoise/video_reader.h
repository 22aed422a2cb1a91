#pragma once
// Any video file FFmpeg can read, as BGRA frames; the packets of its audio
// and subtitle streams are handed on untouched for copying.
#include "ffmpeg_util.h"
#include "frame_stream.h"

#include "analysis/ycbcr.h"

#include <deque>
#include <memory>
#include <vector>

// The colour description of the decoded video, which the writer reuses.
struct VideoColour {
    AVPixelFormat format = AV_PIX_FMT_NONE; // as decoded (yuvj* kept)
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    bool fullRange() const;
    // The matrix the noise model measures in: the source's own.
    ColourMatrix ycbcrMatrix() const;
};

class VideoReader : public FrameSource {
public:
    // Opens the file and decodes its first frame; throws ToolError naming it.
    // Damaged video data is concealed as the decoder can, and counted;
    // `strict` stops at the first damage instead.
    VideoReader(std::string path, bool strict);
    ~VideoReader() override;

    const std::string& name() const override { return path_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int64_t frameCountHint() const override { return countHint_; }
    bool read(uint8_t* bgra, int32_t pitch, FrameInfo& info) override;
    // Judged by the video stream that is read: the frame count the container
    // states, else that stream's duration, else the file's.
    void checkComplete() const override;
    int64_t damaged() const override { return damaged_; }
    bool strict() const { return strict_; }

    AVFormatContext* format() const { return format_; }
    int videoStream() const { return videoStream_; }
    const VideoColour& colour() const { return colour_; }
    AVRational sampleAspect() const { return sampleAspect_; }
    AVRational frameRate() const { return frameRate_; }
    AVRational timeBase() const;
    AVFieldOrder fieldOrder() const;
    // Streams whose packets are passed on: audio and subtitles.
    static bool copiedKind(AVMediaType type);

    // The next demuxed packet of a copied stream, or nullptr; give it back
    // with recycle() once written. Its timestamps, like the frames', count
    // from the file's start.
    AVPacket* takePacket();
    void recycle(AVPacket* packet);
    // What is taken off the timestamps of a stream, in its time base.
    int64_t shiftIn(int stream) const;

private:
    void open();
    void close();
    bool decodeNext();
    void noteDamage(int error);
    double statedVideoEnd() const;
    int64_t earliestStart() const;
    void convert(uint8_t* bgra, int32_t pitch);

    std::string path_;
    AVFormatContext* format_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVFrame, FrameDeleter> bgra_; // the caller's frame, borrowed
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    SwsContext* scale_ = nullptr;
    AVPixelFormat scaleFormat_ = AV_PIX_FMT_NONE; // what scale_ converts from
    // The matrix and range the conversion uses, and the format they were taken for.
    AVPixelFormat convertFormat_ = AV_PIX_FMT_NONE;
    const int* convertTable_ = nullptr;
    bool convertFullRange_ = false;
    int videoStream_ = -1;
    int width_ = 0, height_ = 0;
    int64_t countHint_ = -1;
    int64_t start_ = 0; // AV_TIME_BASE: what becomes 0 in the output
    bool strict_;
    double lastEnd_ = 0;      // seconds: latest end of any packet read
    double lastVideoEnd_ = 0; // likewise for the video stream
    int64_t lastVideoDts_ = AV_NOPTS_VALUE;
    double longestFrame_ = 0; // seconds: a video packet's duration or decoding step
    int64_t videoPackets_ = 0;
    int64_t damaged_ = 0;
    bool otherStreamsDiscarded_ = false;
    VideoColour colour_;
    AVRational sampleAspect_{0, 1};
    AVRational frameRate_{0, 1};
    bool primed_ = false;
    bool flushing_ = false;
    int64_t index_ = 0;
    int64_t lastPts_ = AV_NOPTS_VALUE;
    int64_t frameDuration_ = 0;
    std::deque<AVPacket*> pending_;
    std::vector<AVPacket*> spare_;
};
