/*
 * Encodes the processed BGRA frames with an FFmpeg encoder and muxes them together with the
 * source's audio, subtitle and attachment streams, which are copied without re-encoding. The
 * constructor does the whole set-up, so a constructed writer already has its header on disk or in
 * the output buffer. From then on write() converts, encodes and muxes one picture, while
 * copyPacket() maps one source packet to its output stream and mends its timestamps unless the
 * reader is strict. finish() must follow the last of these calls and publish() must follow
 * finish(). The reader is held by reference and asked for time bases and streams throughout, so it
 * must outlive the writer.
 */
#include "video_writer.h"

#include "bgra_to_yuv.h"
#include "commands.h"
#include "tool_error.h"
#include "video_reader.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Gives what follows the last dot, in lower case and without the dot: "Movie.MKV" gives "mkv". A
// dot before the last slash belongs to a directory, so "clips.d/movie" gives an empty string,
// which openContainer() turns into an error.
std::string extensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes of a UTF-8 name can be where char is signed.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Only where the muxer says so: a default must not be a guess.
bool containerSurelyHolds(const AVOutputFormat* container, AVCodecID codec)
{
    // The query can also answer with a negative number when the muxer has no information;
    // comparing with exactly 1 counts that as no.
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) == 1;
}

// Tries the choices in order of how explicit they are: the encoder named by the user, then a
// lossless one if asked for, then libx264, then the container's own default codec. Running out of
// choices ends in fail(), so the result is not null.
const AVCodec* chooseEncoder(const std::string& path, const AVOutputFormat* container,
                             const EncodeSettings& settings)
{
    if (!settings.codec.empty()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec.c_str());
        // The lookup by name finds audio encoders too, "aac" for example, hence the check of the
        // type. Whether the container can hold a named encoder's codec is not asked here; a
        // mismatch shows up in writeHeader().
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
        // FFV1 comes first because it is lossless by nature, while H.264 is so only through the
        // quantizer that configureEncoder() sets. For .mkv the muxer is not asked; other
        // containers must clearly say yes.
        if (ffv1 && (ext == "mkv" || containerSurelyHolds(container, AV_CODEC_ID_FFV1)))
            return ffv1;
        if (x264 && containerSurelyHolds(container, AV_CODEC_ID_H264))
            return x264;
        fail(path, true, "no lossless encoder for the ." + ext + " container; use .mkv");
    }
    if (x264 && (ext == "mp4" || ext == "mkv" || ext == "mov" || ext == "m4v" ||
                 containerSurelyHolds(container, AV_CODEC_ID_H264)))
        return x264;
    // Reached when libx264 is absent or the container does not clearly take H.264. A .webm file,
    // for example, ends up with the muxer's default video codec.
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

// An encoder without a format list states no restriction, so it counts as supporting the format. A
// list ends with AV_PIX_FMT_NONE.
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
    // The range is left out of the choice, so yuvj420p is looked up as yuv420p; configureEncoder()
    // passes the range on separately. RGB sources ask for BGR0, which has the byte order of the
    // BGRA frames and needs no colour matrix.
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
    // The library picks the format that loses least against the wanted one. The 0 says that alpha
    // is not in use, so losing it does not count against a candidate.
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, wanted, 0, nullptr);
}

} // namespace

// A destructor does not run for an object whose constructor threw, and format_ is a raw pointer,
// so a failure in open() has to release it here before the error goes on.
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

// The order is binding. The encoder needs the container's flags before it is opened, and its
// stream parameters are complete only afterwards. All streams and chapters must exist before the
// header, and findPriming() needs the time bases as the header left them, since the muxer may
// change them.
void VideoWriter::open(const EncodeSettings& settings)
{
    openContainer();
    const AVCodec* codec = chooseEncoder(path_, format_->oformat, settings);
    checkLossless(codec, settings);
    openEncoder(codec, settings);
    addVideoStream();
    addOtherStreams();
    openFile();
    writeHeader();
    findPriming();
    prepareConversion();
}

void VideoWriter::openContainer()
{
    if (path_ == "-")
        fail(path_, true,
             "a video file needs a name with an extension (raw frames go to standard output with "
             "--size)");
    if (extensionOf(path_).empty())
        fail(path_, true, "has no extension to tell the container from (.mkv, .mp4, ...)");
    const int r = avformat_alloc_output_context2(&format_, nullptr, nullptr, path_.c_str());
    if (r < 0 || !format_)
        fail(path_, true,
             "cannot tell the container from the extension '." + extensionOf(path_) + "'");
    // Such formats do their own output and do not use an AVIOContext, while openFile(), finish()
    // and close() all work on format_->pb.
    if (format_->oformat->flags & AVFMT_NOFILE)
        fail(path_, true, "the extension '." + extensionOf(path_) + "' is not a video container");
    frame_.reset(av_frame_alloc());
    bgra_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !bgra_ || !packet_)
        throw std::bad_alloc();
}

void VideoWriter::checkLossless(const AVCodec* codec, const EncodeSettings& settings) const
{
    if (!settings.lossless)
        return;
    // Lossless by nature, or x264 at quantizer 0; other encoders have their
    // own ways or none.
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    // A codec may carry both properties, as H.264 does, when it depends on the settings whether
    // anything is lost. Only one marked lossless and not lossy passes whatever its settings;
    // libx264 is let through by name below.
    const bool always =
        d && (d->props & AV_CODEC_PROP_LOSSLESS) && !(d->props & AV_CODEC_PROP_LOSSY);
    if (!always && std::strcmp(codec->name, "libx264") != 0)
        fail(path_, true,
             std::string("--lossless: the ") + codec->name +
                 " encoder is not lossless here; use ffv1, or libx264 where the container holds "
                 "H.264");
}

// The pixel format of a frame of the source's size that the encoder takes:
// chroma subsampled only where the size divides.
AVPixelFormat VideoWriter::pixelFormatFor(const AVCodec* codec) const
{
    const AVPixelFormat chosen = choosePixelFormat(codec, source_.colour());
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(chosen);
    const int w = source_.width(), h = source_.height();
    // 1 << log2_chroma is the number of pixels that share a chroma sample in that direction. For
    // yuv420p it is 2 both ways, so 853x480 fails on its width; yuv422p halves only the width, so
    // 1280x721 passes.
    if (!d || (w % (1 << d->log2_chroma_w) == 0 && h % (1 << d->log2_chroma_h) == 0))
        return chosen;
    // An odd size: the same kind of format without subsampled chroma.
    const AVPixelFormat full = d->comp[0].depth > 8 ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P;
    // The YUV formats stand first so that the source's matrix can be kept; RGB is the fallback. An
    // encoder without a format list takes the first candidate. For 8-bit formats the first two
    // entries are the same, which does no harm.
    for (const AVPixelFormat candidate :
         {full, AV_PIX_FMT_YUV444P, AV_PIX_FMT_BGR0, AV_PIX_FMT_GBRP, AV_PIX_FMT_RGB24}) {
        if (codec->pix_fmts && !supports(codec, candidate))
            continue;
        say(describeFile(path_, true) + ": " + std::to_string(w) + "x" + std::to_string(h) +
            " does not divide into " + av_get_pix_fmt_name(chosen) + "'s chroma; written as " +
            av_get_pix_fmt_name(candidate) + " (full-size chroma)");
        return candidate;
    }
    fail(path_, true,
         std::string("the ") + codec->name + " encoder takes no format for odd sizes like " +
             std::to_string(w) + "x" + std::to_string(h) + "; choose --codec ffv1 or libx264");
}

// Settings that do not depend on the time base.
void VideoWriter::configureEncoder(AVCodecContext* enc, const EncodeSettings& settings)
{
    const VideoColour& in = source_.colour();
    const AVCodec* codec = enc->codec;
    enc->width = source_.width();
    enc->height = source_.height();
    enc->sample_aspect_ratio = source_.sampleAspect();
    enc->pix_fmt = pixelFormat_;
    if (source_.frameRate().num > 0)
        enc->framerate = source_.frameRate();
    // These tags do more than describe the output: prepareConversion() reads them back from the
    // encoder to set up the conversion, so the pixels follow what is tagged here.
    if (isRgbFormat(enc->pix_fmt)) {
        enc->colorspace = AVCOL_SPC_RGB;
        enc->color_range = AVCOL_RANGE_JPEG;
    } else if (isRgbFormat(withoutJpegRange(in.format))) {
        // An RGB source has no YCbCr matrix to go back to, so when the encoder wants YUV it gets
        // BT.709 in limited range, and says so.
        enc->colorspace = AVCOL_SPC_BT709;
        enc->color_range = AVCOL_RANGE_MPEG;
    } else {
        // Back into the source's own matrix and range, tagged as the source was.
        enc->colorspace = in.matrix;
        // A source that is not full range keeps its own tag, even an unspecified one;
        // prepareConversion() then converts to limited range.
        enc->color_range = in.fullRange() ? AVCOL_RANGE_JPEG : in.range;
    }
    enc->color_primaries = in.primaries;
    enc->color_trc = in.transfer;
    // Interlaced video stays interlaced, fields in the source's order.
    enc->field_order = source_.fieldOrder();
    // An unknown order does not switch the interlaced tools on; only a source that states a field
    // order gets them.
    if (enc->field_order != AV_FIELD_UNKNOWN && enc->field_order != AV_FIELD_PROGRESSIVE)
        enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    // Containers such as MP4 and Matroska store the codec headers once, outside the packets. The
    // encoder puts them into its extradata only if told before it is opened, and addVideoStream()
    // copies them from there.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    const bool x264 = std::strcmp(codec->name, "libx264") == 0;
    // A negative value means that no crf was given. The option is private to some encoders, so it
    // is looked up first: the result of setting it is not checked, and an encoder without it would
    // otherwise ignore the request silently.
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
        // Frame threads (x264 picks 1.5 a processor) with the preset's
        // look-ahead, as FFmpeg runs it: the tool's pipeline keeps it fed.
        enc->thread_count = 0;
    }
    // DNxHD proper takes only a table of broadcast sizes and bit rates;
    // its DNxHR profiles take any size, at the quality of the HQ one.
    if (codec->id == AV_CODEC_ID_DNXHD)
        av_opt_set(enc->priv_data, "profile", "dnxhr_hq", 0);
    if (codec->id == AV_CODEC_ID_FFV1) {
        // Version 3 of the FFV1 format is what brings slices and their checksums, so the two
        // settings below rely on it. The level is an option of the general context, slicecrc one
        // of the encoder's private data.
        av_opt_set_int(enc, "level", 3, 0);
        av_opt_set_int(enc->priv_data, "slicecrc", 1, 0);
        // Its 4 slices on 4 threads: the same output, a third less time.
        enc->thread_count = 4;
        enc->thread_type = FF_THREAD_SLICE;
    }
}

void VideoWriter::openEncoder(const AVCodec* codec, const EncodeSettings& settings)
{
    // Settled once before the loop, since configureEncoder() reads it at every attempt; the
    // message about odd sizes is thus printed only once.
    pixelFormat_ = pixelFormatFor(codec);
    // The source's time base keeps its timestamps as they are; an encoder
    // that takes only standard frame rates, or refuses that time base, gets
    // one frame a tick at the nearest rate it takes.
    const AVRational rate = source_.frameRate();
    // Candidates in order of preference. A source in 1/90000 at 30000/1001 frames a second gives
    // 1/90000, then 1001/30000, then 1/25; the first that the encoder opens with is kept.
    std::vector<AVRational> timeBases;
    if (!codec->supported_framerates)
        timeBases.push_back(source_.timeBase());
    if (rate.num > 0 && rate.den > 0) {
        AVRational fit = rate;
        // With a fixed list the nearest entry is taken. For MPEG-2, 23.9 frames a second becomes
        // 24000/1001, so the time base is 1001/24000.
        if (codec->supported_framerates)
            fit = codec->supported_framerates[av_find_nearest_q_idx(rate,
                                                                    codec->supported_framerates)];
        timeBases.push_back(av_inv_q(fit));
    }
    timeBases.push_back({1, 25});
    int r = AVERROR(EINVAL);
    std::string why;
    for (const AVRational tb : timeBases) {
        if (tb.num <= 0 || tb.den <= 0)
            continue;
        // Each attempt starts from a fresh context, because one that failed to open is not fit for
        // another try; reset() frees the previous one.
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_)
            throw std::bad_alloc();
        configureEncoder(encoder_.get(), settings);
        encoder_->time_base = tb;
        // configureEncoder() has put in the source's rate, which need not be in the list; the
        // inverse of the time base is the entry that was chosen.
        if (codec->supported_framerates)
            encoder_->framerate = av_inv_q(tb);
        lastLibraryError();
        r = avcodec_open2(encoder_.get(), codec, nullptr);
        if (r >= 0)
            return;
        why = failureText(r);
    }
    // The last candidate, 1/25, passes the check on its sign, so at least one attempt was made:
    // encoder_ is set here and why holds the latest refusal.
    AVCodecContext* enc = encoder_.get();
    fail(path_, true,
         std::string("cannot open the ") + codec->name + " encoder for " +
             std::to_string(enc->width) + "x" + std::to_string(enc->height) + " " +
             av_get_pix_fmt_name(enc->pix_fmt) + " (" + why + ")");
}

void VideoWriter::addVideoStream()
{
    AVCodecContext* enc = encoder_.get();
    videoOut_ = avformat_new_stream(format_, nullptr);
    if (!videoOut_)
        throw std::bad_alloc();
    avcodec_parameters_from_context(videoOut_->codecpar, enc);
    // Only a proposal: avformat_write_header() may replace it, as Matroska does with milliseconds.
    // That is why drainEncoder() rescales from the encoder's time base to the stream's, whatever
    // it became. The same holds for the copied streams and copyPacket().
    videoOut_->time_base = enc->time_base;
    videoOut_->avg_frame_rate = enc->framerate;
    videoOut_->sample_aspect_ratio = enc->sample_aspect_ratio;
    AVStream* videoIn = source_.format()->streams[source_.videoStream()];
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
    // One name is added for each output stream, in the order of creation, so that writeHeader()
    // can use a stream's index to name it.
    streamNames_.push_back(std::string(enc->codec->name) + " video");
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source_.colour().format);
    if (d && d->comp[0].depth > 8)
        say(describeFile(source_.name(), false) + ": processed at 8 bits a channel (it has " +
            std::to_string(d->comp[0].depth) + "); the output holds 8-bit levels in " +
            av_get_pix_fmt_name(enc->pix_fmt));
    if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA))
        say(describeFile(source_.name(), false) +
            ": its alpha channel is not kept (the filter works on colour only)");
}

void VideoWriter::addOtherStreams()
{
    AVFormatContext* in = source_.format();
    const AVOutputFormat* container = format_->oformat;
    // Containers such as raw .yuv hold one video stream and nothing else.
    const bool videoOnly =
        container->audio_codec == AV_CODEC_ID_NONE && container->subtitle_codec == AV_CODEC_ID_NONE;
    const bool attachments = std::strcmp(container->name, "matroska") == 0;
    std::map<std::string, std::vector<std::string>> dropped; // reason -> streams
    // Maps a source stream's index to its output stream; -1 means that copyPacket() drops its
    // packets. The denoised video stream stays at -1 as well, since its pictures come through the
    // encoder.
    streamMap_.assign(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* ist = in->streams[i];
        const AVMediaType type = ist->codecpar->codec_type;
        if (static_cast<int>(i) == source_.videoStream())
            continue;
        std::string why;
        if (type == AVMEDIA_TYPE_VIDEO)
            why = (ist->disposition & AV_DISPOSITION_ATTACHED_PIC)
                      ? "cover art is not copied"
                      : "the tool writes only the video stream it denoises";
        else if (type == AVMEDIA_TYPE_ATTACHMENT && !attachments)
            why = std::string("the ") + container->name + " container holds no attachments";
        else if (type != AVMEDIA_TYPE_ATTACHMENT && !VideoReader::copiedKind(type))
            why = "the tool copies only audio, subtitles and attachments";
        else if (videoOnly)
            why = std::string("the ") + container->name + " container holds video only";
        if (!why.empty()) {
            // Grouped by reason so that the user gets one message for each reason, listing the
            // streams it applies to.
            dropped[why].push_back(streamName(ist));
            continue;
        }
        AVStream* ost = avformat_new_stream(format_, nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0)
            throw std::bad_alloc();
        // Tags are particular to a container, and one taken over from another kind may be refused.
        // With 0 the muxer picks its own for the codec.
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        streamMap_[i] = ost->index;
        streamNames_.push_back("the " + streamName(ist));
    }
    for (const auto& [why, streams] : dropped) {
        std::string list;
        for (const std::string& name : streams)
            list += (list.empty() ? "" : ", ") + name;
        say(describeFile(source_.name(), false) + ": " + list + " not in the output: " + why);
    }
    av_dict_copy(&format_->metadata, in->metadata, 0);
    copyChapters();
}

void VideoWriter::copyChapters()
{
    AVFormatContext* in = source_.format();
    if (in->nb_chapters == 0)
        return;
    static const char* const kWithChapters[] = {"matroska", "webm", "mov", "mp4", "ipod", "ogg"};
    bool holds = false;
    for (const char* name : kWithChapters)
        holds = holds || std::strcmp(format_->oformat->name, name) == 0;
    if (!holds) {
        say(describeFile(source_.name(), false) + ": its " + std::to_string(in->nb_chapters) +
            " chapters are not in the output: the " + format_->oformat->name +
            " container holds none");
        return;
    }
    // Allocated with FFmpeg's functions because avformat_free_context() frees the array and the
    // chapters in it.
    format_->chapters = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
    if (!format_->chapters)
        throw std::bad_alloc();
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* from = in->chapters[i];
        auto* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!to)
            throw std::bad_alloc();
        // The chapter is counted as soon as it is stored, so if a later allocation throws, close()
        // frees exactly those made so far.
        format_->chapters[format_->nb_chapters++] = to;
        to->id = from->id;
        to->time_base = from->time_base;
        to->start = from->start;
        to->end = from->end;
        av_dict_copy(&to->metadata, from->metadata, 0);
    }
}

void VideoWriter::openFile()
{
    // Opened only after the encoder and streams have been accepted, so unsuitable settings fail
    // before any output file is touched.
    output_ = std::make_unique<OutputFile>(path_);
    // A device or FIFO is written through the descriptor already open on it.
    std::string url = "pipe:" + std::to_string(output_->descriptor());
    if (!output_->inPlace())
        url = ffmpegUrl(output_->writePath(), true);
    // Lets a blocking read or write be broken off through the callback; it is given to the muxer
    // and, below, to the file's own I/O.
    format_->interrupt_callback = {interruptCallback, nullptr};
    const int r = avio_open2(&format_->pb, url.c_str(), AVIO_FLAG_WRITE,
                             &format_->interrupt_callback, nullptr);
    if (r < 0)
        fail(path_, true, "cannot create the file (" + avError(r) + ")");
}

void VideoWriter::writeHeader()
{
    lastLibraryError();
    const int r = avformat_write_header(format_, nullptr);
    if (r >= 0) {
        // Set only on success. The rest of this method merely finds the most helpful message, and
        // ends in fail() on every path.
        headerWritten_ = true;
        return;
    }
    const std::string why = failureText(r);
    // Suggesting .mkv would be no help to someone whose .mkv has just been refused.
    const std::string other = extensionOf(path_) == "mkv" ? ".nut" : ".mkv";
    const std::string container = format_->oformat->name;
    // The muxer's own answer for each stream names the one it refused.
    for (unsigned i = 0; i < format_->nb_streams && i < streamNames_.size(); ++i)
        if (avformat_query_codec(format_->oformat, format_->streams[i]->codecpar->codec_id,
                                 FF_COMPLIANCE_NORMAL) != 1)
            fail(path_, true,
                 "the " + container + " container cannot hold " + streamNames_[i] +
                     (r == AVERROR_EXPERIMENTAL ? " (only experimentally)" : " (" + why + ")") +
                     "; choose another extension, e.g. " + other);
    if (r == AVERROR_EXPERIMENTAL)
        fail(path_, true,
             "the " + container +
                 " container holds one of the copied streams only "
                 "experimentally (" +
                 why + "); choose another extension, e.g. " + other);
    fail(path_, true, "cannot write the " + container + " header (" + why + ")");
}

void VideoWriter::findPriming()
{
    // Both tables are indexed by output stream, so they can be sized only now that no more are
    // added. A priming of 0 means no shift, and AV_NOPTS_VALUE that no packet has been seen yet.
    priming_.assign(format_->nb_streams, 0);
    lastDts_.assign(format_->nb_streams, AV_NOPTS_VALUE);
    // Matroska keeps Opus's pre-skip as the track's CodecDelay, which the
    // demuxer takes off every timestamp. Up to libavformat 59.30.100 the
    // muxer did not add it back but moved every stream later instead, so
    // that the first packet was not below 0: 7 ms a pass. There it is added
    // here, as later muxers do themselves.
    const bool matroska = std::strcmp(format_->oformat->name, "matroska") == 0 ||
                          std::strcmp(format_->oformat->name, "webm") == 0;
    // AV_VERSION_INT packs major, minor and micro into one integer, so a plain comparison orders
    // the versions.
    if (!matroska || avformat_version() > AV_VERSION_INT(59, 30, 100))
        return;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        const AVStream* st = format_->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (st == videoOut_ || par->codec_id != AV_CODEC_ID_OPUS || par->initial_padding <= 0 ||
            par->sample_rate <= 0)
            continue;
        // As the muxer writes it and the demuxer reads it back.
        const AVRational ns{1, 1000000000};
        // Rounded twice, through nanoseconds, to get the same value as the file does. 312 samples
        // at 48000 Hz are 6500000 ns, which in a time base of 1/1000 rounds to 7.
        priming_[i] =
            av_rescale_q(av_rescale_q(par->initial_padding, AVRational{1, par->sample_rate}, ns),
                         ns, st->time_base);
    }
}

void VideoWriter::prepareConversion()
{
    AVCodecContext* enc = encoder_.get();
    // Format and size must be set before av_frame_get_buffer(), which works out the planes from
    // them. This one frame is used for every picture; write() makes sure that it may be
    // overwritten.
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
    const bool fullOut = enc->color_range == AVCOL_RANGE_JPEG || isRgbFormat(enc->pix_fmt);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(enc->pix_fmt);
    const bool planar8 = enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P ||
                         enc->pix_fmt == AV_PIX_FMT_YUV444P;
    // The tool's own conversion serves 8-bit planar YUV in limited range, at sizes
    // bgraToYuvExact() accepts. Everything else, such as RGB, full range or 10 bits, goes through
    // swscale.
    if (planar8 && !fullOut &&
        bgraToYuvExact(d->log2_chroma_w, d->log2_chroma_h, enc->width, enc->height)) {
        const int* table = sws_getCoefficients(enc->colorspace);
        // Compared by value, not by colour space number, since several numbers share the same
        // coefficients: BT.470BG and SMPTE 170M, for example.
        const bool libraryDefault =
            std::memcmp(table, sws_getCoefficients(SWS_CS_DEFAULT), 4 * sizeof(int)) == 0;
        ownCoefficients_ = bgraToYuvCoefficients(table, libraryDefault);
        ownConversion_ = true;
        return;
    }
    scale_.reset(makeScaler(enc->width, enc->height, AV_PIX_FMT_BGRA, enc->width, enc->height,
                            enc->pix_fmt, kFlagsFromBgra, kWriterConversionThreads));
    if (!scale_)
        fail(path_, true,
             std::string("cannot convert BGRA to ") + av_get_pix_fmt_name(enc->pix_fmt));
    // The input is BGRA in full range, hence the first 1. The last three are brightness, contrast
    // and saturation in 16.16 fixed point: 0 and twice 1 << 16, or 1.0, which change nothing.
    sws_setColorspaceDetails(scale_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(enc->colorspace), fullOut ? 1 : 0, 0, 1 << 16,
                             1 << 16);
}

VideoWriter::~VideoWriter()
{
    close();
}

// The file is closed first, because avformat_free_context() does not do it. After finish() pb is
// already null and only the context is left to free; after an early failure format_ may itself be
// null.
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
    // The muxer holds packets back to interleave the streams by decoding time, so an error may
    // concern an earlier one. It takes over the packet's reference and leaves it blank, so packet_
    // can be filled again without an unref.
    const int r = av_interleaved_write_frame(format_, packet);
    if (r < 0)
        fail(path_, true, "cannot write (" + avError(r) + ")");
}

void VideoWriter::drainEncoder()
{
    // One picture may yield no packet or several. AVERROR(EAGAIN) means that the encoder wants
    // more input, AVERROR_EOF that it has been flushed and is empty; both end the loop normally.
    for (;;) {
        int r = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            fail(path_, true, "the encoder failed (" + avError(r) + ")");
        // From the encoder's ticks to the muxer's: a timestamp of 3 in 1/25 becomes 120 in 1/1000.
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
    if (ownConversion_) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(encoder_->pix_fmt);
        YuvOutPlanes planes{};
        for (int p = 0; p < 3; ++p) {
            planes.plane[p] = frame_->data[p];
            planes.pitch[p] = frame_->linesize[p];
        }
        planes.chromaShiftX = d->log2_chroma_w;
        planes.chromaShiftY = d->log2_chroma_h;
        convertBgraToYuv(bgra, pitch, encoder_->width, encoder_->height, planes, ownCoefficients_);
    } else {
        if (!borrowFrame(*bgra_, bgra, pitch, encoder_->width, encoder_->height, AV_PIX_FMT_BGRA))
            throw std::bad_alloc();
        const int r = scaleFrame(scale_.get(), *bgra_, *frame_);
        // Released before the result is looked at, so that bgra_ does not keep pointing at the
        // caller's pixels after either outcome.
        av_frame_unref(bgra_.get());
        if (r < 0)
            fail(path_, true,
                 "cannot convert frame " + std::to_string(info.index) + " from BGRA (" +
                     avError(r) + ")");
    }
    // In a coarser time base than the source's two frames may meet; the
    // encoder needs rising timestamps.
    int64_t pts = av_rescale_q(info.pts, source_.timeBase(), encoder_->time_base);
    // With a source in 1/1000 and an encoder in 1/25, frames at 1000 and 1010 both come to 25; the
    // second is moved to 26. The moved value is remembered, so later frames are pushed on only as
    // far as needed.
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_)
        pts = lastPts_ + 1;
    lastPts_ = pts;
    frame_->pts = pts;
    frame_->pkt_duration = av_rescale_q(info.duration, source_.timeBase(), encoder_->time_base);
    frame_->interlaced_frame = info.interlaced ? 1 : 0;
    frame_->top_field_first = info.topFieldFirst ? 1 : 0;
    int r = avcodec_send_frame(encoder_.get(), frame_.get());
    if (r < 0)
        fail(path_, true,
             "the encoder refused frame " + std::to_string(info.index) + " (" + avError(r) + ")");
    // Emptying the encoder after each picture leaves it ready for the next, so an AVERROR(EAGAIN)
    // from sending is not expected above and counts as a failure like any other.
    drainEncoder();
}

// Works in the output stream's time base, so copyPacket() rescales first. Returns whether the
// packet was changed, and keeps the latest decoding time of each output stream in lastDts_ for the
// next call.
bool VideoWriter::mendTimestamps(AVPacket& p)
{
    int64_t& last = lastDts_[p.stream_index];
    bool mended = false;
    // What FFmpeg's own command does with such packets. A presentation
    // before the decoding: both the median of the two and the next step.
    if (p.pts != AV_NOPTS_VALUE && p.dts != AV_NOPTS_VALUE && p.pts < p.dts) {
        const int64_t next = last == AV_NOPTS_VALUE ? p.dts : last + 1;
        // With last at 100, a pts of 90 and a dts of 120, next is 101, the middle of the three,
        // and both become 101. For a stream's first packet next is the dts itself, so both take
        // that.
        p.pts = p.dts = std::max(std::min(p.pts, p.dts), std::min(std::max(p.pts, p.dts), next));
        mended = true;
    }
    // A decoding time that does not rise (subtitles, and containers that
    // take equal ones, may repeat it): moved to the least one taken.
    const AVMediaType type = format_->streams[p.stream_index]->codecpar->codec_type;
    const bool equalTaken = (format_->oformat->flags & AVFMT_TS_NONSTRICT) ||
                            type == AVMEDIA_TYPE_SUBTITLE || type == AVMEDIA_TYPE_DATA;
    // A packet with only a presentation time is judged by that; one with neither passes unchanged
    // and leaves lastDts_ as it was.
    const int64_t dts = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
    if (dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE) {
        const int64_t least = last + (equalTaken ? 0 : 1);
        // With last at 200, a dts of 195 and a pts of 210 become 201 and 210, or 200 and 210 where
        // equal times are taken. Raising the pts to at least the same value keeps it from falling
        // before the dts.
        if (dts < least) {
            if (p.dts != AV_NOPTS_VALUE)
                p.dts = least;
            if (p.pts != AV_NOPTS_VALUE)
                p.pts = std::max(p.pts, least);
            mended = true;
        }
    }
    const int64_t now = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
    if (now != AV_NOPTS_VALUE)
        last = now;
    return mended;
}

void VideoWriter::copyPacket(AVPacket* packet)
{
    const int in = packet->stream_index;
    // The map was sized when the output was set up, and some demuxers find streams later on, so
    // the index is checked before it is used. Packets of streams that were left out end here too.
    if (in < 0 || in >= static_cast<int>(streamMap_.size()) || streamMap_[in] < 0)
        return;
    AVStream* ost = format_->streams[streamMap_[in]];
    const AVStream* ist = source_.format()->streams[in];
    // Where the input has it, for a message.
    int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    // The reader has taken the file's start off the timestamps. Adding it back, before the
    // rescaling below, gives the time a user would find in the input.
    if (ts != AV_NOPTS_VALUE)
        ts += source_.shiftIn(in);
    av_packet_rescale_ts(packet, ist->time_base, ost->time_base);
    packet->stream_index = ost->index;
    // The byte position refers to the input file and means nothing in the output; -1 stands for
    // unknown.
    packet->pos = -1;
    // Both times move by the same amount, so their distance stays as it was.
    if (const int64_t priming = priming_[ost->index]) {
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += priming;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += priming;
    }
    const bool strict = source_.strict();
    // In strict mode the timestamps are left as they are, so that the muxer's refusal below
    // reports the damage instead of hiding it.
    if (!strict && mendTimestamps(*packet))
        ++repairs_.mended;
    lastLibraryError();
    const int r = av_interleaved_write_frame(format_, packet);
    // AVERROR(EINVAL) is taken as a refusal of this packet, which costs only the packet. Other
    // errors, such as a full disk, go on to the fail() at the end in either mode.
    if (r == AVERROR(EINVAL) && !strict) {
        // What the muxer still refuses is left out.
        av_packet_unref(packet);
        ++repairs_.dropped;
        return;
    }
    if (r == AVERROR(EINVAL)) {
        // The muxer refuses what the input carries (timestamps that go back,
        // say): that is the input's fault, not the output's.
        char at[48] = "";
        // A ts of 135000 in a time base of 1/90000 prints as " at 1.500 s". Without a timestamp
        // the text stays empty.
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
    // A null frame tells the encoder that no more will come, and drainEncoder() then collects the
    // pictures it held for look-ahead or reordering. AVERROR_EOF means that it was flushed
    // already, which is no failure.
    int r = avcodec_send_frame(encoder_.get(), nullptr);
    if (r < 0 && r != AVERROR_EOF)
        fail(path_, true, "the encoder failed (" + avError(r) + ")");
    drainEncoder();
    // Comes after the last video packet, because it also writes out what the muxer still holds for
    // interleaving, then completes the container.
    r = av_write_trailer(format_);
    if (r < 0)
        fail(path_, true, "cannot complete the file (" + avError(r) + ")");
    // Closed here and not left to close(), which ignores the result: data still buffered may fail
    // to be written only at this point. It also sets pb to null, so close() does not close it
    // again.
    r = avio_closep(&format_->pb);
    if (r < 0)
        fail(path_, true, "cannot write (" + avError(r) + ")");
}

// Kept apart from finish() so that the output is committed only once the caller knows that
// everything succeeded. Call it after finish() has returned, when the file is complete and closed.
void VideoWriter::publish()
{
    output_->commit();
}
