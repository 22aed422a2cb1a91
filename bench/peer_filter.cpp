/*
 * Runs an FFmpeg filter chain on single BGRA frames of one fixed size. The constructor builds a
 * graph that leads from a buffer source through the described filters to a buffer sink, and run
 * copies a frame in, pushes it, pulls at most one result and copies that out. The input and output
 * frames are reused from call to call. FFmpeg failures reach the caller as std::runtime_error.
 */
#include "peer_filter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <stdexcept>

namespace {
// FFmpeg reports errors as negative numbers; zero and positive results pass.
void check(int result, const char* what)
{
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string("peer filter: ") + what + ": " + text);
    }
}
} // namespace

PeerFilter::PeerFilter(int width, int height, const std::string& description)
    : width_(width), height_(height)
{
    graph_ = avfilter_graph_alloc();
    input_ = av_frame_alloc();
    output_ = av_frame_alloc();
    if (!graph_ || !input_ || !output_)
        throw std::runtime_error("peer filter: out of memory");
    graph_->nb_threads = 1; // one core, as our filter runs
    try {
        const std::string args = "video_size=" + std::to_string(width) + "x" +
                                 std::to_string(height) +
                                 ":pix_fmt=" + std::to_string(AV_PIX_FMT_BGRA) + ":time_base=1/25";
        check(avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                           args.c_str(), nullptr, graph_),
              "buffer");
        check(avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_),
              "buffersink");
        // Restricts the sink to BGRA, so the graph converts back after a chain that ends in
        // another format, such as gbrp. The copy of 4 * width_ bytes per row in run depends on it.
        // AV_PIX_FMT_NONE ends the list.
        const enum AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
        check(av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE,
                                  AV_OPT_SEARCH_CHILDREN),
              "sink format");
        // The names are seen from the chain: outputs is the open end of the source, which feeds
        // the chain's "in", and inputs is the sink that takes its "out".
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        const int parsed =
            avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr);
        // The lists are freed before the result is checked, so a description that fails to parse
        // does not leak them.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        check(parsed, description.c_str());
        check(avfilter_graph_config(graph_, nullptr), "config");

        input_->format = AV_PIX_FMT_BGRA;
        input_->width = width;
        input_->height = height;
        // Format and size must be set before this call. FFmpeg chooses the row alignment, so
        // linesize can exceed 4 * width.
        check(av_frame_get_buffer(input_, 0), "frame buffer");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so everything is released
        // here.
        av_frame_free(&input_);
        av_frame_free(&output_);
        avfilter_graph_free(&graph_);
        throw;
    }
}

PeerFilter::~PeerFilter()
{
    av_frame_free(&input_);
    av_frame_free(&output_);
    // Also frees source_ and sink_, which belong to the graph.
    avfilter_graph_free(&graph_);
}

bool PeerFilter::run(const uint8_t* source, int sourcePitch, uint8_t* destination,
                     int destinationPitch)
{
    // The graph may still hold the buffer of the previous frame, since the push below keeps our
    // reference as well. This gives input_ a buffer of its own where it is shared, so that a frame
    // still in use is not overwritten.
    check(av_frame_make_writable(input_), "writable");
    for (int y = 0; y < height_; ++y)
        std::memcpy(input_->data[0] + static_cast<ptrdiff_t>(input_->linesize[0]) * y,
                    source + static_cast<ptrdiff_t>(sourcePitch) * y,
                    static_cast<size_t>(4 * width_));
    input_->pts = pts_++;
    check(av_buffersrc_add_frame_flags(source_, input_, AV_BUFFERSRC_FLAG_KEEP_REF), "add");
    const int got = av_buffersink_get_frame(sink_, output_);
    // The graph wants more input before it delivers. This code is negative too, so it must be
    // caught before check; the destination is left untouched.
    if (got == AVERROR(EAGAIN))
        return false;
    check(got, "get");
    for (int y = 0; y < height_; ++y)
        std::memcpy(destination + static_cast<ptrdiff_t>(destinationPitch) * y,
                    output_->data[0] + static_cast<ptrdiff_t>(output_->linesize[0]) * y,
                    static_cast<size_t>(4 * width_));
    // Drops the reference to the result, so its buffer can be reused and output_ is empty for the
    // next call.
    av_frame_unref(output_);
    return true;
}
