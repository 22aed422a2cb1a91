/*
 * Demuxes and decodes a video file and hands out BGRA frames with strictly rising timestamps,
 * counted from the file's earliest start. Opening already decodes the first frame, because size
 * and colour come from it; the first read delivers that frame and later reads decode on. Packets
 * are demuxed only when the decoder wants more, and audio and subtitle packets met on the way are
 * queued for the caller to take, shifted by the same start as the frames. The demuxing also
 * tallies packets and end times, so the completeness check means something only once read has
 * answered false.
 */
#include "video_reader.h"

#include "commands.h"
#include "tool_error.h"
#include "yuv_to_bgra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Full range may come from a JPEG pixel format, the range tag, or an RGB format. An untagged YCbCr
// format therefore counts as limited range.
bool VideoColour::fullRange() const
{
    bool jpeg = false;
    withoutJpegRange(format, &jpeg);
    return jpeg || range == AVCOL_RANGE_JPEG || isRgbFormat(format);
}

ColourMatrix VideoColour::ycbcrMatrix() const
{
    switch (matrix) {
    case AVCOL_SPC_BT709: return ColourMatrix::Bt709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return ColourMatrix::Bt2020;
    // Also taken for an unspecified matrix.
    default: return ColourMatrix::Bt601;
    }
}

bool VideoReader::copiedKind(AVMediaType type)
{
    return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE;
}

VideoReader::VideoReader(std::string path, bool strict) : path_(std::move(path)), strict_(strict)
{
    try {
        open();
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the raw FFmpeg pointers
        // and queued packets are released here.
        close();
        throw;
    }
}

void VideoReader::open()
{
    // Only plain files and pipes: a name must not reach the network or
    // other protocols, whatever the file refers to.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file,pipe", 0);
    const std::string url = ffmpegUrl(path_, false);
    format_ = avformat_alloc_context();
    if (!format_)
        throw std::bad_alloc();
    format_->interrupt_callback = {interruptCallback, nullptr};
    // On failure FFmpeg frees the context and sets format_ to null, so the close() that follows
    // finds nothing to free twice.
    int r = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
        fail(path_, false, "cannot open as a video file (" + avError(r) + ")");
    r = avformat_find_stream_info(format_, nullptr);
    if (r < 0)
        fail(path_, false, "cannot read the stream information (" + avError(r) + ")");
    const AVCodec* codec = nullptr;
    // Cover art is a picture that comes with audio, not a video.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            format_->streams[i]->discard = AVDISCARD_ALL;
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // The search can still settle on cover art when the file has no other video stream.
    if (videoStream_ >= 0 &&
        (format_->streams[videoStream_]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        fail(path_, false, "has no video stream, only cover art");
    // Comes before the general test, since this code is negative too and would be reported as a
    // missing stream.
    if (videoStream_ == AVERROR_DECODER_NOT_FOUND)
        fail(path_, false, "no decoder for its video stream");
    if (videoStream_ < 0)
        fail(path_, false, "has no video stream");
    AVStream* stream = format_->streams[videoStream_];
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != videoStream_ &&
            !copiedKind(format_->streams[i]->codecpar->codec_type)) {
            // Skipped by the demuxer already. The flag keeps checkComplete from comparing with the
            // file's duration, which one of these unread streams may have set.
            format_->streams[i]->discard = AVDISCARD_ALL;
            otherStreamsDiscarded_ = true;
        }

    decoder_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    bgra_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!decoder_ || !frame_ || !bgra_ || !packet_)
        throw std::bad_alloc();
    // Four decoding threads: with two, decoding and the conversion held back
    // the encoder (a 1920x1080 transcode took 7% longer). Each one holds
    // frames of its own, about 9 MB at 1920x1080.
    decoder_->thread_count = 4;
    // The thread count has to be in place before avcodec_open2, which sets up the decoding
    // threads.
    r = avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
    if (r >= 0)
        r = avcodec_open2(decoder_.get(), codec, nullptr);
    if (r < 0)
        fail(path_, false,
             std::string("cannot open the ") + codec->name + " decoder (" + avError(r) + ")");

    frameRate_ = av_guess_frame_rate(format_, stream, nullptr);
    // A frame count stated by the container is preferred to one worked out from length and rate.
    if (stream->nb_frames > 0) {
        countHint_ = stream->nb_frames;
    } else if (frameRate_.num > 0 && frameRate_.den > 0) {
        // The video's own length where the file states it: the file's may
        // be that of a longer audio stream.
        double seconds = -1;
        const double videoEnd = statedVideoEnd();
        // statedVideoEnd gives a point in time, not a length, so the start is taken off: an end of
        // 11.5 s and a start of 1.5 s at 25 frames per second give a hint of 250.
        if (videoEnd > 0)
            seconds = videoEnd -
                      (stream->start_time == AV_NOPTS_VALUE
                           ? 0.0
                           : static_cast<double>(stream->start_time) * av_q2d(stream->time_base));
        else if (format_->duration != AV_NOPTS_VALUE)
            seconds = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (seconds > 0)
            countHint_ = static_cast<int64_t>(std::llround(seconds * av_q2d(frameRate_)));
    }
    // One frame in units of the stream: 25 frames per second with a time base of 1/90000 give
    // 3600.
    if (frameRate_.num > 0 && frameRate_.den > 0)
        frameDuration_ = av_rescale_q(1, av_inv_q(frameRate_), stream->time_base);
    // A time base much coarser than a frame rounds to 0; at least 1 keeps filled-in timestamps
    // rising.
    if (frameDuration_ <= 0)
        frameDuration_ = 1;

    start_ = earliestStart();
    if (!decodeNext())
        fail(path_, false, "has no video frames");
    // Tells the first read that frame_ already holds its picture. Without it the first frame would
    // be lost.
    primed_ = true;
    width_ = frame_->width;
    height_ = frame_->height;
    colour_.format = static_cast<AVPixelFormat>(frame_->format);
    colour_.range = frame_->color_range;
    colour_.matrix = frame_->colorspace;
    colour_.primaries = frame_->color_primaries;
    colour_.transfer = frame_->color_trc;
    // A numerator of 0 means that the frame does not know its aspect, and the container's value
    // serves.
    sampleAspect_ = frame_->sample_aspect_ratio.num ? frame_->sample_aspect_ratio
                                                    : stream->codecpar->sample_aspect_ratio;
}

VideoReader::~VideoReader()
{
    close();
}

// Also runs after an open that stopped halfway, so each pointer may still be null; the FFmpeg
// calls here accept that. Both queues own their packets.
void VideoReader::close()
{
    sws_freeContext(scale_);
    scale_ = nullptr;
    for (AVPacket* p : pending_)
        av_packet_free(&p);
    pending_.clear();
    for (AVPacket* p : spare_)
        av_packet_free(&p);
    spare_.clear();
    avformat_close_input(&format_);
}

namespace {

// A duration tag as written per stream into Matroska files, "HH:MM:SS.fff...";
// negative when there is none.
double durationTag(const AVDictionary* metadata)
{
    const AVDictionaryEntry* tag = av_dict_get(metadata, "DURATION", nullptr, 0);
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    if (!tag || std::sscanf(tag->value, "%u:%u:%lf", &hours, &minutes, &seconds) != 3)
        return -1;
    // "00:01:30.500" gives 90.5. A tag of zero length gives 0, which statedVideoEnd treats as no
    // statement.
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

} // namespace

// The end of the video in seconds on the file's own timeline, or -1 when nothing states it. A
// stream duration is a length and gets the start added; the tag is taken as the end as it stands.
double VideoReader::statedVideoEnd() const
{
    const AVStream* stream = format_->streams[videoStream_];
    const double start = stream->start_time == AV_NOPTS_VALUE
                             ? 0.0
                             : static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return start + static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    const double tagged = durationTag(stream->metadata);
    return tagged > 0 ? tagged : -1;
}

// Throws when the input stopped short of what it states. The yardsticks are tried from the most
// direct to the loosest: the video's packet count, the video's stated end, the file's duration.
// With none of them usable it passes in silence.
void VideoReader::checkComplete() const
{
    const AVStream* stream = format_->streams[videoStream_];
    if (stream->nb_frames > 0) {
        // Packets are compared, not decoded frames, so a damaged frame that gave no picture does
        // not look like a missing end.
        if (videoPackets_ < stream->nb_frames)
            fail(path_, false,
                 "ends early: " + std::to_string(videoPackets_) + " of the " +
                     std::to_string(stream->nb_frames) + " video frames it states");
        return;
    }
    // Without a known rate, 0.04 s (25 frames per second) stands in.
    const double frame = frameRate_.num > 0 ? av_q2d(av_inv_q(frameRate_)) : 0.04;
    const double videoEnd = statedVideoEnd();
    if (videoEnd > 0) {
        // The slack covers a last packet without a duration. With frames of 0.04 s it is 0.06 s:
        // for a stated end of 10 s, a video that stops at 9.96 s passes and one that stops at 9.92
        // s fails.
        if (lastVideoEnd_ + 1.5 * std::max(frame, longestFrame_) < videoEnd) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "ends early: its video stops at %.2f s of the %.2f s it states",
                          lastVideoEnd_, videoEnd);
            fail(path_, false, text);
        }
        return;
    }
    // The file's duration covers every stream: only when all of them are read,
    // and only a duration the file states or its timestamps give; one guessed
    // from the bit rate says nothing.
    if (otherStreamsDiscarded_ || format_->duration == AV_NOPTS_VALUE || format_->duration <= 0 ||
        format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return;
    const double start = format_->start_time == AV_NOPTS_VALUE
                             ? 0.0
                             : static_cast<double>(format_->start_time) / AV_TIME_BASE;
    const double end = start + static_cast<double>(format_->duration) / AV_TIME_BASE;
    // At 25 frames per second three frames are 0.12 s, so 0.25 s holds; below 12 frames per second
    // the three frames are more.
    const double tolerance = std::max(0.25, 3 * frame);
    if (lastEnd_ + tolerance < end) {
        char text[160];
        // lastEnd_ is on the file's timeline, so the start is taken off both numbers to show
        // played time.
        std::snprintf(text, sizeof text,
                      "ends early: its streams stop at %.2f s of the %.2f s it states",
                      lastEnd_ - start, end - start);
        fail(path_, false, text);
    }
}

AVRational VideoReader::timeBase() const
{
    return format_->streams[videoStream_]->time_base;
}

AVFieldOrder VideoReader::fieldOrder() const
{
    return format_->streams[videoStream_]->codecpar->field_order;
}

// start_ is in microseconds and is converted to the stream's units: 500000 becomes 45000 at
// 1/90000. All streams are moved by the same instant, which keeps them in step.
int64_t VideoReader::shiftIn(int stream) const
{
    return av_rescale_q(start_, AV_TIME_BASE_Q, format_->streams[stream]->time_base);
}

int64_t VideoReader::earliestStart() const
{
    // As FFmpeg's own command does, the file's earliest timestamp becomes 0
    // (a capture whose timestamps wrapped starts below it); but an audio
    // stream's priming (Opus's pre-skip, which the demuxer puts before 0) is
    // no part of what plays: counted, it would move every other stream later
    // on each pass.
    int64_t start = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* st = format_->streams[i];
        if (st->start_time == AV_NOPTS_VALUE)
            continue;
        int64_t first = st->start_time;
        const AVCodecParameters* par = st->codecpar;
        // Opus with 312 samples of padding at 48000 Hz and a time base of 1/1000 starts at -7; the
        // padding rounds to 7, so the start counts as 0. The limit of 0 keeps a longer padding
        // from moving it past zero.
        if (first < 0 && par->initial_padding > 0 && par->sample_rate > 0)
            first =
                std::min<int64_t>(0, first + av_rescale_q(par->initial_padding,
                                                          {1, par->sample_rate}, st->time_base));
        first = av_rescale_q(first, st->time_base, AV_TIME_BASE_Q);
        if (start == AV_NOPTS_VALUE || first < start)
            start = first;
    }
    // No stream states a start: the file's own serves, and failing that 0, which shifts nothing.
    if (start == AV_NOPTS_VALUE)
        start = format_->start_time;
    return start == AV_NOPTS_VALUE ? 0 : start;
}

// Gives the copied streams' packets in the order they were demuxed. The caller holds the packet
// until it passes it to recycle; close() does not free one that is still out.
AVPacket* VideoReader::takePacket()
{
    if (pending_.empty())
        return nullptr;
    AVPacket* p = pending_.front();
    pending_.pop_front();
    const int64_t shift = shiftIn(p->stream_index);
    // An unset timestamp stays unset: subtracting from the marker value would make it look like a
    // real time.
    if (p->pts != AV_NOPTS_VALUE)
        p->pts -= shift;
    if (p->dts != AV_NOPTS_VALUE)
        p->dts -= shift;
    return p;
}

// Drops the data but keeps the empty packet for decodeNext to fill again, which saves an
// allocation per copied packet.
void VideoReader::recycle(AVPacket* packet)
{
    av_packet_unref(packet);
    spare_.push_back(packet);
}

// Leaves the next picture in frame_, or answers false at the end. The decoder is emptied first and
// fed one packet only when it asks for more, so one call may demux many packets, or none.
bool VideoReader::decodeNext()
{
    for (;;) {
        int r = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (r == 0) {
            if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT))
                ++damaged_; // concealed by the decoder
            return true;
        }
        if (r == AVERROR_EOF)
            return false;
        // Broken data is counted and decoding goes on with what follows, unless strict_ makes
        // noteDamage throw.
        if (r != AVERROR(EAGAIN)) {
            noteDamage(r);
            continue;
        }
        // The input is used up, so a decoder that still asks for data ends the stream instead of
        // causing another read.
        if (flushing_)
            return false;
        r = av_read_frame(format_, packet_.get());
        if (r == AVERROR_EOF) {
            // The null packet starts draining: frames held back for reordering or by the decoding
            // threads still come out before the decoder reports its end.
            flushing_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        // Failing to read the file ends the run even without strict_, unlike broken data inside a
        // packet. A wait given up by interruptCallback lands here too.
        if (r < 0)
            fail(path_, false,
                 "read error after frame " + std::to_string(index_) + " (" + avError(r) + ")");
        const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (ts != AV_NOPTS_VALUE) {
            const double end = static_cast<double>(ts + std::max<int64_t>(packet_->duration, 0)) *
                               av_q2d(format_->streams[packet_->stream_index]->time_base);
            // The maximum, because packets arrive in decoding order and a later one may be shown
            // earlier.
            lastEnd_ = std::max(lastEnd_, end);
            if (packet_->stream_index == videoStream_) {
                // The longest frame so far, by duration or decoding step: a
                // last frame without a duration may be as long.
                const double tb = av_q2d(format_->streams[videoStream_]->time_base);
                longestFrame_ =
                    std::max(longestFrame_, static_cast<double>(packet_->duration) * tb);
                if (packet_->dts != AV_NOPTS_VALUE && lastVideoDts_ != AV_NOPTS_VALUE)
                    longestFrame_ = std::max(
                        longestFrame_, static_cast<double>(packet_->dts - lastVideoDts_) * tb);
                if (packet_->dts != AV_NOPTS_VALUE)
                    lastVideoDts_ = packet_->dts;
                lastVideoEnd_ = std::max(lastVideoEnd_, end);
            }
        }
        if (packet_->stream_index == videoStream_) {
            ++videoPackets_;
            r = avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
            if (r < 0 && r != AVERROR(EAGAIN))
                noteDamage(r);
        } else if (copiedKind(format_->streams[packet_->stream_index]->codecpar->codec_type)) {
            AVPacket* kept;
            if (!spare_.empty()) {
                kept = spare_.back();
                spare_.pop_back();
            } else if (!(kept = av_packet_alloc())) {
                throw std::bad_alloc();
            }
            // Moves the reference without copying the data and leaves packet_ blank for the next
            // read. From the push on, pending_ owns the packet.
            av_packet_move_ref(kept, packet_.get());
            pending_.push_back(kept);
        } else {
            av_packet_unref(packet_.get());
        }
    }
}

// Strict mode throws at the first damage; otherwise it is only counted, in the same counter as the
// frames the decoder concealed.
void VideoReader::noteDamage(int error)
{
    if (strict_)
        fail(path_, false,
             "broken video data after frame " + std::to_string(index_) + " (" + avError(error) +
                 ")");
    ++damaged_;
}

namespace {

// The chroma subsampling of the 8-bit planar YCbCr formats the tool converts
// itself; false for every other format.
bool ownConversion(AVPixelFormat format, int width, int height, int& shiftX, int& shiftY)
{
    // The shifts are powers of two: 1 and 1 for 4:2:0 mean chroma planes of half the width and
    // half the height.
    switch (withoutJpegRange(format)) {
    case AV_PIX_FMT_YUV420P: shiftX = 1, shiftY = 1; break;
    case AV_PIX_FMT_YUV422P: shiftX = 1, shiftY = 0; break;
    case AV_PIX_FMT_YUV444P: shiftX = 0, shiftY = 0; break;
    default: return false;
    }
    // A listed format can still be turned down for its size; convert then uses swscale.
    return yuvToBgraExact(shiftX, shiftY, width, height);
}

} // namespace

// Writes the picture in frame_ to the caller's buffer, through the tool's own conversion where
// that covers format and size, and through swscale otherwise. Both use the same matrix table and
// range.
void VideoReader::convert(uint8_t* bgra, int32_t pitch)
{
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    // The source's own matrix and range, into full-range RGB: taken from the
    // first frame, and again from each frame whose format is another.
    const bool newFormat = format != convertFormat_;
    if (newFormat || format != colour_.format) {
        // Works on a copy: colour_ goes on describing the first frame, and fullRange needs the new
        // format along with the new range.
        VideoColour now = colour_;
        now.format = format;
        now.range = frame_->color_range;
        convertTable_ = sws_getCoefficients(frame_->colorspace);
        convertFullRange_ = now.fullRange();
        convertFormat_ = format;
    }
    YuvPlanes planes{};
    if (ownConversion(format, frame_->width, frame_->height, planes.chromaShiftX,
                      planes.chromaShiftY)) {
        for (int p = 0; p < 3; ++p) {
            planes.plane[p] = frame_->data[p];
            planes.pitch[p] = frame_->linesize[p];
        }
        convertYuvToBgra(planes, width_, height_, bgra, pitch,
                         yuvToBgraCoefficients(convertTable_, convertFullRange_));
        return;
    }
    // The scaler remembers its own format because convertFormat_ also changes on frames that take
    // the other path. It is kept across those and rebuilt only for a new format.
    const bool fresh = !scale_ || format != scaleFormat_;
    if (fresh) {
        sws_freeContext(scale_);
        scale_ = makeScaler(frame_->width, frame_->height, format, width_, height_, AV_PIX_FMT_BGRA,
                            kFlagsToBgra, kConversionThreads);
        scaleFormat_ = format;
    }
    if (!scale_)
        fail(path_, false,
             std::string("cannot convert its pixel format ") +
                 (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?") + " to BGRA");
    // Needed for a kept scaler too, as the table may have been taken anew. The output is full
    // range; 0 and 1 << 16 (1.0 in 16.16 fixed point) leave brightness, contrast and saturation
    // alone.
    if (fresh || newFormat || format != colour_.format)
        sws_setColorspaceDetails(scale_, convertTable_, convertFullRange_ ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // bgra_ stands for the caller's buffer, so the scaler writes straight into it and nothing is
    // copied afterwards.
    if (!borrowFrame(*bgra_, bgra, pitch, width_, height_, AV_PIX_FMT_BGRA))
        throw std::bad_alloc();
    const int r = scaleFrame(scale_, *frame_, *bgra_);
    // Let go before the error check, so that a failure does not leave bgra_ tied to the caller's
    // buffer.
    av_frame_unref(bgra_.get());
    if (r < 0)
        fail(path_, false,
             "cannot convert frame " + std::to_string(index_) + " to BGRA (" + avError(r) + ")");
}

// Fills one frame and its info, or answers false at the end of the video. The rows must hold
// width_ pixels and there must be height_ of them, for the size is fixed when the file is opened.
bool VideoReader::read(uint8_t* bgra, int32_t pitch, FrameInfo& info)
{
    if (!primed_ && !decodeNext())
        return false;
    primed_ = false;
    // The caller's buffer was sized for the first frame, so a change is refused before a pixel is
    // written.
    if (frame_->width != width_ || frame_->height != height_)
        fail(path_, false,
             "the frame size changes at frame " + std::to_string(index_) + " (" +
                 std::to_string(width_) + "x" + std::to_string(height_) + " to " +
                 std::to_string(frame_->width) + "x" + std::to_string(frame_->height) + ")");
    convert(bgra, pitch);
    // With a last timestamp of 3600 and a frame duration of 3600, a missing one becomes 7200, and
    // a repeated 3600 becomes 3601.
    int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + frameDuration_;
    else if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_)
        pts = lastPts_ + 1; // an encoder needs rising timestamps
    // Kept in the stream's unshifted units, to compare with the next frame's; only info.pts has
    // the start taken off.
    lastPts_ = pts;
    // Counted up only after the conversion, so the error messages above name the frame being
    // worked on.
    info.index = index_++;
    info.pts = pts - shiftIn(videoStream_);
    info.duration = frame_->pkt_duration > 0 ? frame_->pkt_duration : frameDuration_;
    info.interlaced = frame_->interlaced_frame != 0;
    info.topFieldFirst = frame_->top_field_first != 0;
    // The pixels are converted by now; letting go gives the decoder its buffer back.
    av_frame_unref(frame_.get());
    return true;
}
