#pragma once
// Frames for tests and benchmarks: a deterministic moving scene with smooth
// gradients, hard edges and texture, seeded noise, and guarded buffers that
// catch writes outside a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testdata {

// A 32-bit frame in its own storage. A pitch larger than 4*width leaves a gap
// after every row; a negative pitch stores the rows bottom-up. The storage
// around the frame (gaps and margins) is filled with a guard byte so that
// untouched() can tell whether anything wrote outside the frame's pixels.
class Frame {
public:
    Frame(int width, int height, int pitch = 0, uint8_t guard = 0xA5);
    // A copy owns its own storage; first_ points into it.
    Frame(const Frame& other);
    Frame& operator=(const Frame& other);
    Frame(Frame&&) noexcept = default;
    Frame& operator=(Frame&&) noexcept = default;

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    // Address of the first pixel (row 0), as a frame record holds it.
    uint8_t* pixels() { return first_; }
    const uint8_t* pixels() const { return first_; }
    uint8_t* row(int y) { return first_ + static_cast<ptrdiff_t>(pitch_) * y; }
    const uint8_t* row(int y) const { return first_ + static_cast<ptrdiff_t>(pitch_) * y; }
    uint8_t* pixel(int x, int y) { return row(y) + 4 * x; }
    const uint8_t* pixel(int x, int y) const { return row(y) + 4 * x; }

    // True when no byte outside the frame's pixels changed since construction.
    bool guardIntact() const;
    void fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 0);
    // Same pixels (all four bytes when withFourth, else the three colours).
    bool samePixels(const Frame& other, bool withFourth = true) const;
    void copyPixelsFrom(const Frame& other);

private:
    int width_, height_, pitch_;
    uint8_t guard_;
    std::vector<uint8_t> storage_;
    uint8_t* first_;
    size_t margin_;
};

// A plane of bytes (a luma plane) in guarded storage, as Frame is for 32-bit
// frames: `pitch` (at least width in size) may be negative, storing the rows
// bottom-up; every byte outside the first `width` bytes of each row holds the
// guard until something writes there.
class Plane {
public:
    Plane(int width, int rows, int pitch);
    // A copy has its own storage (first_ points into storage_).
    Plane(const Plane& other);
    Plane& operator=(const Plane& other) { return *this = Plane(other); }
    Plane(Plane&&) = default;
    Plane& operator=(Plane&&) = default;

    uint8_t* data() { return first_; }
    int pitch() const { return pitch_; }
    uint8_t at(int x, int y) const { return first_[static_cast<ptrdiff_t>(pitch_) * y + x]; }
    bool guardIntact() const;
    // Same first `width` bytes in every row.
    bool sameAs(const Plane& other) const;

    static constexpr uint8_t guard = 0x5A;

private:
    static constexpr size_t margin = 64;
    int width_, rows_, pitch_;
    std::vector<uint8_t> storage_;
    uint8_t* first_;
};

// Packed rows (pitch 4*width) as the command-line tool reads and writes them.
std::vector<uint8_t> packed(const Frame& frame);

// Scene frame `index` of a clip: gradients, rectangles and a disc moving at
// different speeds, a fine texture; `cutAt` > 0 switches to a second scene
// from that frame on.
void renderScene(Frame& frame, int index, int cutAt = 0);

// Adds rounded Gaussian noise of the given sigma to the three colour bytes.
void addNoise(Frame& frame, double sigma, uint64_t seed);

// Frame `index` of a noisy clip as vyr-make-sample writes it: the scene with a
// cut at `cutAt` and noise of `sigma` seeded per frame from `seed`.
void noisyClipFrame(Frame& frame, int index, int cutAt, double sigma, uint64_t seed);

// The sample clip kept in samples/ was made from these frames.
struct SampleClip {
    static constexpr int width = 320, height = 180, frames = 48, cut = 24;
    static constexpr double sigma = 6.0;
    static constexpr uint64_t seed = 1;
};
inline void sampleClipFrame(Frame& frame, int index)
{
    noisyClipFrame(frame, index, SampleClip::cut, SampleClip::sigma, SampleClip::seed);
}

// CRC-32 (the polynomial of zlib and PNG) of `size` bytes, continuing `crc`.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Uniform random bytes in every byte of the frame's pixels.
void randomize(Frame& frame, uint64_t seed);

// PSNR of the colour bytes of b against a, in dB (infinite when equal).
double psnr(const Frame& a, const Frame& b);

// A small deterministic generator (splitmix64) for tests.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform integer in [lo, hi].
    int range(int lo, int hi)
    {
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    double gaussian();

private:
    uint64_t state_;
};

} // namespace testdata
