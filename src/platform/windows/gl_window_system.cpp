// WGL on a hidden window of the system's "STATIC" class: the window only
// carries the pixel format; all drawing goes to framebuffer objects.
//
// A window belongs to the thread that makes it and goes when that thread
// ends, while the host may call from any thread and end its threads at any
// time. So the window lives on a thread of the module's own, which answers
// its messages until the context is destroyed; the rendering context is made
// current on the host's threads with the window's device context.
#include "platform/gl_window_system.h"

#include <windows.h>

namespace platform {

struct GLContextObjects {
    HANDLE thread;
    DWORD threadId;
    HWND window;
    HDC deviceContext;
    HGLRC renderingContext;
};

namespace {

// What the window thread makes, handed back once it is ready.
struct WindowStart {
    HANDLE ready;
    HWND window;
    HDC deviceContext;
};

// No depth, stencil, accumulation or auxiliary buffers: nothing is drawn into
// the window itself.
bool setPixelFormat(HDC deviceContext)
{
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.iLayerType = PFD_MAIN_PLANE;
    static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel format request is 40 bytes");
    const int format = ChoosePixelFormat(deviceContext, &request);
    return format != 0 && SetPixelFormat(deviceContext, format, &request);
}

DWORD WINAPI windowThread(void* parameter)
{
    // The module stays loaded while this thread runs its code.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&windowThread), &self);
    auto* start = static_cast<WindowStart*>(parameter);
    HWND window = CreateWindowExW(0, L"STATIC", L"OpenGL", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  0, 0, nullptr, nullptr, nullptr, nullptr);
    HDC deviceContext = window ? GetDC(window) : nullptr;
    if (deviceContext && !setPixelFormat(deviceContext)) {
        ReleaseDC(window, deviceContext);
        deviceContext = nullptr;
    }
    start->window = window;
    start->deviceContext = deviceContext;
    SetEvent(start->ready); // start is the creator's from here on
    if (deviceContext) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ReleaseDC(window, deviceContext);
    }
    if (window)
        DestroyWindow(window);
    if (self)
        FreeLibraryAndExitThread(self, 0);
    return 0;
}

void endWindowThread(HANDLE thread, DWORD threadId) noexcept
{
    // The thread made a window, so it has a message queue.
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

} // namespace

GLContextObjects* createGLContext()
{
    WindowStart start = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, nullptr};
    if (!start.ready)
        return nullptr;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, windowThread, &start, 0, &threadId);
    if (!thread) {
        CloseHandle(start.ready);
        return nullptr;
    }
    WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
    HGLRC renderingContext = start.deviceContext ? wglCreateContext(start.deviceContext) : nullptr;
    if (!renderingContext) {
        endWindowThread(thread, threadId);
        return nullptr;
    }
    return new GLContextObjects{thread, threadId, start.window, start.deviceContext,
                                renderingContext};
}

void destroyGLContext(GLContextObjects* objects) noexcept
{
    if (!objects)
        return;
    wglDeleteContext(objects->renderingContext);
    endWindowThread(objects->thread, objects->threadId);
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
