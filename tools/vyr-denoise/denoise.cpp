#include "commands.h"
#include "compare_picture.h"
#include "open_source.h"
#include "options.h"
#include "output_file.h"
#include "pipeline.h"
#include "progress.h"
#include "raw_frames.h"
#include "settings.h"
#include "tool_error.h"
#include "video_files.h"

#include "core/script.h"
#include "filter/filter_instance.h"
#include "platform/resources.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

std::atomic<int> interrupted{0};
std::atomic<int> pipelineStopped{0};

bool flushStdout()
{
    // fflush can succeed after an earlier write has failed, as the lost text is no longer in the
    // buffer; ferror still remembers that failure.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // Kept before the next calls, which may change errno.
    const int error = errno;
    std::fprintf(stderr, "vyr-denoise: standard output: cannot write (%s)\n",
                 systemError(error).c_str());
    return false;
}

namespace {

// While the filter is built, whatever it prints on stdout (a GPU shader that
// does not build says so there) goes to stderr, so that frames written to
// stdout stay clean.
class StdoutToStderr {
public:
    StdoutToStderr()
    {
        // Text already buffered belongs to the real stdout and must leave before the descriptor is
        // switched.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0)
            dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr()
    {
        // Both buffers are emptied while the descriptor still leads to stderr; later, their text
        // would land among the frames.
        std::cout.flush();
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    // A duplicate of the real stdout, closed by the destructor; negative when dup failed, and then
    // nothing was redirected.
    int saved_;
};

std::unique_ptr<FilterInstance> makeInstance(const Options& o, const VideoSource* video = nullptr)
{
    // The GPU denoisers, and with them a GL context, only for a run that
    // asks for them.
    auto instance =
        std::make_unique<FilterInstance>(platform::thisModule(), FilterInstance::CpuOnly{});
    if (runAsksForGpu(o)) {
        try {
            StdoutToStderr guard;
            instance->addGpuDenoisers();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            std::fprintf(stderr, "vyr-denoise: no OpenGL context could be made (EGL); install "
                                 "Mesa's EGL and DRI drivers (scripts/install-deps build)\n");
        }
    }
    if (o.threads)
        instance->threads = *o.threads;
    std::vector<std::string> notes;
    applySettings(*instance, o, notes);
    if (video)
        instance->colourMatrix = static_cast<int32_t>(video->ycbcrMatrix());
    for (const std::string& note : notes)
        say(note);
    return instance;
}

// The outputs must not be the input or each other, under any name, also
// where a standard stream is one of the files.
void refuseSameFile(const Options& o)
{
    const FileIdentity in(o.files[0], STDIN_FILENO);
    const FileIdentity out(o.files[1], STDOUT_FILENO);
    if (out.sameAs(in))
        fail(o.files[1], true, "is the input file too; write the result elsewhere");
    if (o.compare.empty())
        return;
    const FileIdentity picture(o.compare, STDOUT_FILENO);
    if (picture.sameAs(in))
        fail(o.compare, true, "the picture would replace the input file; name another one");
    if (picture.sameAs(out))
        fail(o.compare, true, "the picture would replace the output file; name another one");
}

} // namespace

int runDenoise(const Options& o)
{
    if (o.printConfig) {
        if (!o.files.empty())
            throw ToolError("--print-config prints the settings and stops; give it no files");
        auto instance = makeInstance(o);
        char text[256] = {};
        writeScript(*instance, text, sizeof text);
        std::printf("%s\n", text);
        // The editor saves the period only as the careful switch's value.
        if (o.period && !instance->carefulSceneChanges)
            std::fprintf(stderr,
                         "vyr-denoise: --period is not in the printed command: it is saved only "
                         "with careful scene-change processing (--careful)\n");
        instance->deinit();
        return flushStdout() ? 0 : 1;
    }

    VideoSource* video = nullptr;
    std::unique_ptr<FrameSource> source = openSource(o, &video);
    const int width = source->width(), height = source->height();
    refuseSameFile(o);
    std::unique_ptr<FilterInstance> instance = makeInstance(o, video);

    std::unique_ptr<FrameSink> sink;
    VideoSink* writer = nullptr;
    if (video) {
        EncodeSettings encode;
        encode.codec = o.codec;
        encode.crf = o.crf ? *o.crf : -1;
        encode.lossless = o.lossless;
        auto w = videoFiles("write video files", o.verbose).openWriter(o.files[1], *video, encode);
        writer = w.get();
        sink = std::move(w);
    } else {
        sink = std::make_unique<RawFrameWriter>(o.files[1], width, height);
    }

    const int64_t hint = source->frameCountHint();
    std::optional<ComparePicture> compare;
    if (!o.compare.empty())
        compare.emplace(videoFiles("write the picture", o.verbose), o.compare, width, height,
                        o.compareFrame ? *o.compareFrame : (hint > 0 ? hint / 2 : 0),
                        o.compareFrame.has_value(), o.compareSplit);

    Progress progress(!o.quiet, hint);
    // The GPU cannot take every frame size (its largest texture, its
    // memory); as --gpu promises, the CPU serves then.
    auto start = [&](const FramePair& frames) {
        try {
            instance->start(frames);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            if (!instance->useGPU)
                throw;
            std::fprintf(stderr,
                         "vyr-denoise: the GPU cannot run %s on %dx%d frames (beyond its texture "
                         "limits); the CPU one serves\n",
                         describeAlgorithm(instance->algorithm).c_str(), width, height);
            instance->useGPU = false;
            instance->start(frames);
        }
    };
    const int64_t count = runPipeline({.source = *source,
                                       .sink = *sink,
                                       .video = video,
                                       .writer = writer,
                                       .instance = *instance,
                                       .compare = compare ? &*compare : nullptr,
                                       .progress = progress,
                                       .start = start});
    progress.finish();

    // An input without frames is a failure upstream, not an empty result.
    if (count == 0)
        fail(o.files[0], false, "has no frames");
    finishInput(*source, o, writer ? writer->repairs() : CopyRepairs{});
    if (compare)
        compare->check(count);
    // Both complete before either appears under its name.
    sink->finish();
    if (compare)
        compare->write();
    sink->publish();
    if (compare)
        compare->publish();
    instance->deinit();
    return 0;
}
