#include "core/simd.h"

#include "cpu/luma_plane_kernels.h"
#include "support/kernel_check.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

constexpr SimdLevel kLevels[] = {SimdLevel::Scalar, SimdLevel::SSE2, SimdLevel::SSE41,
                                 SimdLevel::AVX2};

SimdLevel lower(SimdLevel a, SimdLevel b)
{
    return a < b ? a : b;
}

// Whole-frame comparisons of scalar and SIMD runs rely on this: a limit
// lowers the level in use and with it the kernels that denoisers pick.
TEST(Simd, TheLimitLowersTheLevelInUseAndTheKernelsPicked)
{
    for (SimdLevel limit : kLevels) {
        testdata::SimdLimit scoped(limit);
        const SimdLevel expected = lower(limit, detectedSimdLevel());
        EXPECT_EQ(simdLevel(), expected) << simdLevelName(limit);
        EXPECT_EQ(&lumaPlaneKernels(), &lumaPlaneKernels(expected)) << simdLevelName(limit);
    }
}

void failsUnderTheScalarLimit()
{
    testdata::SimdLimit scoped(SimdLevel::Scalar);
    FAIL() << "leaving early";
}

TEST(Simd, TheScopedLimitComesBackAfterAFailedAssertion)
{
    testdata::SimdLimit start(SimdLevel::AVX2);
    EXPECT_FATAL_FAILURE(failsUnderTheScalarLimit(), "leaving early");
    EXPECT_EQ(simdLevelLimit(), SimdLevel::AVX2);
}

// A family of two entries with installs for SSE2 and AVX2 only.
struct Pair {
    int (*first)();
    int (*second)();
};
int scalarOne()
{
    return 1;
}
int scalarTwo()
{
    return 2;
}
int sse2Two()
{
    return 20;
}
int avx2One()
{
    return 100;
}
void installSse2(Pair& p)
{
    p.second = sse2Two;
}
void installAvx2(Pair& p)
{
    p.first = avx2One;
}

TEST(KernelFamily, LevelsOverrideInAscendingOrderAndTheCapIsTheDetectedLevel)
{
    // Given out of order: the family applies them by level.
    const KernelFamily<Pair> family(Pair{scalarOne, scalarTwo}, {{SimdLevel::AVX2, installAvx2},
                                                                 {SimdLevel::SSE2, installSse2}});
    struct Case {
        SimdLevel level;
        int first, second;
        bool offered;
    };
    const Case cases[] = {{SimdLevel::Scalar, 1, 2, false},
                          {SimdLevel::SSE2, 1, 20, true},
                          {SimdLevel::SSE41, 1, 20, false},
                          {SimdLevel::AVX2, 100, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(simdLevelName(c.level));
        EXPECT_EQ(family.installed(c.level).first(), c.first);
        EXPECT_EQ(family.installed(c.level).second(), c.second);
        EXPECT_EQ(family.offers(c.level), c.offered);
        EXPECT_EQ(&family(c.level), &family.installed(lower(c.level, detectedSimdLevel())));
    }
}

} // namespace
