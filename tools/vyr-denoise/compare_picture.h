#pragma once
// The before/after picture of one frame, written as PNG (encoded by the
// video module).
#include "output_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoFiles;

class ComparePicture {
public:
    // split: left half of the input beside the right half of the output, at
    // the frame's own size; otherwise the whole input left of the whole output.
    // Throws ToolError at once when `path` cannot be written. Unless `exact`,
    // `frame` is only a wish: an input that ends before it gives its last one.
    ComparePicture(const VideoFiles& files, std::string path, int width, int height, int64_t frame,
                   bool exact, bool split);

    // Whether frame `index` is to be captured (a later one may replace it).
    bool wants(int64_t index) const { return exact_ ? index == frame_ : index <= frame_; }
    void captureInput(int64_t index, const uint8_t* bgra, int32_t pitch);
    void captureOutput(int64_t index, const uint8_t* bgra, int32_t pitch);
    // Throws ToolError when the frame was never seen; says on stderr when the
    // picture shows another frame than the one wished for.
    void check(int64_t framesSeen) const;
    // Writes the picture, not yet under its name; throws ToolError when the
    // file cannot be written.
    void write();
    // Puts the written picture under its name.
    void publish();

private:
    const VideoFiles& files_;
    std::string path_;
    int width_, height_;
    int64_t frame_;
    bool exact_;
    bool split_;
    int64_t inputIndex_ = -1, outputIndex_ = -1; // of the captured frames
    std::vector<uint8_t> input_, output_;
    std::unique_ptr<OutputFile> file_;
};
