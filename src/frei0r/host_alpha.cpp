/*
 * Carries alpha past the filter: keep runs before it and restore after, with the same pointers,
 * since in == out decides where alpha is read from.
 */
#include "frei0r/host_alpha.h"

#include <bit>

namespace {

// Little-endian order puts the fourth byte in bits 24 to 31.
static_assert(std::endian::native == std::endian::little, "BGRA pixels as 32-bit words");
constexpr uint32_t kAlpha = 0xff000000u;

} // namespace

HostAlpha::HostAlpha(size_t count) : pixels(count), saved(std::make_unique<uint8_t[]>(count)) {}

void HostAlpha::keep(const uint32_t* in, const uint32_t* out)
{
    if (in != out)
        return;
    for (size_t i = 0; i < pixels; ++i)
        saved[i] = static_cast<uint8_t>(in[i] >> 24);
}

void HostAlpha::restore(const uint32_t* in, uint32_t* out) const
{
    if (in == out) {
        // A saved 0x80 over 0x00123456 gives 0x80123456.
        for (size_t i = 0; i < pixels; ++i)
            out[i] = (out[i] & ~kAlpha) | (static_cast<uint32_t>(saved[i]) << 24);
        return;
    }
    for (size_t i = 0; i < pixels; ++i)
        out[i] = (out[i] & ~kAlpha) | (in[i] & kAlpha);
}
