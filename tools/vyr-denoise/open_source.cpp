#include "open_source.h"

#include "options.h"
#include "raw_frames.h"
#include "video_reader.h"

std::unique_ptr<FrameSource> openSource(const Options& o, VideoReader** video)
{
    if (video)
        *video = nullptr;
    if (o.raw())
        return std::make_unique<RawFrameReader>(o.files[0], o.width, o.height);
    auto reader = std::make_unique<VideoReader>(o.files[0]);
    if (video)
        *video = reader.get();
    return reader;
}
