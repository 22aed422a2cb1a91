#pragma once
// The reader's library conversion to BGRA, set up as the reader sets it up
// (its flags, slice threads and colour details), for the tests and benchmarks
// of the tool's own conversion.
#include "ffmpeg_util.h"

namespace toolsupport {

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

} // namespace toolsupport
