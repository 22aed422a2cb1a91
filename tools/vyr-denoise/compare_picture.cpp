#include "compare_picture.h"

#include "ffmpeg_util.h"
#include "output_file.h"
#include "tool_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

ComparePicture::ComparePicture(std::string path, int width, int height, int64_t frame, bool exact,
                               bool split)
    : path_(std::move(path)), width_(width), height_(height), frame_(frame), exact_(exact),
      split_(split), input_(static_cast<size_t>(width) * height * 4), output_(input_.size()),
      file_(std::make_unique<OutputFile>(path_))
{
}

namespace {

void copyPacked(std::vector<uint8_t>& to, const uint8_t* bgra, int32_t pitch, int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(to.data() + static_cast<size_t>(y) * width * 4,
                    bgra + static_cast<ptrdiff_t>(pitch) * y, static_cast<size_t>(width) * 4);
}

} // namespace

void ComparePicture::captureInput(int64_t index, const uint8_t* bgra, int32_t pitch)
{
    copyPacked(input_, bgra, pitch, width_, height_);
    inputIndex_ = index;
}

void ComparePicture::captureOutput(int64_t index, const uint8_t* bgra, int32_t pitch)
{
    copyPacked(output_, bgra, pitch, width_, height_);
    outputIndex_ = index;
}

void ComparePicture::check(int64_t framesSeen) const
{
    if (inputIndex_ < 0 || inputIndex_ != outputIndex_)
        fail(path_, true,
             "frame " + std::to_string(frame_) + " for the picture does not exist (the input has " +
                 std::to_string(framesSeen) + " frames)");
    if (inputIndex_ != frame_)
        std::fprintf(stderr,
                     "vyr-denoise: %s: shows frame %lld, the last one: the input has fewer frames "
                     "than it states\n",
                     describeFile(path_, true).c_str(), static_cast<long long>(inputIndex_));
}

void ComparePicture::write()
{
    const int w = split_ ? width_ : 2 * width_;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * height_ * 4);
    const size_t row = static_cast<size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
        uint8_t* to = picture.data() + static_cast<size_t>(y) * w * 4;
        const uint8_t* in = input_.data() + y * row;
        const uint8_t* out = output_.data() + y * row;
        if (split_) {
            const int half = width_ / 2;
            std::memcpy(to, in, static_cast<size_t>(half) * 4);
            std::memcpy(to + half * 4, out + half * 4, row - static_cast<size_t>(half) * 4);
            if (half > 0)
                std::memset(to + (half - 1) * 4, 255, 4); // the seam
        } else {
            std::memcpy(to, in, row);
            std::memcpy(to + row, out, row);
        }
    }
    writePng(*file_, picture.data(), w, height_, w * 4);
}

void ComparePicture::publish()
{
    file_->commit();
}

void writePng(OutputFile& file, const uint8_t* bgra, int width, int height, int32_t pitch)
{
    const std::string& path = file.target();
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
        uint8_t* to = frame->data[0] + static_cast<ptrdiff_t>(frame->linesize[0]) * y;
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[4 * x + 2];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x];
        }
    }
    frame->pts = 0;
    r = avcodec_send_frame(enc.get(), frame.get());
    if (r >= 0)
        r = avcodec_send_frame(enc.get(), nullptr);
    if (r >= 0)
        r = avcodec_receive_packet(enc.get(), packet.get());
    if (r < 0)
        fail(path, true, "cannot encode the PNG picture (" + avError(r) + ")");

    const uint8_t* data = packet->data;
    size_t left = static_cast<size_t>(packet->size);
    while (left > 0) {
        const ssize_t n = ::write(file.descriptor(), data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(path, true, "cannot write (" + systemError(errno) + ")");
        data += n;
        left -= static_cast<size_t>(n);
    }
}
