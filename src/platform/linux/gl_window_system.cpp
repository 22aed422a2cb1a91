// EGL on Mesa's surfaceless platform: an OpenGL compatibility context with no
// surface at all; every drawing goes to framebuffer objects.
#include "platform/gl_window_system.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace platform {

struct GLContextObjects {
    EGLDisplay display;
    EGLContext context;
};

namespace {

// The display is initialised once and never terminated: EGL hands out the same
// display to every user in the process, so terminating it would also destroy
// contexts that the caller made on it.
EGLDisplay surfacelessDisplay()
{
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY)
        return display;

    EGLDisplay found = EGL_NO_DISPLAY;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        found = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (found == EGL_NO_DISPLAY) {
        auto getPlatformDisplay15 = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(
            eglGetProcAddress("eglGetPlatformDisplay"));
        if (getPlatformDisplay15)
            found =
                getPlatformDisplay15(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (found == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(found, &major, &minor))
        return EGL_NO_DISPLAY;
    display = found;
    return display;
}

EGLConfig chooseConfig(EGLDisplay display, bool& found)
{
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    found = eglChooseConfig(display, attributes, &config, 1, &count) && count > 0;
    return found ? config : nullptr;
}

// Binds the OpenGL API for the lifetime of the object and puts the thread's
// previously bound API back afterwards, so that the contexts of other client
// APIs current on the thread are left alone.
class OpenGLApiScope {
public:
    OpenGLApiScope() : previous(eglQueryAPI()) { eglBindAPI(EGL_OPENGL_API); }
    ~OpenGLApiScope() { eglBindAPI(previous); }
    OpenGLApiScope(const OpenGLApiScope&) = delete;
    OpenGLApiScope& operator=(const OpenGLApiScope&) = delete;

private:
    EGLenum previous;
};

} // namespace

GLContextObjects* createGLContext()
{
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;

    OpenGLApiScope api;
    bool haveConfig = false;
    EGLConfig config = chooseConfig(display, haveConfig);
    if (!haveConfig)
        config = nullptr; // EGL_NO_CONFIG_KHR: Mesa accepts contexts without one

    const EGLint compatibility[] = {EGL_CONTEXT_MAJOR_VERSION,
                                    2,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    0,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibility);
    if (context == EGL_NO_CONTEXT)
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    return new GLContextObjects{display, context};
}

void destroyGLContext(GLContextObjects* objects) noexcept
{
    if (!objects)
        return;
    OpenGLApiScope api;
    eglDestroyContext(objects->display, objects->context);
    delete objects;
}

GLCurrentPair currentGLPair() noexcept
{
    GLCurrentPair pair;
    pair.api = eglQueryAPI();
    OpenGLApiScope api;
    pair.display = eglGetCurrentDisplay();
    pair.context = eglGetCurrentContext();
    pair.draw = eglGetCurrentSurface(EGL_DRAW);
    pair.read = eglGetCurrentSurface(EGL_READ);
    return pair;
}

bool makeGLContextCurrent(GLContextObjects* objects) noexcept
{
    if (!objects)
        return false;
    OpenGLApiScope api;
    return eglMakeCurrent(objects->display, EGL_NO_SURFACE, EGL_NO_SURFACE, objects->context) ==
           EGL_TRUE;
}

bool makeGLPairCurrent(const GLCurrentPair& pair, GLContextObjects* objects) noexcept
{
    OpenGLApiScope api;
    if (pair.context == EGL_NO_CONTEXT) {
        // Nothing was current: release whatever OpenGL context the thread has.
        EGLDisplay display = pair.display != EGL_NO_DISPLAY ? pair.display
                             : objects                      ? objects->display
                                                            : eglGetCurrentDisplay();
        if (display == EGL_NO_DISPLAY)
            return true;
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    return eglMakeCurrent(pair.display, pair.draw, pair.read, pair.context) == EGL_TRUE;
}

void* glProcAddress(const char* name) noexcept
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace platform
