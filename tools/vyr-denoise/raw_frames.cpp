#include "raw_frames.h"

#include "commands.h"
#include "tool_error.h"

#include "core/pixel_kernels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes written at a time, and the file's chunks the writes keep to: large
// enough that the cost of each call does not count, small enough to stay in
// the cache between clearing and writing. Bytes of whole pixels.
constexpr size_t kChunkBytes = 256 * 1024;

// A call cut short by a signal goes on, unless the run is stopping.
bool retry()
{
    return errno == EINTR && !interrupted && !pipelineStopped;
}

// Reads `size` bytes, fewer only at the end of the input; `got` says how
// many came. False on a read error (errno says which).
bool readFully(int fd, uint8_t* to, size_t size, size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, to + got, size - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0)
            return true;
        else if (!retry())
            return false;
    }
    return true;
}

} // namespace

size_t rawFrameBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

RawFrameReader::RawFrameReader(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height)
{
    if (path_ == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            fail(path_, false, "cannot open (" + systemError(errno) + ")");
    }
    struct stat info;
    if (fstat(fd_, &info) != 0)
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
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

RawFrameReader::~RawFrameReader()
{
    if (fd_ >= 0 && fd_ != STDIN_FILENO)
        close(fd_);
}

bool RawFrameReader::read(uint8_t* bgra, int32_t pitch, FrameInfo& info)
{
    // Straight into the frame: the whole of it at once where the rows are
    // packed.
    const size_t row = static_cast<size_t>(width_) * 4;
    const size_t frame = rawFrameBytes(width_, height_);
    const bool packed = static_cast<size_t>(pitch) == row;
    size_t got = 0;
    for (int y = 0; y < (packed ? 1 : height_); ++y) {
        size_t n;
        if (!readFully(fd_, bgra + static_cast<ptrdiff_t>(pitch) * y, packed ? frame : row, n))
            fail(path_, false, "read error (" + systemError(errno) + ")");
        got += n;
        if (n < (packed ? frame : row))
            break;
    }
    if (got == frame) {
        info.index = index_;
        info.pts = index_;
        info.duration = 1;
        ++index_;
        return true;
    }
    if (got == 0)
        return false;
    fail(path_, false,
         "ends inside frame " + std::to_string(index_) + " (" + std::to_string(got) + " of " +
             std::to_string(frame) + " bytes); wrong --size or a partial last frame");
}

RawFrameWriter::RawFrameWriter(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height), chunk_(kChunkBytes)
{
    if (path_ == "-") {
        // What was printed before goes first.
        std::fflush(stdout);
        fd_ = STDOUT_FILENO;
        return;
    }
    output_ = std::make_unique<OutputFile>(path_);
    fd_ = output_->descriptor();
    if (!output_->inPlace())
        writeback_ = std::make_unique<WritebackStarter>(fd_);
}

RawFrameWriter::~RawFrameWriter()
{
    // Before the file is let go of.
    writeback_.reset();
}

void RawFrameWriter::put(const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0 || !retry()) {
            // A write that takes nothing and reports no error: no room.
            fail(path_, true, "cannot write (" + systemError(n == 0 ? ENOSPC : errno) + ")");
        }
    }
}

void RawFrameWriter::write(const uint8_t* bgra, int32_t pitch, const FrameInfo&)
{
    // The filter leaves the fourth byte as it likes; the stream carries 0.
    // Each write ends where a chunk of the file ends (or the frame does), so
    // that the system can keep the file in large pages.
    const size_t row = static_cast<size_t>(width_) * 4;
    const ClearFourthBytesFn clearFourthBytes = pixelKernels().clearFourthBytes;
    size_t filled = 0;
    size_t room = kChunkBytes - written_ % kChunkBytes;
    for (int y = 0; y < height_; ++y) {
        const uint8_t* from = bgra + static_cast<ptrdiff_t>(pitch) * y;
        for (size_t done = 0; done < row;) {
            const size_t n = std::min(row - done, room - filled);
            clearFourthBytes(from + done, &chunk_[filled], n / 4);
            filled += n;
            done += n;
            if (filled == room) {
                put(chunk_.data(), filled);
                written_ += filled;
                filled = 0;
                room = kChunkBytes;
            }
        }
    }
    if (filled > 0) {
        put(chunk_.data(), filled);
        written_ += filled;
    }
    // The file's finished chunks go to the disk while the filter works on
    // the next frames; the partial chunk at the end waits for more.
    if (writeback_)
        writeback_->advance(written_ / kChunkBytes * kChunkBytes);
}

void RawFrameWriter::finish()
{
    if (!output_)
        return;
    // What is still being handed over, the rename's flush takes.
    writeback_.reset();
    output_->finishWriting();
}

void RawFrameWriter::publish()
{
    if (output_)
        output_->commit();
}
