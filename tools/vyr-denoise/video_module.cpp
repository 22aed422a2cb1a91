// The video module: VideoReader, VideoWriter and the PNG encoder behind the
// tool's own interface (video_files.h).
#include "ffmpeg_util.h"
#include "tool_error.h"
#include "video_files.h"
#include "video_reader.h"
#include "video_writer.h"

#include <new>
#include <type_traits>
#include <utility>

namespace {

// Both flags belong to the caller and are set by the entry point. A null pointer counts as a flag
// that is not set.
const std::atomic<int>* interruptFlag = nullptr;
const std::atomic<int>* stopFlag = nullptr;

// Owns an AVPacket while it crosses an interface that names no FFmpeg type; Writer::copyPacket
// unwraps it again.
class Packet final : public CopiedPacket {
public:
    explicit Packet(std::unique_ptr<AVPacket, PacketDeleter> p) : packet(std::move(p)) {}
    std::unique_ptr<AVPacket, PacketDeleter> packet;
};

// Forwards to a VideoReader, which is a public member because Writer needs the FFmpeg side of its
// source and not just the VideoSource interface.
class Reader final : public VideoSource {
public:
    Reader(const std::string& path, bool strict) : reader(path, strict) {}

    const std::string& name() const override { return reader.name(); }
    int width() const override { return reader.width(); }
    int height() const override { return reader.height(); }
    int64_t frameCountHint() const override { return reader.frameCountHint(); }
    bool read(uint8_t* bgra, int32_t pitch, FrameInfo& info) override
    {
        return reader.read(bgra, pitch, info);
    }
    void checkComplete() const override { reader.checkComplete(); }
    int64_t damaged() const override { return reader.damaged(); }
    ColourMatrix ycbcrMatrix() const override { return reader.colour().ycbcrMatrix(); }

    std::unique_ptr<CopiedPacket> takePacket() override
    {
        AVPacket* p = reader.takePacket();
        // Null says only that nothing is queued now; a later read may demux more packets.
        if (!p)
            return nullptr;
        // The reader's packet goes back at once; the writer gets its own
        // reference to the same data.
        std::unique_ptr<AVPacket, PacketDeleter> copy(av_packet_clone(p));
        // recycle drops the reader's reference, but the clone holds its own, so the data stays. It
        // comes before the null check so that p returns to the reader even when cloning failed.
        reader.recycle(p);
        if (!copy)
            throw std::bad_alloc();
        return std::make_unique<Packet>(std::move(copy));
    }

    VideoReader reader;
};

class Writer final : public VideoSink {
public:
    Writer(const std::string& path, Reader& source, const EncodeSettings& settings)
        : writer(path, source.reader, settings)
    {
    }

    void write(const uint8_t* bgra, int32_t pitch, const FrameInfo& info) override
    {
        writer.write(bgra, pitch, info);
    }
    void finish() override { writer.finish(); }
    void publish() override { writer.publish(); }
    void copyPacket(CopiedPacket& packet) override
    {
        // The cast holds only for packets made by Reader::takePacket. The Packet object keeps
        // owning the AVPacket after its data is used up.
        writer.copyPacket(static_cast<Packet&>(packet).packet.get());
    }
    CopyRepairs repairs() const override { return writer.repairs(); }

private:
    VideoWriter writer;
};

class Files final : public VideoFiles {
public:
    std::unique_ptr<VideoSource> openReader(const std::string& path, bool strict) const override
    {
        return std::make_unique<Reader>(path, strict);
    }
    std::unique_ptr<VideoSink> openWriter(const std::string& path, VideoSource& source,
                                          const EncodeSettings& settings) const override
    {
        // The cast needs a source that came from openReader of this module.
        return std::make_unique<Writer>(path, static_cast<Reader&>(source), settings);
    }
    std::vector<uint8_t> encodePng(const std::string& path, const uint8_t* bgra, int width,
                                   int height, int32_t pitch) const override;
};

std::vector<uint8_t> Files::encodePng(const std::string& path, const uint8_t* bgra, int width,
                                      int height, int32_t pitch) const
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        fail(path, true, "FFmpeg has no PNG encoder here");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> enc(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!enc || !frame || !packet)
        throw std::bad_alloc();
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = AV_PIX_FMT_RGB24;
    // A single picture has no timing, but the encoder wants a valid time base to open.
    enc->time_base = {1, 1};
    int r = avcodec_open2(enc.get(), codec, nullptr);
    if (r < 0)
        fail(path, true, "cannot open the PNG encoder (" + avError(r) + ")");
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bgra + static_cast<ptrdiff_t>(pitch) * y;
        // FFmpeg may pad its rows for alignment, so the step is linesize and not 3 * width.
        uint8_t* to = frame->data[0] + static_cast<ptrdiff_t>(frame->linesize[0]) * y;
        for (int x = 0; x < width; ++x) {
            // Reverses blue, green, red and drops the fourth byte: pixel 1 takes source bytes 6,
            // 5, 4 into bytes 3, 4, 5.
            to[3 * x] = from[4 * x + 2];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x];
        }
    }
    frame->pts = 0;
    r = avcodec_send_frame(enc.get(), frame.get());
    // The null frame ends the input, so the encoder gives out the picture even if it held it back.
    // The first error stays in r and skips the later steps.
    if (r >= 0)
        r = avcodec_send_frame(enc.get(), nullptr);
    if (r >= 0)
        r = avcodec_receive_packet(enc.get(), packet.get());
    if (r < 0)
        fail(path, true, "cannot encode the PNG picture (" + avError(r) + ")");
    // Copied out, because the packet and its data are freed on return.
    return std::vector<uint8_t>(packet->data, packet->data + packet->size);
}

} // namespace

int interruptCallback(void*)
{
    // FFmpeg polls this during blocking calls and gives the call up on a nonzero answer, which
    // then comes back to the reader or writer as an error.
    return (interruptFlag && interruptFlag->load()) || (stopFlag && stopFlag->load()) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) const VideoFiles*
vyrDenoiseVideoFiles(int version, bool verbose, const std::atomic<int>* interrupted,
                     const std::atomic<int>* stopped)
{
    // Checked before anything is stored or set up, so a refused load leaves the module as it was.
    if (version != kVideoFilesVersion)
        return nullptr;
    interruptFlag = interrupted;
    stopFlag = stopped;
    captureLibraryLog(verbose);
    // Has no state of its own and lives to the end of the process; the caller does not own the
    // pointer.
    static const Files files;
    return &files;
}
// The loader casts an untyped symbol to VideoFilesEntry, so a differing signature would otherwise
// show up only as a broken call at run time.
static_assert(std::is_same_v<decltype(&vyrDenoiseVideoFiles), VideoFilesEntry>);
