#pragma once
// The reader's library conversion to BGRA, set up as the reader sets it up
// (its flags, slice threads and colour details), for the tests and benchmarks
// of the tool's own conversion.
#include "ffmpeg_util.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <utility>

namespace toolsupport {

// Null when the library refuses the settings.
inline SwsContext* libraryToBgra(int width, int height, AVPixelFormat format, int colourSpace,
                                 bool fullRange, int threads = kConversionThreads)
{
    SwsContext* s = sws_alloc_context();
    const std::pair<const char*, int64_t> settings[] = {{"srcw", width},
                                                        {"srch", height},
                                                        {"src_format", format},
                                                        {"dstw", width},
                                                        {"dsth", height},
                                                        {"dst_format", AV_PIX_FMT_BGRA},
                                                        {"sws_flags", kFlagsToBgra},
                                                        {"threads", threads}};
    for (const auto& [name, value] : settings)
        if (av_opt_set_int(s, name, value, 0) < 0) {
            sws_freeContext(s);
            return nullptr;
        }
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        sws_freeContext(s);
        return nullptr;
    }
    sws_setColorspaceDetails(s, sws_getCoefficients(colourSpace), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return s;
}

} // namespace toolsupport
