#include "ffmpeg_util.h"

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
