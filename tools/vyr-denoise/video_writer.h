#pragma once
// Writes BGRA frames as a video file whose container follows the file's
// extension, with the source's audio and subtitle streams copied unchanged.
#include "bgra_to_yuv.h"
#include "ffmpeg_util.h"
#include "frame_stream.h"
#include "output_file.h"
#include "video_files.h"

#include <memory>
#include <string>
#include <vector>

class VideoReader;

class VideoWriter : public FrameSink {
public:
    // Sets up the streams and writes the header. Throws ToolError naming
    // `path` for an unknown extension or codec or an unwritable file.
    VideoWriter(std::string path, VideoReader& source, const EncodeSettings& settings);
    ~VideoWriter() override;

    void write(const uint8_t* bgra, int32_t pitch, const FrameInfo& info) override;
    // Copies one packet of the source's other streams, its timestamps
    // mended where the muxer would refuse them (unless the source is strict).
    void copyPacket(AVPacket* packet);
    CopyRepairs repairs() const { return repairs_; }
    void finish() override;
    void publish() override;

    const char* encoderName() const;

private:
    // The steps of setting up, in order.
    void open(const EncodeSettings& settings);
    void openContainer();
    void checkLossless(const AVCodec* codec, const EncodeSettings& settings) const;
    void openEncoder(const AVCodec* codec, const EncodeSettings& settings);
    void addVideoStream();
    void addOtherStreams();
    void copyChapters();
    void openFile();
    void writeHeader();
    void prepareConversion();

    AVPixelFormat pixelFormatFor(const AVCodec* codec) const;
    void configureEncoder(AVCodecContext* enc, const EncodeSettings& settings);
    void close();
    void drainEncoder();
    void writePacket(AVPacket* packet);
    void findPriming();
    bool mendTimestamps(AVPacket& packet);

    std::string path_;
    VideoReader& source_;
    std::unique_ptr<OutputFile> output_;
    AVFormatContext* format_ = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> encoder_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVFrame, FrameDeleter> bgra_; // the caller's frame, borrowed
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<SwsContext, ScaleContextDeleter> scale_; // formats not converted by our own
    bool ownConversion_ = false;
    BgraToYuvCoefficients ownCoefficients_{};
    AVStream* videoOut_ = nullptr;
    std::vector<int> streamMap_;           // source stream -> output stream, -1 if not copied
    std::vector<std::string> streamNames_; // of the output streams, for messages
    AVPixelFormat pixelFormat_ = AV_PIX_FMT_NONE;
    int64_t lastPts_ = AV_NOPTS_VALUE; // of the last frame sent, in the encoder's time base
    bool headerWritten_ = false;
    // Of each output stream: what is added to a copied packet's timestamps
    // for the muxer's sake, and the last decoding time written.
    std::vector<int64_t> priming_;
    std::vector<int64_t> lastDts_;
    CopyRepairs repairs_;
};
