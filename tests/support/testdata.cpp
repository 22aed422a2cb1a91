/*
 * Provides pixel buffers surrounded by guard bytes, and the deterministic content and measurements
 * that go with them. A buffer keeps a pointer to its top row inside its own storage, and the
 * signed pitch leads from there to the other rows, so drawing, noise and comparison code works the
 * same for either row order. Clip frames are drawn from their index alone and then given noise
 * from a generator seeded per frame, so a frame can be made without those before it.
 */
#include "support/testdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace testdata {

// A pitch of 0 means tightly packed rows. The pixels start out holding the guard byte too, until
// something is drawn.
Frame::Frame(int width, int height, int pitch, uint8_t guard)
    : width_(width), height_(height), pitch_(pitch ? pitch : 4 * width), guard_(guard)
{
    const size_t rowBytes = static_cast<size_t>(std::abs(pitch_));
    if (rowBytes < static_cast<size_t>(4 * width))
        throw std::invalid_argument("pitch shorter than a row");
    margin_ = 64;
    storage_.assign(2 * margin_ + rowBytes * static_cast<size_t>(std::max(height, 1)), guard);
    uint8_t* top = storage_.data() + margin_;
    // With a negative pitch, row 0 is the last row in storage. For 4x3 pixels and pitch -20 it
    // starts at offset 64 + 40 = 104, and row 2 lands at 64.
    first_ = pitch_ >= 0 ? top : top + rowBytes * static_cast<size_t>(height - 1);
}

// The pointer is rebuilt from its offset in the other storage. This relies on storage_ being
// declared before first_, so that it is initialised first.
Frame::Frame(const Frame& other)
    : width_(other.width_), height_(other.height_), pitch_(other.pitch_), guard_(other.guard_),
      storage_(other.storage_), first_(storage_.data() + (other.first_ - other.storage_.data())),
      margin_(other.margin_)
{
}

Frame& Frame::operator=(const Frame& other)
{
    // The temporary makes this a move assignment, not a recursive call; moving the vector keeps
    // its buffer, so first_ stays valid.
    if (this != &other)
        *this = Frame(other);
    return *this;
}

bool Frame::guardIntact() const
{
    const size_t rowBytes = static_cast<size_t>(std::abs(pitch_));
    const uint8_t* base = storage_.data();
    const uint8_t* top = base + margin_;
    // Works on storage offsets, so both pitch signs share one test. With width 4 and pitch 20,
    // bytes 16 to 19 of each stored row are gap. The height test comes first and also keeps a zero
    // row size away from the modulo.
    auto insidePixels = [&](size_t offset) {
        if (offset < margin_)
            return false;
        const size_t inner = offset - margin_;
        if (inner >= rowBytes * static_cast<size_t>(height_))
            return false;
        return inner % rowBytes < static_cast<size_t>(4 * width_);
    };
    for (size_t i = 0; i < storage_.size(); ++i)
        if (!insidePixels(i) && base[i] != guard_)
            return false;
    (void)top;
    return true;
}

// Unlike Frame, a pitch of 0 is not replaced by a default, so it throws for any positive width.
Plane::Plane(int width, int rows, int pitch)
    : width_(width), rows_(rows), pitch_(pitch),
      storage_(2 * margin + static_cast<size_t>(std::abs(pitch)) * static_cast<size_t>(rows), guard)
{
    if (static_cast<size_t>(std::abs(pitch)) < static_cast<size_t>(width))
        throw std::invalid_argument("pitch shorter than a row");
    uint8_t* top = storage_.data() + margin;
    first_ = pitch >= 0 ? top : top + static_cast<size_t>(-pitch) * static_cast<size_t>(rows - 1);
}

Plane::Plane(const Plane& other)
    : width_(other.width_), rows_(other.rows_), pitch_(other.pitch_), storage_(other.storage_),
      first_(storage_.data() + (other.first_ - other.storage_.data()))
{
}

// A stray write goes unnoticed if it stores the guard value itself.
bool Plane::guardIntact() const
{
    const size_t rowBytes = static_cast<size_t>(std::abs(pitch_));
    for (size_t i = 0; i < storage_.size(); ++i) {
        const bool inside = i >= margin && i - margin < rowBytes * static_cast<size_t>(rows_) &&
                            (i - margin) % rowBytes < static_cast<size_t>(width_);
        if (!inside && storage_[i] != guard)
            return false;
    }
    return true;
}

// Compares over this plane's size, so the other must be at least as large. Pitches may differ, and
// gaps are ignored.
bool Plane::sameAs(const Plane& other) const
{
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < width_; ++x)
            if (at(x, y) != other.at(x, y))
                return false;
    return true;
}

void Frame::fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            uint8_t* p = pixel(x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
}

bool Frame::samePixels(const Frame& other, bool withFourth) const
{
    if (other.width_ != width_ || other.height_ != height_)
        return false;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            for (int c = 0; c < (withFourth ? 4 : 3); ++c)
                if (pixel(x, y)[c] != other.pixel(x, y)[c])
                    return false;
    return true;
}

// Copies row by row, which leaves the gaps alone and allows different pitches. The other frame
// must be at least as large as this one.
void Frame::copyPixelsFrom(const Frame& other)
{
    for (int y = 0; y < height_; ++y)
        std::memcpy(row(y), other.row(y), static_cast<size_t>(4 * width_));
}

std::vector<uint8_t> packed(const Frame& frame)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(4 * frame.width()) * frame.height());
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(bytes.data() + static_cast<size_t>(4 * frame.width()) * y, frame.row(y),
                    static_cast<size_t>(4 * frame.width()));
    return bytes;
}

namespace {
// std::clamp needs one common type, so the bounds are long to match the result of lround.
uint8_t clampByte(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Cheap hash noise for a static texture.
double texture(int x, int y)
{
    // Unsigned arithmetic wraps by definition, so the hash is repeatable. Its low byte is mapped
    // to -0.5 to 0.5.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFF) / 255.0 - 0.5;
}
} // namespace

void renderScene(Frame& frame, int index, int cutAt)
{
    const int w = frame.width(), h = frame.height();
    // The cut frame itself belongs to the second scene: with cutAt 24, index 23 is still the
    // first.
    const bool second = cutAt > 0 && index >= cutAt;
    const double t = index;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double r, g, b;
            const double u = static_cast<double>(x) / std::max(w - 1, 1);
            const double v = static_cast<double>(y) / std::max(h - 1, 1);
            if (!second) {
                r = 40 + 150 * u;
                g = 60 + 120 * v;
                b = 90 + 60 * std::sin(3.0 * u + 2.0 * v + 0.05 * t);
            } else {
                r = 200 - 120 * v;
                g = 80 + 40 * std::cos(4.0 * u);
                b = 30 + 170 * u * v;
            }
            // A textured band that pans slowly.
            const double tex = texture(x + index, y);
            // Picks the second and fifth of seven horizontal strips; at height 180 these are rows
            // 26 to 51 and 103 to 128.
            if ((y * 7 / std::max(h, 1)) % 3 == 1) {
                r += 24 * tex;
                g += 24 * tex;
                b += 24 * tex;
            }
            // A bright rectangle moving right and a dark disc moving down-left.
            const int rx = (w / 8 + 3 * index) % std::max(w, 1);
            // The left edge moves 3 pixels per frame and wraps: at width 320 it is 319 for index
            // 93 and 2 for index 94. The part past the right border is cut off, not wrapped.
            if (x >= rx && x < rx + w / 5 && y >= h / 5 && y < h / 5 + h / 4) {
                r = 230;
                g = 220;
                b = second ? 40 : 200;
            }
            // Drawn last, so the disc covers the rectangle. It does not wrap: at 320x180 it has
            // left the bottom of the frame from index 102 on.
            const double cx = w * 0.7 - 2.0 * index, cy = h * 0.3 + 1.5 * index;
            const double radius = std::min(w, h) * 0.15;
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius) {
                r = 20;
                g = 30 + 10 * tex;
                b = 60;
            }
            uint8_t* p = frame.pixel(x, y);
            p[0] = clampByte(b);
            p[1] = clampByte(g);
            p[2] = clampByte(r);
            p[3] = 0;
        }
    }
}

void addNoise(Frame& frame, double sigma, uint64_t seed)
{
    // Draws run row by row and in byte order, so changing the loops changes the noise for a given
    // seed. The fourth byte is left alone.
    Random random(seed);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            uint8_t* p = frame.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = clampByte(p[c] + sigma * random.gaussian());
        }
}

void noisyClipFrame(Frame& frame, int index, int cutAt, double sigma, uint64_t seed)
{
    renderScene(frame, index, cutAt);
    // Each index gets its own seed: clip seed 1 and index 5 give 1000008. A sigma of 0 or less
    // leaves the clean scene.
    if (sigma > 0)
        addNoise(frame, sigma, seed * 1000003ULL + static_cast<unsigned>(index));
}

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc)
{
    // Inverting on entry undoes the inversion on return, so passing the previous result as crc
    // continues the sum as if the data were one block. A size of 0 returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void randomize(Frame& frame, uint64_t seed)
{
    Random random(seed);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < 4 * frame.width(); ++x)
            frame.row(y)[x] = static_cast<uint8_t>(random.next() >> 56);
}

// Both frames must have the same size, which is not checked. A difference of 1 in every colour
// byte gives an error of 1 and 48.13 dB.
double psnr(const Frame& a, const Frame& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(a.pixel(x, y)[c]) - b.pixel(x, y)[c];
                sum += d * d;
            }
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = sum / (3.0 * a.width() * a.height());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

uint64_t Random::next()
{
    // The state advances by an odd constant and wraps, so it passes through all 64-bit values
    // before repeating, and a seed of 0 works like any other.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::gaussian()
{
    // Box-Muller from two uniforms in (0, 1].
    const double u1 = (static_cast<double>(next() >> 11) + 1.0) / 9007199254740992.0;
    // Only u1 needs the added 1, which keeps the logarithm away from zero and bounds results to
    // about 8.57 either way. Each call uses two draws and discards the sine partner.
    const double u2 = static_cast<double>(next() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

} // namespace testdata
