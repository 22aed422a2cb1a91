#pragma once
#include <cstdint>

// Decides whether a frame starts a new shot.
class ShotDetector {
public:
    bool ready = false;
    bool firstFrame = false;

    ShotDetector() = default;
    ShotDetector(const ShotDetector&) = delete;
    ShotDetector& operator=(const ShotDetector&) = delete;

    virtual ~ShotDetector() { ready = false; }
    virtual void init()
    {
        ready = true;
        firstFrame = true;
    }
    virtual void release() { ready = false; }
    // Scene change between two given luma images.
    virtual bool compare(const uint8_t* lumaA, int32_t pitchA, const uint8_t* lumaB,
                         int32_t pitchB) = 0;
    // Scene change between this 32-bit frame and the one given to the previous call.
    virtual bool detect(const uint8_t* pixels, int32_t pitch) = 0;
    // The same test on a luma image.
    virtual bool detectLuma(const uint8_t* luma, int32_t pitch) = 0;
};
