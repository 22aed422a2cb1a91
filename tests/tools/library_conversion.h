#pragma once
// The library conversions to and from BGRA, set up as the reader and the
// writer set them up (their flags, slice threads and colour details), and
// frames of the library's, for the tests and benchmarks of the tool's own
// conversions.
#include "ffmpeg_util.h"

#include <memory>

namespace toolsupport {

// Every matrix the library has a table for.
constexpr int kColourSpaces[] = {SWS_CS_ITU709,    SWS_CS_FCC,    SWS_CS_ITU601,
                                 SWS_CS_SMPTE240M, SWS_CS_BT2020, AVCOL_SPC_UNSPECIFIED};

// The planar formats both conversions take, and their chroma subsampling.
struct Layout {
    AVPixelFormat format;
    int shiftX, shiftY;
};
constexpr Layout kLayouts[] = {
    {AV_PIX_FMT_YUV420P, 1, 1}, {AV_PIX_FMT_YUV422P, 1, 0}, {AV_PIX_FMT_YUV444P, 0, 0}};

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// Null without memory.
inline Frame makeFrame(AVPixelFormat format, int width, int height)
{
    Frame frame(av_frame_alloc());
    if (!frame)
        return frame;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        frame.reset();
    return frame;
}

// Null when the library refuses the settings.
inline SwsContext* libraryToBgra(int width, int height, AVPixelFormat format, int colourSpace,
                                 bool fullRange, int threads = kConversionThreads)
{
    SwsContext* s =
        makeScaler(width, height, format, width, height, AV_PIX_FMT_BGRA, kFlagsToBgra, threads);
    if (s)
        sws_setColorspaceDetails(s, sws_getCoefficients(colourSpace), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return s;
}

// Into a limited-range YCbCr format in one of the library's matrices.
inline SwsContext* libraryFromBgra(int width, int height, AVPixelFormat format, int colourSpace,
                                   int threads = kWriterConversionThreads)
{
    SwsContext* s =
        makeScaler(width, height, AV_PIX_FMT_BGRA, width, height, format, kFlagsFromBgra, threads);
    if (s)
        sws_setColorspaceDetails(s, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(colourSpace), 0, 0, 1 << 16, 1 << 16);
    return s;
}

} // namespace toolsupport
