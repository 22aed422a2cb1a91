/*
 * Wraps FFmpeg calls for the rest of the tool: error texts, scaling contexts, frames over borrowed
 * memory, and pixel formats. captureLibraryLog installs a callback that stores the latest error
 * per thread; failureText must therefore run on the thread whose call failed. A conversion takes a
 * context from makeScaler and passes it to scaleFrame with frames that may come from borrowFrame.
 */
#include "ffmpeg_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// Set by captureLibraryLog before it installs the callback that reads it.
bool showLog = false;
// Each thread's own: the decoder's, the encoder's and the conversions' threads
// log while another stage reads its last error.
thread_local char lastError[256] = {};

void logCallback(void* object, int level, const char* format, va_list args)
{
    if (level <= AV_LOG_ERROR) {
        va_list copy;
        // Formatting uses up an argument list, and the default callback below still needs `args`.
        va_copy(copy, args);
        char text[sizeof lastError];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        size_t n = std::strlen(text);
        // Cut so that the text fits inside a longer message. If nothing is left, the error stored
        // before stays.
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
            text[--n] = '\0';
        if (n > 0)
            std::memcpy(lastError, text, n + 1);
    }
    if (showLog)
        av_log_default_callback(object, level, format, args);
}

} // namespace

void captureLibraryLog(bool show)
{
    showLog = show;
    av_log_set_level(show ? AV_LOG_INFO : AV_LOG_ERROR);
    av_log_set_callback(logCallback);
}

std::string lastLibraryError()
{
    std::string text = lastError;
    // Cleared so that a later failure without a message of its own is not explained by this one.
    lastError[0] = '\0';
    return text;
}

std::string failureText(int code)
{
    const std::string message = lastLibraryError();
    return message.empty() ? avError(code) : message;
}

SwsContext* makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth,
                       int dstHeight, AVPixelFormat dstFormat, int flags, int threads)
{
    // Built by hand in place of sws_getContext, which has no parameter for the thread count. The
    // caller owns the result and frees it with sws_freeContext.
    SwsContext* s = sws_alloc_context();
    if (!s)
        return nullptr;
    const std::pair<const char*, int64_t> settings[] = {
        {"srcw", srcWidth},   {"srch", srcHeight}, {"src_format", srcFormat},
        {"dstw", dstWidth},   {"dsth", dstHeight}, {"dst_format", dstFormat},
        {"sws_flags", flags}, {"threads", threads}};
    for (const auto& [name, value] : settings)
        if (av_opt_set_int(s, name, value, 0) < 0) {
            sws_freeContext(s);
            return nullptr;
        }
    // The options must be set by now, as initialisation reads them. On failure the context is
    // freed here, so null leaves nothing to clean up.
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        sws_freeContext(s);
        return nullptr;
    }
    return s;
}

int scaleFrame(SwsContext* scaler, const AVFrame& src, AVFrame& dst)
{
    // Only the frame API runs the slice threads.
    return sws_scale_frame(scaler, &dst, &src);
}

namespace {

// Given to av_buffer_create as the free function: dropping the last reference must leave the
// caller's memory alone.
void keepMemory(void*, uint8_t*) {}

} // namespace

bool borrowFrame(AVFrame& frame, const uint8_t* data, int32_t pitch, int width, int height,
                 AVPixelFormat format)
{
    // Lets one AVFrame be used again for frame after frame. The memory must outlive the borrowing,
    // as it is not copied.
    av_frame_unref(&frame);
    // The conversion only reads a source frame's memory.
    frame.buf[0] = av_buffer_create(const_cast<uint8_t*>(data), 1, keepMemory, nullptr, 0);
    if (!frame.buf[0])
        return false;
    // The real address and pitch go here; the buffer of size 1 merely makes the frame count as one
    // with a buffer.
    frame.data[0] = const_cast<uint8_t*>(data);
    frame.linesize[0] = pitch;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    return true;
}

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string ffmpegUrl(const std::string& path, bool output)
{
    if (path == "-")
        return output ? "pipe:1" : "pipe:0";
    return "file:" + path;
}

bool isRgbFormat(AVPixelFormat format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // A format without a descriptor, such as AV_PIX_FMT_NONE, counts as not RGB.
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

AVPixelFormat withoutJpegRange(AVPixelFormat format, bool* wasJpeg)
{
    // Formats not listed come back unchanged with *wasJpeg false; AV_PIX_FMT_YUVJ420P gives
    // AV_PIX_FMT_YUV420P and true.
    AVPixelFormat plain = format;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: plain = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: plain = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: plain = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ440P: plain = AV_PIX_FMT_YUV440P; break;
    case AV_PIX_FMT_YUVJ411P: plain = AV_PIX_FMT_YUV411P; break;
    default: break;
    }
    if (wasJpeg)
        *wasJpeg = plain != format;
    return plain;
}
