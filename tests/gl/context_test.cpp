#include "gl/context.h"

#include "gl/entry_points.h"
#include "gl/glsl.h"
#include "gl_test_support.h"
#include "support/gpu_required.h"

#include <gtest/gtest.h>

#include <algorithm>
#ifdef _GLIBCXX_HAS_GTHREADS
#include <atomic>
#include <thread>
#endif

namespace {

// The tests below manage the references themselves.
bool acquireContext()
{
    try {
        GL::Context::acquire();
        return true;
    } catch (const GL::Exception&) {
        return false;
    }
}

#define REQUIRE_CONTEXT()                                                                          \
    do {                                                                                           \
        ASSERT_EQ(GL::Context::referenceCount(), 0);                                               \
        if (!acquireContext())                                                                     \
            VYR_GPU_MISSING("no OpenGL context can be created on this machine");                   \
    } while (0)

// A texture made in the shared context tells whether a later context is the
// same one (the texture is still there) or a new one (it is gone).
GLuint makeMarkerTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    return name;
}

TEST(GLContext, SecondAcquireOnlyCounts)
{
    REQUIRE_CONTEXT();
    EXPECT_EQ(GL::Context::referenceCount(), 1);
    GL::Context::activate();
    const GLuint marker = makeMarkerTexture();
    // Entry points are resolved only when a context is created.
    const auto activeTexture = GL::glActiveTexture;
    GL::glActiveTexture = nullptr;
    GL::Context::restore();

    GL::Context::acquire();
    EXPECT_EQ(GL::Context::referenceCount(), 2);
    GL::Context::activate();
    EXPECT_EQ(glIsTexture(marker), GL_TRUE) << "the second acquire made a new context";
    EXPECT_EQ(GL::glActiveTexture, nullptr) << "the second acquire resolved entry points";
    GL::glActiveTexture = activeTexture;
    glDeleteTextures(1, &marker);
    GL::Context::restore();

    GL::Context::release();
    EXPECT_EQ(GL::Context::referenceCount(), 1);
    GL::Context::release();
    EXPECT_EQ(GL::Context::referenceCount(), 0);
}

TEST(GLContext, ReacquireCreatesNewContextAndResolvesAgain)
{
    REQUIRE_CONTEXT();
    GL::Context::activate();
    const GLuint marker = makeMarkerTexture();
    ASSERT_EQ(glIsTexture(marker), GL_TRUE);
    GL::Context::restore();
    GL::Context::release();
    EXPECT_EQ(GL::Context::referenceCount(), 0);

    GL::glActiveTexture = nullptr;
    GL::glGenFramebuffersEXT = nullptr;
    ASSERT_TRUE(acquireContext());
    EXPECT_EQ(GL::Context::referenceCount(), 1);
    GL::Context::activate();
    EXPECT_NE(GL::glActiveTexture, nullptr);
    EXPECT_NE(GL::glGenFramebuffersEXT, nullptr);
    EXPECT_EQ(glIsTexture(marker), GL_FALSE) << "the old context survived its last release";
    GL::Context::restore();
    GL::Context::release();
}

TEST(GLContext, HoldersGiveBackTheirReferences)
{
    REQUIRE_CONTEXT();
    GL::Context::release();
    {
        GL::ContextReference instance;
        GL::ContextReference first;
        {
            GL::ContextReference second;
            EXPECT_EQ(GL::Context::referenceCount(), 3);
            GL::ContextReference moved(std::move(second));
            EXPECT_EQ(GL::Context::referenceCount(), 3);
        }
        EXPECT_EQ(GL::Context::referenceCount(), 2);
    }
    EXPECT_EQ(GL::Context::referenceCount(), 0);
    // A release too many is ignored rather than driving the count negative.
    GL::Context::release();
    EXPECT_EQ(GL::Context::referenceCount(), 0);
}

TEST(GLContext, ResolvesTheEntryPointsOfOpenGL21AndFramebufferObjects)
{
    REQUIRE_CONTEXT();
    GL::Context::activate();
    // Drivers without the imaging subset of 1.2 (32 names, Mesa under WGL)
    // leave those null; everything else is there on llvmpipe.
    EXPECT_GE(GL::resolvedEntryPointCount(), GL::entryPointCount - 32);
    EXPECT_LE(GL::resolvedEntryPointCount(), GL::entryPointCount);
    EXPECT_TRUE(GL::loadFramebufferObject());
    EXPECT_NE(GL::glUniformMatrix4x3fv, nullptr);
    EXPECT_NE(GL::glDrawRangeElements, nullptr);
    EXPECT_NO_THROW(GL::requireEntryPoints());

    // A driver without one of the functions that the system calls makes the
    // check fail instead of a later call through a null pointer.
    const auto mapBuffer = GL::glMapBuffer;
    GL::glMapBuffer = nullptr;
    EXPECT_THROW(GL::requireEntryPoints(), GL::Exception);
    GL::glMapBuffer = mapBuffer;
    GL::Context::restore();
    GL::Context::release();
}

TEST(GLContext, InitialStateOfANewContext)
{
    REQUIRE_CONTEXT();
    GL::Context::activate();
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), GL_FALSE);

    GLint coords = 0, imageUnits = 0, fixedUnits = 0, active = 0;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &imageUnits);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixedUnits);
    const GLint units = std::max(coords, imageUnits);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GLint(GL_TEXTURE0 + units - 1)) << "the last unit stays active";
    // GL_TEXTURE_2D can be queried on the fixed-function units only.
    for (GLint i = 0; i < std::min(units, fixedUnits); ++i) {
        GL::glActiveTexture(GL_TEXTURE0 + i);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE) << "unit " << i;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    GL::Context::restore();
    GL::Context::release();
}

// The caller's context is current again after every section: with none, with
// one of its own, after a normal end and after an exception left the section.
struct CallerCase {
    const char* name;
    bool callerHasContext;
    bool sectionThrows;
};

// Holds the shared context and makes the caller's own context (or none)
// current before each case; gives both back after it.
class CallerContextRestored : public ::testing::TestWithParam<CallerCase> {
protected:
    void SetUp() override
    {
        REQUIRE_CONTEXT();
        acquired = true;
        if (GetParam().callerHasContext) {
            if (!caller.valid() || !caller.makeCurrent())
                VYR_GPU_MISSING("no second context for the caller");
        } else {
            gltest::CallerContext::releaseCurrent();
        }
        before = platform::currentGLPair();
    }
    void TearDown() override
    {
        gltest::CallerContext::releaseCurrent();
        if (acquired)
            GL::Context::release();
        EXPECT_EQ(GL::Context::referenceCount(), 0);
    }

    gltest::CallerContext caller;
    platform::GLCurrentPair before;
    bool acquired = false;
};

TEST_P(CallerContextRestored, AfterSection)
{
    const CallerCase& c = GetParam();

    const int referencesBefore = GL::Context::referenceCount();
    bool threw = false;
    try {
        // What a GPU denoiser's constructor does: a reference, a section, a
        // shader that may fail to compile.
        GL::ContextReference reference;
        GL::ContextSection section;
        EXPECT_NE(platform::currentGLPair().context, before.context);
        gltest::ShaderText source(c.sectionThrows ? "#version 120\nvoid main() { nonsense; }\n"
                                                  : "#version 120\nvoid main() {}\n");
        GLSL::FragmentShader shader(source);
        section.end();
    } catch (const GLSL::Exception& e) {
        threw = true;
        EXPECT_FALSE(e.infoLog().empty());
    }
    EXPECT_EQ(threw, c.sectionThrows);
    EXPECT_EQ(GL::Context::referenceCount(), referencesBefore);

    const platform::GLCurrentPair after = platform::currentGLPair();
    EXPECT_EQ(after.context, before.context);
    EXPECT_EQ(after.display, before.display);
    EXPECT_EQ(after.draw, before.draw);
    EXPECT_EQ(after.read, before.read);
    if (c.callerHasContext)
        EXPECT_TRUE(caller.isCurrent());
    else
        EXPECT_EQ(after.context, nullptr);
}

// A frame keeps the shared context current from setFrames to the end of
// finish; a step that throws in between gives the caller its context back.
TEST_P(CallerContextRestored, AfterAFrameStepThrows)
{
    const CallerCase& c = GetParam();

    GL::Context::activate();
    bool threw = false;
    try {
        GL::frameSectionStep([&] {
            if (c.sectionThrows)
                throw GL::Exception();
        });
    } catch (const GL::Exception&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.sectionThrows);
    if (!c.sectionThrows) {
        // The step left the frame's section open, as setFrames does.
        EXPECT_NE(platform::currentGLPair().context, before.context);
        GL::Context::restore();
    }
    EXPECT_EQ(platform::currentGLPair().context, before.context);
    if (c.callerHasContext) {
        EXPECT_TRUE(caller.isCurrent());
    }
}

#ifdef _GLIBCXX_HAS_GTHREADS
// Two threads in GPU sections at once take turns: each finds the context
// current on itself and the GL state as it set it, however they interleave.
TEST(GLContext, SectionsOfTwoThreadsTakeTurns)
{
    REQUIRE_CONTEXT();
    std::atomic<int> inside{0}, overlaps{0}, lostState{0}, failedSections{0};
    auto sections = [&](float red) {
        for (int i = 0; i < 300; ++i) {
            try {
                GL::Context::activate();
            } catch (const GL::Exception&) {
                ++failedSections;
                continue;
            }
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            glClearColor(red, 0.0f, 0.0f, 0.0f);
            std::this_thread::yield();
            GLfloat clear[4] = {};
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
            if (clear[0] != red)
                ++lostState;
            inside.fetch_sub(1);
            GL::Context::restore();
        }
    };
    std::thread first(sections, 0.25f), second(sections, 0.75f);
    first.join();
    second.join();
    EXPECT_EQ(failedSections.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lostState.load(), 0);
    EXPECT_EQ(platform::currentGLPair().context, nullptr);
    GL::Context::release();
}
#endif

INSTANTIATE_TEST_SUITE_P(GLContext, CallerContextRestored,
                         ::testing::Values(CallerCase{"NoContext", false, false},
                                           CallerCase{"NoContextException", false, true},
                                           CallerCase{"OwnContext", true, false},
                                           CallerCase{"OwnContextException", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
