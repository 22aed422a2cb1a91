#pragma once
// What a GPU test does where no GL context can be made: it fails, naming what
// is missing, unless VYR_ALLOW_GPU_SKIP=1 asks for a skip (a developer's desk
// without GL). Under scripts/test a missing GL is always a failure.
#include "support/context_hold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool gpuSkipAllowed()
{
    const char* allow = std::getenv("VYR_ALLOW_GPU_SKIP");
    return allow && std::strcmp(allow, "1") == 0;
}

// What this build needs for its GL context, in the packages of the test
// machines.
inline const char* glRequirement()
{
#if defined(_WIN32) && !defined(_WIN64)
    return "WGL in a 32-bit Wine process on an X display: Wine's opengl32 loads libGL.so.1 "
           "(libgl1:i386, libglx-mesa0:i386, libgl1-mesa-dri:i386)";
#elif defined(_WIN32)
    return "WGL in a 64-bit Wine process on an X display: Wine's opengl32 loads libGL.so.1 "
           "(libgl1, libglx-mesa0, libgl1-mesa-dri)";
#else
    return "EGL on Mesa's surfaceless platform (libegl1, libegl-mesa0, libgl1-mesa-dri)";
#endif
}

} // namespace testsupport

// Ends the test (or the fixture's SetUp) as a failure, or as a skip where
// skipping is allowed. `what` is streamed: "no OpenGL context" << ...
#define VYR_GPU_MISSING(what)                                                                      \
    do {                                                                                           \
        if (::testsupport::gpuSkipAllowed())                                                       \
            GTEST_SKIP() << what;                                                                  \
        FAIL() << what << "; needs " << ::testsupport::glRequirement()                             \
               << " (VYR_ALLOW_GPU_SKIP=1 skips instead)";                                         \
    } while (0)

// For a test on the CPU whose subject needs the GL context all the same: a
// filter instance made for the module takes it on construction.
#define VYR_REQUIRE_GL_CONTEXT()                                                                   \
    do {                                                                                           \
        if (!::testsupport::ContextHold().available)                                               \
            VYR_GPU_MISSING("no OpenGL context on this machine, and a filter instance needs one"); \
    } while (0)
