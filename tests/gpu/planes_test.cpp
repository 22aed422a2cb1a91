/*
 * Checks the two routines that merge separate red, green and blue planes into four-byte pixels,
 * one taking the plane bytes in order, the other with bytes 0 and 2 of each group of four swapped.
 * Both get the same planes, and each output pixel is compared with the plane bytes it must come
 * from.
 */
#include "gpu/planes.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PlaneCase {
    int width, height, pitch;
};

class PlanesTest : public ::testing::TestWithParam<PlaneCase> {};

// Planes of 4 * ceil(W / 4) bytes a row, filled with distinct values per plane
// and position, so that any mix-up of plane, pixel or row shows.
std::vector<uint8_t> plane(int planePitch, int height, int seed)
{
    std::vector<uint8_t> p(static_cast<size_t>(planePitch) * height);
    // The factor 7 is odd, so values within a plane repeat only after 256 bytes; at any one
    // position, seeds 1 to 3 give three different values.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 7 + seed * 31);
    return p;
}

TEST_P(PlanesTest, InterleaveWritesExactlyTheFramePixels)
{
    const PlaneCase c = GetParam();
    const int planePitch = 4 * ((c.width + 3) / 4);
    const auto red = plane(planePitch, c.height, 1);
    const auto green = plane(planePitch, c.height, 2);
    const auto blue = plane(planePitch, c.height, 3);
    testdata::Frame inOrder(c.width, c.height, c.pitch), texelOrder(c.width, c.height, c.pitch);
    // Random bytes beforehand, so that a pixel left unwritten or a fourth byte not cleared shows
    // up.
    testdata::randomize(inOrder, 5);
    testdata::randomize(texelOrder, 6);
    interleavePlanes(inOrder.pixels(), inOrder.pitch(), red.data(), green.data(), blue.data(),
                     planePitch, c.width, c.height);
    unpackPlanes(texelOrder.pixels(), texelOrder.pitch(), red.data(), green.data(), blue.data(),
                 planePitch, c.width, c.height);
    EXPECT_TRUE(inOrder.guardIntact());
    EXPECT_TRUE(texelOrder.guardIntact());
    static constexpr int kByteOfPixel[4] = {2, 1, 0, 3};
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const size_t at = static_cast<size_t>(y) * planePitch + x;
            const uint8_t* p = inOrder.pixel(x, y);
            ASSERT_EQ(p[0], blue[at]);
            ASSERT_EQ(p[1], green[at]);
            ASSERT_EQ(p[2], red[at]);
            ASSERT_EQ(p[3], 0);
            // With width 6, pixel 4 reads byte 4 + 2 = 6, beyond the width but inside the plane
            // pitch of 8.
            const size_t texel =
                static_cast<size_t>(y) * planePitch + (x & ~3) + kByteOfPixel[x & 3];
            const uint8_t* q = texelOrder.pixel(x, y);
            ASSERT_EQ(q[0], blue[texel]);
            ASSERT_EQ(q[1], green[texel]);
            ASSERT_EQ(q[2], red[texel]);
            ASSERT_EQ(q[3], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlanesTest,
                         ::testing::Values(PlaneCase{1, 1, 0}, PlaneCase{6, 3, 0},
                                           PlaneCase{7, 5, 36}, PlaneCase{718, 4, 0},
                                           PlaneCase{9, 4, -40}));

} // namespace
