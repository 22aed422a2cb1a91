#pragma once
// Where frames come from and where they go: raw BGRA streams or video files.
// Frames are 32-bit BGRA, rows `pitch` bytes apart, in buffers the caller owns.
#include <cstdint>
#include <string>

// What travels with a frame from the reader to the writer of the same run.
struct FrameInfo {
    int64_t index = 0;
    int64_t pts = 0;         // in the source's time base, where it has one
    int64_t duration = 0;    // likewise; 0 when unknown
    bool interlaced = false; // two fields, the top one first or not
    bool topFieldFirst = false;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual const std::string& name() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Frames in the whole input, or -1 when that cannot be told in advance.
    virtual int64_t frameCountHint() const = 0;
    // Reads the next frame; false at the end of the input. Throws ToolError
    // on a read error or an input that ends inside a frame.
    virtual bool read(uint8_t* bgra, int32_t pitch, FrameInfo& info) = 0;
    // After the last frame: throws ToolError when the input stopped short of
    // what it states (a file cut off).
    virtual void checkComplete() const {}
    // Places in the input that could not be decoded and were concealed or
    // skipped.
    virtual int64_t damaged() const { return 0; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void write(const uint8_t* bgra, int32_t pitch, const FrameInfo& info) = 0;
    // Completes the output; it is not yet under its name.
    virtual void finish() = 0;
    // Puts the completed output under its name.
    virtual void publish() = 0;
};
