/*
 * GLTest brackets a test body with acquire and activate, then undoes them in reverse order.
 * CallerContext talks to the window system directly, WGL on Windows and EGL elsewhere, and does
 * not make its context current until makeCurrent() is called. The live-object counters ask the GL
 * about each name from 1 to 4095, so they need a current context, and tests compare a count from
 * before a step with one from after it.
 */
#pragma once
// Shared pieces of the GPU runtime tests: a fixture that holds the shared
// context (failing when none can be made), a second context that plays the
// caller's own, shader sources from text, and counters of live GL objects.
#include "gl/context.h"
#include "gl/entry_points.h"
#include "gl/glsl.h"
#include "platform/gl_api.h"
#include "platform/gl_window_system.h"
#include "support/gpu_required.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

namespace gltest {

// A shader source made from a string, handed over with its length only.
class ShaderText : public GLSL::IShaderSource {
public:
    // The parameter has been moved from by the time pointer and size are set, so both read
    // this->text.
    explicit ShaderText(std::string text)
        : text(std::move(text)), pointer(this->text.data()), size(int(this->text.size()))
    {
    }
    int count() const override { return 1; }
    const char* const* strings() const override { return &pointer; }
    const int* lengths() const override { return &size; }

private:
    // Must stay declared before pointer and size: members are initialised in declaration order,
    // and those two are derived from it.
    std::string text;
    const char* pointer;
    int size;
};

// A rendering context of the test's own, standing for the host's context.
class CallerContext {
public:
    CallerContext();
    ~CallerContext();
    // The destructor destroys the context, so two owners would destroy it twice.
    CallerContext(const CallerContext&) = delete;
    CallerContext& operator=(const CallerContext&) = delete;

    // The constructor does not throw; a step that failed leaves context null, and the test has to
    // ask.
    bool valid() const { return context != nullptr; }
    bool makeCurrent();
    // Static because it releases whatever context is current on the calling thread, whoever made
    // it.
    static void releaseCurrent();
    bool isCurrent() const { return platform::currentGLPair().context == context; }

private:
#ifdef _WIN32
    HWND window = nullptr;
    HDC dc = nullptr;
#else
    EGLDisplay display = EGL_NO_DISPLAY;
#endif
    void* context = nullptr;
};

#ifdef _WIN32
inline CallerContext::CallerContext()
{
    window = CreateWindowExW(0, L"STATIC", L"caller", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                             nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return;
    dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    int format = dc ? ChoosePixelFormat(dc, &pfd) : 0;
    // WGL needs the pixel format set on the device context before it can create a rendering
    // context there.
    if (format && SetPixelFormat(dc, format, &pfd))
        context = wglCreateContext(dc);
}
// Undoes the constructor in reverse and checks each handle, since construction may have stopped at
// any step.
inline CallerContext::~CallerContext()
{
    if (context) {
        if (wglGetCurrentContext() == context)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(context));
    }
    if (dc)
        ReleaseDC(window, dc);
    if (window)
        DestroyWindow(window);
}
inline bool CallerContext::makeCurrent()
{
    return wglMakeCurrent(dc, static_cast<HGLRC>(context));
}
inline void CallerContext::releaseCurrent()
{
    wglMakeCurrent(nullptr, nullptr);
}
#else
inline CallerContext::CallerContext()
{
    // An extension function, so it has to be looked up at run time and may be absent.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay)
        return;
    display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return;
    // The bound API is per-thread state and starts as OpenGL ES. It decides what eglCreateContext
    // makes and which context eglGetCurrentContext reports, so the methods below bind it again.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0)
        config = nullptr;
    // Without a matching config this passes null, which works only where the display supports
    // contexts without a config; otherwise context stays null.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
}
// The display is not terminated: EGL returns the same display for the same arguments, so that
// would also invalidate contexts others made on it.
inline CallerContext::~CallerContext()
{
    if (context) {
        eglBindAPI(EGL_OPENGL_API);
        if (eglGetCurrentContext() == context)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
}
inline bool CallerContext::makeCurrent()
{
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}
inline void CallerContext::releaseCurrent()
{
    eglBindAPI(EGL_OPENGL_API);
    EGLDisplay current = eglGetCurrentDisplay();
    if (current != EGL_NO_DISPLAY)
        eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
#endif

// Acquires the shared context (see VYR_GPU_MISSING where it cannot be made) and
// keeps it current for the test body.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GL::Context::referenceCount(), 0) << "an earlier test kept a reference";
        try {
            GL::Context::acquire();
        } catch (const GL::Exception&) {
            VYR_GPU_MISSING("no OpenGL context can be created on this machine");
        }
        // The two flags record how far SetUp got. GoogleTest runs TearDown even after a fatal
        // failure in SetUp, so it must undo only what was done.
        acquired = true;
        GL::Context::activate();
        active = true;
    }
    void TearDown() override
    {
        if (active)
            GL::Context::restore();
        if (acquired)
            GL::Context::release();
    }

    bool acquired = false;
    bool active = false;
};

// Live GL names among the first few thousand, to tell that nothing was left.
inline int liveShaders()
{
    // A shader flagged for deletion still counts for as long as it is attached to a program.
    int n = 0;
    for (GLuint id = 1; id < 4096; ++id)
        n += GL::glIsShader(id) == GL_TRUE;
    return n;
}
inline int livePrograms()
{
    int n = 0;
    for (GLuint id = 1; id < 4096; ++id)
        n += GL::glIsProgram(id) == GL_TRUE;
    return n;
}
// A name from glGenTextures counts only after it was first bound; the same holds for framebuffers
// below.
inline int liveTextures()
{
    int n = 0;
    for (GLuint id = 1; id < 4096; ++id)
        n += glIsTexture(id) == GL_TRUE;
    return n;
}
inline int liveFramebuffers()
{
    int n = 0;
    for (GLuint id = 1; id < 4096; ++id)
        n += GL::glIsFramebufferEXT(id) == GL_TRUE;
    return n;
}

} // namespace gltest
