/*
 * Keeps a copy of one frame before and after filtering and joins the two into a single PNG. The
 * captures fill two packed buffers and note the frame index, check() confirms that both belong to
 * the same frame, write() composes and encodes the picture, and publish() commits the file. The
 * calls have to come in that order.
 */
#include "compare_picture.h"

#include "output_file.h"
#include "tool_error.h"
#include "video_files.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

// The member order in the header matters here: output_ takes its size from input_, and file_ reads
// path_ after the parameter has been moved from.
ComparePicture::ComparePicture(const VideoFiles& files, std::string path, int width, int height,
                               int64_t frame, bool exact, bool split)
    : files_(files), path_(std::move(path)), width_(width), height_(height), frame_(frame),
      exact_(exact), split_(split), input_(static_cast<size_t>(width) * height * 4),
      output_(input_.size()), file_(std::make_unique<OutputFile>(path_))
{
}

namespace {

// Drops the padding between rows, so write() can step by width * 4 bytes; `to` must already hold
// the whole frame.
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
    // An index of -1 means nothing was captured; two different indices would put unrelated frames
    // side by side.
    if (inputIndex_ < 0 || inputIndex_ != outputIndex_)
        fail(path_, true,
             "frame " + std::to_string(frame_) + " for the picture does not exist (the input has " +
                 std::to_string(framesSeen) + " frames)");
    if (inputIndex_ != frame_)
        say(describeFile(path_, true) + ": shows frame " + std::to_string(inputIndex_) +
            ", the last one: the input has fewer frames than it states");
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
            // An odd width gives the extra pixel to the output: of 5 pixels, 2 come from the input
            // and 3 from the output. The seam then whitens the last input pixel, and a width of 1
            // has none to whiten.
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
    const std::vector<uint8_t> png = files_.encodePng(path_, picture.data(), w, height_, w * 4);
    const uint8_t* data = png.data();
    size_t left = png.size();
    while (left > 0) {
        const ssize_t n = ::write(file_->descriptor(), data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just continues with the rest, but zero bytes counts as a failure, so the
        // loop cannot spin forever.
        if (n <= 0)
            fail(path_, true, "cannot write (" + systemError(errno) + ")");
        data += n;
        left -= static_cast<size_t>(n);
    }
}

void ComparePicture::publish()
{
    file_->commit();
}
