/*
 * Opens the input of a run and settles the account on it after the last frame. openSource() picks
 * a raw or a video reader by the options and refuses frames too big for the filter before the
 * caller gets the source. finishInput() belongs after the last read, when the source's damage
 * count and the caller's packet repairs are final. Failures leave as exceptions; damage that was
 * repaired is only reported.
 */
#include "open_source.h"

#include "options.h"
#include "raw_frames.h"
#include "tool_error.h"
#include "video_files.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace {

// The filter computes byte offsets of a frame in 32-bit integers.
void checkFrameSize(const FrameSource& source)
{
    // Widened before multiplying: 32768x32768 gives 4294967296, more than 32 bits hold.
    // 23170x23170 gives 2147395600 and just passes.
    const int64_t bytes = int64_t{source.width()} * source.height() * 4;
    if (bytes > INT32_MAX)
        fail(source.name(), false,
             std::to_string(source.width()) + "x" + std::to_string(source.height()) +
                 " frames are too big for the filter (at most 2 GB a frame)");
}

// Names that raw frames usually have: no extension, or one of raw pixels.
bool looksRaw(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "clips.d/frames" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return true;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* raw : {"raw", "bgra", "bgr0", "rgba", "rgb", "bgr", "yuv", "data", "bin"})
        if (extension == raw)
            return true;
    return false;
}

std::unique_ptr<FrameSource> open(const Options& o, VideoSource** video)
{
    if (video)
        *video = nullptr;
    if (o.raw())
        return std::make_unique<RawFrameReader>(o.files[0], o.width, o.height);
    std::unique_ptr<VideoSource> reader;
    try {
        reader = videoFiles("read video files", o.verbose).openReader(o.files[0], o.strict);
    } catch (const ToolError& e) {
        // The hint about --size hangs on this wording of the message, so the two must change
        // together. Other failures go on unchanged.
        const std::string what = e.what();
        if (what.find("cannot open as a video file") == std::string::npos || !looksRaw(o.files[0]))
            throw;
        throw ToolError(what + "; for raw BGRA frames give their size: --size WxH");
    }
    // The return below moves ownership, not the object, so this pointer stays good while the
    // caller keeps the source.
    if (video)
        *video = reader.get();
    return reader;
}

} // namespace

std::unique_ptr<FrameSource> openSource(const Options& o, VideoSource** video)
{
    std::unique_ptr<FrameSource> source = open(o, video);
    checkFrameSize(*source);
    return source;
}

void finishInput(const FrameSource& source, const Options& o, const CopyRepairs& repairs)
{
    // Throws for an input cut off, so the summary below is said only for a complete one.
    source.checkComplete();
    auto count = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    // With --strict only what the decoder concealed by itself is left.
    std::string done;
    if (const int64_t n = source.damaged())
        done = count(n, "damaged place", "damaged places") + " in the video concealed or skipped";
    if (repairs.mended > 0)
        done += (done.empty() ? "" : ", ") +
                count(repairs.mended, "audio or subtitle packet", "audio or subtitle packets") +
                " with damaged timestamps mended";
    if (repairs.dropped > 0)
        done += (done.empty() ? "" : ", ") +
                count(repairs.dropped, "audio or subtitle packet", "audio or subtitle packets") +
                " that the output refused left out";
    if (!done.empty())
        say(describeFile(source.name(), false) + ": " + done +
            (o.strict ? "" : " (--strict stops at the first)"));
}
