// query: no implementation supports one; each stores 0 and answers false.
#include "algorithms/bilateral/bilateral_cpu.h"
#include "algorithms/bilateral/bilateral_glsl.h"
#include "algorithms/noise_model/noise_model_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_cpu.h"
#include "algorithms/vyr/vyr_denoiser_glsl.h"
#include "core/denoiser.h"
#include "platform/resources.h"
#include "support/context_hold.h"
#include "support/gpu_required.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// How each implementation is made; the GPU ones with the shared context.
template <class Denoiser> std::unique_ptr<Denoiser> make()
{
    return std::make_unique<Denoiser>();
}
// The specialisations have to be declared before the test uses make: the general template passes
// no constructor arguments, while these two classes are built with the module that holds their
// resources.
template <> std::unique_ptr<VyrDenoiserGLSL> make<VyrDenoiserGLSL>()
{
    std::ostringstream log;
    return std::make_unique<VyrDenoiserGLSL>(log, platform::thisModule());
}
template <> std::unique_ptr<BilateralGLSL> make<BilateralGLSL>()
{
    return std::make_unique<BilateralGLSL>(platform::thisModule());
}

template <class Denoiser> class DenoiserQuery : public testing::Test {
};

using Denoisers = testing::Types<VyrDenoiserCPU, BilateralCPU, NoiseModelDenoiserCPU,
                                 VyrDenoiserGLSL, BilateralGLSL>;
TYPED_TEST_SUITE(DenoiserQuery, Denoisers);

TYPED_TEST(DenoiserQuery, StoresZeroAndAnswersFalse)
{
    // Declared before the denoiser, so it is destroyed after it and the hold lasts through a GPU
    // denoiser's destructor. The check below applies to the CPU types as well.
    testsupport::ContextHold hold;
    if (!hold.available)
        VYR_GPU_MISSING("no OpenGL context on this machine");
    const std::unique_ptr<TypeParam> denoiser = make<TypeParam>();
    IDenoiser& asInterface = *denoiser;
    for (int32_t argument : {0, 1, 3, 12345, -1}) {
        // Starts nonzero and is set anew for each argument, so a query that returns false without
        // storing anything leaves 7 and fails the second check.
        int32_t value = 7;
        EXPECT_FALSE(asInterface.query(&value, argument));
        EXPECT_EQ(value, 0);
    }
}

} // namespace
