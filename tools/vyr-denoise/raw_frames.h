#pragma once
// Raw frame streams: 4 bytes per pixel (blue, green, red, a fourth byte), rows
// packed, frames one after another, no header. "-" is stdin or stdout.
#include "frame_stream.h"
#include "output_file.h"

#include <memory>
#include <vector>

class RawFrameReader : public FrameSource {
public:
    RawFrameReader(std::string path, int width, int height);
    ~RawFrameReader() override;

    const std::string& name() const override { return path_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int64_t frameCountHint() const override { return count_; }
    bool read(uint8_t* bgra, int32_t pitch, FrameInfo& info) override;

private:
    std::string path_;
    int width_, height_;
    int fd_ = -1;
    int64_t count_ = -1;
    int64_t index_ = 0;
};

class RawFrameWriter : public FrameSink {
public:
    RawFrameWriter(std::string path, int width, int height);
    ~RawFrameWriter() override;

    void write(const uint8_t* bgra, int32_t pitch, const FrameInfo& info) override;
    void finish() override;
    void publish() override;

private:
    void put(const uint8_t* bytes, size_t size);

    std::string path_;
    int width_, height_;
    std::unique_ptr<OutputFile> output_;
    int fd_ = -1; // standard output, or the output file's (its OutputFile keeps it)
    // Pixels with their fourth bytes cleared, on their way out.
    std::vector<uint8_t> chunk_;
    uint64_t written_ = 0; // bytes of the stream so far
    // Hands the written chunks to the disk (a file that is renamed into
    // place only).
    std::unique_ptr<WritebackStarter> writeback_;
};

// Bytes of one packed frame; throws ToolError when the size is unreasonable.
size_t rawFrameBytes(int width, int height);
