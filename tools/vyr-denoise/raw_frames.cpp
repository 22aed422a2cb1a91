#include "raw_frames.h"

#include "tool_error.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

size_t rawFrameBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

RawFrameReader::RawFrameReader(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height)
{
    if (path_ == "-") {
        file_ = stdin;
    } else {
        file_ = std::fopen(path_.c_str(), "rb");
        if (!file_)
            fail(path_, false, "cannot open (" + systemError(errno) + ")");
    }
    struct stat info;
    if (fstat(fileno(file_), &info) != 0)
        fail(path_, false, "cannot read (" + systemError(errno) + ")");
    if (S_ISDIR(info.st_mode))
        fail(path_, false, "is a directory");
    const size_t frame = rawFrameBytes(width_, height_);
    if (S_ISREG(info.st_mode)) {
        const auto size = static_cast<uint64_t>(info.st_size);
        // A file that does not hold whole frames is refused before any work.
        if (size % frame != 0)
            fail(path_, false,
                 std::to_string(size) + " bytes is not a whole number of " +
                     std::to_string(width_) + "x" + std::to_string(height_) + " frames (" +
                     std::to_string(frame) + " bytes each); wrong --size or a partial last frame");
        count_ = static_cast<int64_t>(size / frame);
    }
}

RawFrameReader::~RawFrameReader()
{
    if (file_ && file_ != stdin)
        std::fclose(file_);
}

bool RawFrameReader::read(uint8_t* bgra, int32_t pitch, FrameInfo& info)
{
    const size_t row = static_cast<size_t>(width_) * 4;
    size_t got = 0;
    for (int y = 0; y < height_; ++y) {
        const size_t n = std::fread(bgra + static_cast<ptrdiff_t>(pitch) * y, 1, row, file_);
        got += n;
        if (n < row)
            break;
    }
    if (got == rawFrameBytes(width_, height_)) {
        info.index = index_;
        info.pts = index_;
        info.duration = 1;
        ++index_;
        return true;
    }
    if (std::ferror(file_))
        fail(path_, false, "read error (" + systemError(errno) + ")");
    if (got == 0)
        return false;
    fail(path_, false,
         "ends inside frame " + std::to_string(index_) + " (" + std::to_string(got) + " of " +
             std::to_string(rawFrameBytes(width_, height_)) +
             " bytes); wrong --size or a partial last frame");
}

RawFrameWriter::RawFrameWriter(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height), row_(static_cast<size_t>(width) * 4)
{
    if (path_ == "-") {
        file_ = stdout;
        return;
    }
    output_ = std::make_unique<OutputFile>(path_);
    file_ = fdopen(output_->descriptor(), "wb");
    if (!file_)
        fail(path_, true, "cannot write (" + systemError(errno) + ")");
    output_->releaseDescriptor();
}

RawFrameWriter::~RawFrameWriter()
{
    if (file_ && file_ != stdout)
        std::fclose(file_);
}

void RawFrameWriter::failWrite()
{
    const int error = errno;
    fail(path_, true, "cannot write (" + systemError(error) + ")");
}

void RawFrameWriter::write(const uint8_t* bgra, int32_t pitch, const FrameInfo&)
{
    // The filter leaves the fourth byte as it likes; the stream carries 0.
    for (int y = 0; y < height_; ++y) {
        const uint8_t* from = bgra + static_cast<ptrdiff_t>(pitch) * y;
        for (int x = 0; x < width_; ++x) {
            std::memcpy(&row_[4 * static_cast<size_t>(x)], from + 4 * x, 3);
            row_[4 * static_cast<size_t>(x) + 3] = 0;
        }
        if (std::fwrite(row_.data(), 1, row_.size(), file_) != row_.size())
            failWrite();
    }
}

void RawFrameWriter::finish()
{
    if (std::fflush(file_) != 0)
        failWrite();
    if (file_ == stdout)
        return;
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        failWrite();
}

void RawFrameWriter::publish()
{
    if (output_)
        output_->commit();
}
