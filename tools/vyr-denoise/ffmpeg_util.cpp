#include "ffmpeg_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool showLog = false;
char lastError[256] = {};

void logCallback(void* object, int level, const char* format, va_list args)
{
    if (level <= AV_LOG_ERROR) {
        va_list copy;
        va_copy(copy, args);
        char text[sizeof lastError];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        size_t n = std::strlen(text);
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
    lastError[0] = '\0';
    return text;
}

std::string failureText(int code)
{
    const std::string message = lastLibraryError();
    return message.empty() ? avError(code) : message;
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
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

AVPixelFormat withoutJpegRange(AVPixelFormat format, bool* wasJpeg)
{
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
