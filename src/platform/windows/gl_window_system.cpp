// WGL on a hidden window of the system's "STATIC" class: the window only
// carries the pixel format; all drawing goes to framebuffer objects.
#include "platform/gl_window_system.h"

#include <windows.h>

namespace platform {

struct GLContextObjects {
    HWND window;
    HDC deviceContext;
    HGLRC renderingContext;
};

namespace {

void freeObjects(HWND window, HDC deviceContext, HGLRC renderingContext) noexcept
{
    if (renderingContext)
        wglDeleteContext(renderingContext);
    if (deviceContext)
        ReleaseDC(window, deviceContext);
    if (window)
        DestroyWindow(window);
}

} // namespace

GLContextObjects* createGLContext()
{
    HWND window = CreateWindowExW(0, L"STATIC", L"OpenGL", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return nullptr;
    HDC deviceContext = GetDC(window);
    if (!deviceContext) {
        freeObjects(window, nullptr, nullptr);
        return nullptr;
    }

    // No depth, stencil, accumulation or auxiliary buffers: nothing is drawn
    // into the window itself.
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.iLayerType = PFD_MAIN_PLANE;
    static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel format request is 40 bytes");

    int format = ChoosePixelFormat(deviceContext, &request);
    if (format == 0 || !SetPixelFormat(deviceContext, format, &request)) {
        freeObjects(window, deviceContext, nullptr);
        return nullptr;
    }
    HGLRC renderingContext = wglCreateContext(deviceContext);
    if (!renderingContext) {
        freeObjects(window, deviceContext, nullptr);
        return nullptr;
    }
    return new GLContextObjects{window, deviceContext, renderingContext};
}

void destroyGLContext(GLContextObjects* objects) noexcept
{
    if (!objects)
        return;
    freeObjects(objects->window, objects->deviceContext, objects->renderingContext);
    delete objects;
}

GLCurrentPair currentGLPair() noexcept
{
    GLCurrentPair pair;
    pair.display = wglGetCurrentDC();
    pair.context = wglGetCurrentContext();
    return pair;
}

bool makeGLContextCurrent(GLContextObjects* objects) noexcept
{
    return objects && wglMakeCurrent(objects->deviceContext, objects->renderingContext);
}

bool makeGLPairCurrent(const GLCurrentPair& pair, GLContextObjects*) noexcept
{
    return wglMakeCurrent(static_cast<HDC>(pair.display), static_cast<HGLRC>(pair.context));
}

void* glProcAddress(const char* name) noexcept
{
    return reinterpret_cast<void*>(wglGetProcAddress(name));
}

} // namespace platform
