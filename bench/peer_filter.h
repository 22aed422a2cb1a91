#pragma once
// A peer filter for the benchmarks: an FFmpeg filter graph "buffer ->
// <description> -> buffersink" on BGRA frames of one size, run on the calling
// thread only. The graph converts formats itself where the filter needs
// planar input, so the conversions are part of the peer's cost, as they would
// be for a host that hands over 32-bit frames.
#include <cstdint>
#include <string>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class PeerFilter {
public:
    // description: a filter chain such as "hqdn3d=4:3:6:4.5"; throws
    // std::runtime_error when the graph cannot be built.
    PeerFilter(int width, int height, const std::string& description);
    ~PeerFilter();
    PeerFilter(const PeerFilter&) = delete;
    PeerFilter& operator=(const PeerFilter&) = delete;

    // Feeds one frame and copies the next output frame, if the graph has one,
    // to destination. Answers whether it wrote a frame.
    bool run(const uint8_t* source, int sourcePitch, uint8_t* destination, int destinationPitch);

private:
    int width_, height_;
    int64_t pts_ = 0;
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* input_ = nullptr;
    AVFrame* output_ = nullptr;
};
