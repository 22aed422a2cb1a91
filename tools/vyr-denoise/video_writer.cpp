#include "video_writer.h"

#include "commands.h"
#include "tool_error.h"
#include "video_reader.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool containerHolds(const AVOutputFormat* container, AVCodecID codec)
{
    // A negative answer means the muxer does not say; let the header decide.
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// Only where the muxer says so: a default must not be a guess.
bool containerSurelyHolds(const AVOutputFormat* container, AVCodecID codec)
{
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) == 1;
}

const AVCodec* chooseEncoder(const std::string& path, const AVOutputFormat* container,
                             const EncodeSettings& settings)
{
    if (!settings.codec.empty()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
        if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
            fail(path, true,
                 "unknown video encoder '" + settings.codec +
                     "' (ffmpeg -encoders lists those available)");
        return codec;
    }
    const std::string ext = extensionOf(path);
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (settings.lossless) {
        if (ffv1 && (ext == "mkv" || containerSurelyHolds(container, AV_CODEC_ID_FFV1)))
            return ffv1;
        if (x264 && containerSurelyHolds(container, AV_CODEC_ID_H264))
            return x264;
        fail(path, true, "no lossless encoder for the ." + ext + " container; use .mkv");
    }
    if (x264 && (ext == "mp4" || ext == "mkv" || ext == "mov" || ext == "m4v" ||
                 containerSurelyHolds(container, AV_CODEC_ID_H264)))
        return x264;
    const AVCodecID id =
        av_guess_codec(container, nullptr, path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec)
        fail(path, true, "no video encoder for the ." + ext + " container; name one with --codec");
    return codec;
}

// "audio stream 1 (aac)"
std::string streamName(const AVStream* stream)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(stream->codecpar->codec_id);
    const char* kind = av_get_media_type_string(stream->codecpar->codec_type);
    return std::string(kind ? kind : "data") + " stream " + std::to_string(stream->index) + " (" +
           (d ? d->name : "?") + ")";
}

bool supports(const AVCodec* codec, AVPixelFormat format)
{
    if (!codec->pix_fmts)
        return true;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The encoder's pixel format: the source's own where the encoder takes it,
// else the nearest one it has.
AVPixelFormat choosePixelFormat(const AVCodec* codec, const VideoColour& colour)
{
    AVPixelFormat wanted = withoutJpegRange(colour.format);
    if (isRgbFormat(wanted) || wanted == AV_PIX_FMT_NONE)
        wanted = AV_PIX_FMT_BGR0;
    if (supports(codec, wanted))
        return wanted;
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    if (!isRgbFormat(wanted) && supports(codec, AV_PIX_FMT_YUV420P) &&
        withoutJpegRange(colour.format) == AV_PIX_FMT_YUV420P)
        return AV_PIX_FMT_YUV420P;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, wanted, 0, nullptr);
}

} // namespace

VideoWriter::VideoWriter(std::string path, VideoReader& source, const EncodeSettings& settings)
    : path_(std::move(path)), source_(source)
{
    try {
        open(settings);
    } catch (...) {
        close();
        throw;
    }
}

void VideoWriter::open(const EncodeSettings& settings)
{
    VideoReader& source = source_;
    if (path_ == "-")
        fail(path_, true,
             "a video file needs a name with an extension (raw frames go to standard output with "
             "--size)");
    if (extensionOf(path_).empty())
        fail(path_, true, "has no extension to tell the container from (.mkv, .mp4, ...)");
    int r = avformat_alloc_output_context2(&format_, nullptr, nullptr, path_.c_str());
    if (r < 0 || !format_)
        fail(path_, true,
             "cannot tell the container from the extension '." + extensionOf(path_) + "'");
    if (format_->oformat->flags & AVFMT_NOFILE)
        fail(path_, true, "the extension '." + extensionOf(path_) + "' is not a video container");
    const AVCodec* codec = chooseEncoder(path_, format_->oformat, settings);
    if (!containerHolds(format_->oformat, codec->id))
        fail(path_, true,
             std::string("the ") + format_->oformat->name + " container cannot hold " +
                 codec->name + " video");

    encoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!encoder_ || !frame_ || !packet_)
        throw std::bad_alloc();

    const VideoColour& in = source.colour();
    AVCodecContext* enc = encoder_.get();
    enc->width = source.width();
    enc->height = source.height();
    enc->sample_aspect_ratio = source.sampleAspect();
    enc->pix_fmt = choosePixelFormat(codec, in);
    enc->time_base = source.timeBase();
    if (source.frameRate().num > 0)
        enc->framerate = source.frameRate();
    if (enc->time_base.num <= 0 || enc->time_base.den <= 0)
        enc->time_base = enc->framerate.num > 0 ? av_inv_q(enc->framerate) : AVRational{1, 25};
    if (isRgbFormat(enc->pix_fmt)) {
        enc->colorspace = AVCOL_SPC_RGB;
        enc->color_range = AVCOL_RANGE_JPEG;
    } else if (isRgbFormat(withoutJpegRange(in.format))) {
        enc->colorspace = AVCOL_SPC_BT709;
        enc->color_range = AVCOL_RANGE_MPEG;
    } else {
        // Back into the source's own matrix and range, tagged as the source was.
        enc->colorspace = in.matrix;
        enc->color_range = in.fullRange() ? AVCOL_RANGE_JPEG : in.range;
    }
    enc->color_primaries = in.primaries;
    enc->color_trc = in.transfer;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const bool x264 = std::strcmp(codec->name, "libx264") == 0;
    if (settings.crf >= 0) {
        if (!av_opt_find(enc->priv_data, "crf", nullptr, 0, 0))
            fail(path_, true, std::string("the ") + codec->name + " encoder takes no --crf");
        av_opt_set_int(enc->priv_data, "crf", settings.crf, 0);
    } else if (settings.lossless && x264) {
        av_opt_set_int(enc->priv_data, "qp", 0, 0);
    } else if (x264) {
        av_opt_set_int(enc->priv_data, "crf", 16, 0); // visually lossless
    }
    if (x264) {
        // x264 holds every look-ahead frame (about 6 MB at 1920x1080) and,
        // with frame threads, a set of reference frames per thread (about
        // 20 MB each). Slice threads share one set: 8 of them with 5 frames
        // of look-ahead encode as fast as 4 frame threads with 20 at under
        // half the memory (about 170 MB less at 1920x1080), and the
        // look-ahead still feeds the macroblock tree. A fixed count keeps
        // the output the same on every machine.
        enc->thread_count = 8;
        av_opt_set_int(enc->priv_data, "rc-lookahead", 5, 0);
        av_opt_set(enc->priv_data, "x264-params", "sliced-threads=1", 0);
    }
    if (codec->id == AV_CODEC_ID_FFV1) {
        av_opt_set_int(enc, "level", 3, 0);
        av_opt_set_int(enc->priv_data, "slicecrc", 1, 0);
        // Its 4 slices on 4 threads: the same output, a third less time.
        enc->thread_count = 4;
        enc->thread_type = FF_THREAD_SLICE;
    }
    lastLibraryError();
    r = avcodec_open2(enc, codec, nullptr);
    if (r < 0)
        fail(path_, true,
             std::string("cannot open the ") + codec->name + " encoder for " +
                 std::to_string(enc->width) + "x" + std::to_string(enc->height) + " " +
                 av_get_pix_fmt_name(enc->pix_fmt) + " (" + failureText(r) + ")");

    videoOut_ = avformat_new_stream(format_, nullptr);
    if (!videoOut_)
        throw std::bad_alloc();
    avcodec_parameters_from_context(videoOut_->codecpar, enc);
    videoOut_->time_base = enc->time_base;
    videoOut_->avg_frame_rate = enc->framerate;
    videoOut_->sample_aspect_ratio = enc->sample_aspect_ratio;
    AVFormatContext* in_format = source.format();
    AVStream* videoIn = in_format->streams[source.videoStream()];
    av_dict_copy(&videoOut_->metadata, videoIn->metadata, 0);
    videoOut_->disposition = videoIn->disposition;
    // The display matrix of phone video and the like: the frames are not
    // rotated, so the player still has to be told.
    for (int i = 0; i < videoIn->nb_side_data; ++i) {
        const AVPacketSideData& side = videoIn->side_data[i];
        if (side.type == AV_PKT_DATA_CPB_PROPERTIES)
            continue; // describes the source's encoder, not ours
        uint8_t* data = av_stream_new_side_data(videoOut_, side.type, side.size);
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, side.data, side.size);
    }

    streamMap_.assign(in_format->nb_streams, -1);
    for (unsigned i = 0; i < in_format->nb_streams; ++i) {
        AVStream* ist = in_format->streams[i];
        if (static_cast<int>(i) == source.videoStream() ||
            !VideoReader::copiedKind(ist->codecpar->codec_type))
            continue;
        const std::string what = streamName(ist);
        if (!containerHolds(format_->oformat, ist->codecpar->codec_id))
            fail(path_, true,
                 std::string("the ") + format_->oformat->name + " container cannot hold the " +
                     what + "; choose another extension, e.g. .mkv");
        AVStream* ost = avformat_new_stream(format_, nullptr);
        if (!ost)
            throw std::bad_alloc();
        r = avcodec_parameters_copy(ost->codecpar, ist->codecpar);
        if (r < 0)
            throw std::bad_alloc();
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        streamMap_[i] = ost->index;
    }
    av_dict_copy(&format_->metadata, in_format->metadata, 0);

    output_ = std::make_unique<OutputFile>(path_);
    // A device or FIFO is written through the descriptor already open on it.
    std::string url = "pipe:" + std::to_string(output_->descriptor());
    if (!output_->inPlace()) {
        output_->closeDescriptor();
        url = ffmpegUrl(output_->writePath(), true);
    }
    format_->interrupt_callback = {interruptCallback, nullptr};
    r = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE, &format_->interrupt_callback,
                   nullptr);
    if (r < 0)
        fail(path_, true, "cannot create the file (" + avError(r) + ")");
    lastLibraryError();
    r = avformat_write_header(format_, nullptr);
    if (r == AVERROR_EXPERIMENTAL)
        fail(path_, true,
             std::string("the ") + format_->oformat->name +
                 " container holds one of the copied streams only experimentally; choose another "
                 "extension, e.g. .mkv");
    if (r < 0)
        fail(path_, true,
             std::string("cannot write the ") + format_->oformat->name + " header (" +
                 failureText(r) + ")" +
                 (format_->nb_streams > 1
                      ? "; the container may not hold the copied audio or subtitle streams"
                      : ""));
    headerWritten_ = true;

    frame_->format = enc->pix_fmt;
    frame_->width = enc->width;
    frame_->height = enc->height;
    frame_->colorspace = enc->colorspace;
    frame_->color_range = enc->color_range;
    frame_->color_primaries = enc->color_primaries;
    frame_->color_trc = enc->color_trc;
    frame_->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (av_frame_get_buffer(frame_.get(), 0) < 0)
        throw std::bad_alloc();
    scale_.reset(sws_getContext(enc->width, enc->height, AV_PIX_FMT_BGRA, enc->width, enc->height,
                                enc->pix_fmt, kFlagsFromBgra, nullptr, nullptr, nullptr));
    if (!scale_)
        fail(path_, true,
             std::string("cannot convert BGRA to ") + av_get_pix_fmt_name(enc->pix_fmt));
    const bool fullOut = enc->color_range == AVCOL_RANGE_JPEG || isRgbFormat(enc->pix_fmt);
    sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(enc->colorspace), fullOut ? 1 : 0, 0, 1 << 16,
                             1 << 16);
}

VideoWriter::~VideoWriter()
{
    close();
}

void VideoWriter::close()
{
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
}

const char* VideoWriter::encoderName() const
{
    return encoder_->codec->name;
}

void VideoWriter::writePacket(AVPacket* packet)
{
    const int r = av_interleaved_write_frame(format_, packet);
    if (r < 0)
        fail(path_, true, "cannot write (" + avError(r) + ")");
}

void VideoWriter::drainEncoder()
{
    for (;;) {
        int r = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            fail(path_, true, "the encoder failed (" + avError(r) + ")");
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, videoOut_->time_base);
        packet_->stream_index = videoOut_->index;
        writePacket(packet_.get());
    }
}

void VideoWriter::write(const uint8_t* bgra, int32_t pitch, const FrameInfo& info)
{
    // The encoder may still hold the previous picture; then it gets new memory.
    if (av_frame_make_writable(frame_.get()) < 0)
        throw std::bad_alloc();
    const uint8_t* planes[4] = {bgra, nullptr, nullptr, nullptr};
    const int pitches[4] = {pitch, 0, 0, 0};
    sws_scale(scale_.get(), planes, pitches, 0, encoder_->height, frame_->data, frame_->linesize);
    frame_->pts = av_rescale_q(info.pts, source_.timeBase(), encoder_->time_base);
    frame_->pkt_duration = av_rescale_q(info.duration, source_.timeBase(), encoder_->time_base);
    const int r = avcodec_send_frame(encoder_.get(), frame_.get());
    if (r < 0)
        fail(path_, true,
             "the encoder refused frame " + std::to_string(info.index) + " (" + avError(r) + ")");
    drainEncoder();
}

void VideoWriter::copyPacket(AVPacket* packet)
{
    const int in = packet->stream_index;
    if (in < 0 || in >= static_cast<int>(streamMap_.size()) || streamMap_[in] < 0)
        return;
    AVStream* ost = format_->streams[streamMap_[in]];
    const AVStream* ist = source_.format()->streams[in];
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    av_packet_rescale_ts(packet, ist->time_base, ost->time_base);
    packet->stream_index = ost->index;
    packet->pos = -1;
    lastLibraryError();
    const int r = av_interleaved_write_frame(format_, packet);
    if (r == AVERROR(EINVAL)) {
        // The muxer refuses what the input carries (timestamps that go back,
        // say): that is the input's fault, not the output's.
        char at[48] = "";
        if (ts != AV_NOPTS_VALUE)
            std::snprintf(at, sizeof at, " at %.3f s",
                          static_cast<double>(ts) * av_q2d(ist->time_base));
        fail(source_.name(), false,
             streamName(ist) + at + " cannot be copied (" + failureText(r) + ")");
    }
    if (r < 0)
        fail(path_, true, "cannot write (" + avError(r) + ")");
}

void VideoWriter::finish()
{
    int r = avcodec_send_frame(encoder_.get(), nullptr);
    if (r < 0 && r != AVERROR_EOF)
        fail(path_, true, "the encoder failed (" + avError(r) + ")");
    drainEncoder();
    r = av_write_trailer(format_);
    if (r < 0)
        fail(path_, true, "cannot complete the file (" + avError(r) + ")");
    r = avio_closep(&format_->pb);
    if (r < 0)
        fail(path_, true, "cannot write (" + avError(r) + ")");
}

void VideoWriter::publish()
{
    output_->commit();
}
