#pragma once
// The before/after picture of one frame, written as PNG through FFmpeg.
#include <cstdint>
#include <string>
#include <vector>

class ComparePicture {
public:
    // split: left half of the input beside the right half of the output, at
    // the frame's own size; otherwise the whole input left of the whole output.
    ComparePicture(std::string path, int width, int height, int64_t frame, bool split);

    int64_t frame() const { return frame_; }
    void captureInput(const uint8_t* bgra, int32_t pitch);
    void captureOutput(const uint8_t* bgra, int32_t pitch);
    // Throws ToolError when the frame was never seen.
    void check(int64_t framesSeen) const;
    // Throws ToolError when the file cannot be written.
    void write();

private:
    std::string path_;
    int width_, height_;
    int64_t frame_;
    bool split_;
    bool haveInput_ = false, haveOutput_ = false;
    std::vector<uint8_t> input_, output_;
};

// Encodes packed BGRA pixels (rows `pitch` bytes apart) as a PNG file; used
// for the picture and by the demo.
void writePng(const std::string& path, const uint8_t* bgra, int width, int height, int32_t pitch);
