#pragma once
// Small helpers around the FFmpeg libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <string>

// The library's text for an error code.
std::string avError(int code);

// Routes the libraries' messages: shown only when `show`, and the last error
// kept for lastLibraryError() on the thread that logged it.
void captureLibraryLog(bool show);
// The last error message the libraries gave on this thread (empty if none),
// then forgotten.
std::string lastLibraryError();
// Why a call failed: the libraries' own message when they gave one on this
// thread since its last call of lastLibraryError(), else the text of the code.
std::string failureText(int code);

// The libraries' interrupt callback: nonzero once the run is interrupted or
// a stage of the pipeline has failed, so that their waits give up.
int interruptCallback(void*);

// A path as FFmpeg should open it: always as a file (a name with a colon is
// not taken for a protocol), "-" as the standard stream.
std::string ffmpegUrl(const std::string& path, bool output);

bool isRgbFormat(AVPixelFormat format);
// yuvj* formats as their plain twin; the range travels separately.
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool* wasJpeg = nullptr);

// Conversion flags: subsampled chroma is repeated on the way in and averaged
// on the way out, so that a frame the filter leaves alone comes back as it
// was (about 50 dB for 4:2:0, against 35 dB with bicubic both ways).
constexpr int kFlagsToBgra = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
constexpr int kFlagsFromBgra =
    SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;

// Frees an FFmpeg object through its own free function on scope exit.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ScaleContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Threads of the library's conversion into BGRA (formats the reader does not
// convert itself): on one it takes about 25 ms a frame at 1920x1080 and holds
// back a whole transcode.
constexpr int kConversionThreads = 4;
// The conversion back runs on the writer's own thread: about 4 ms a frame at
// 1920x1080, well within the writer's time, where slice threads cost a
// quarter more CPU time.
constexpr int kWriterConversionThreads = 1;

// A conversion between two frame sizes and formats that runs on `threads`
// slice threads of its own; the result is the same for every count. Null
// when the library cannot convert between the two.
SwsContext* makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth,
                       int dstHeight, AVPixelFormat dstFormat, int flags, int threads);

// Converts a whole frame. Either frame may be a plain AVFrame over memory of
// the caller's (see borrowFrame); a negative answer is the library's error.
int scaleFrame(SwsContext* scaler, const AVFrame& src, AVFrame& dst);

// Points `frame` at one plane of memory that stays the caller's, as the
// threaded conversion needs a frame with a buffer; false without memory.
bool borrowFrame(AVFrame& frame, const uint8_t* data, int32_t pitch, int width, int height,
                 AVPixelFormat format);
