#pragma once
// The window system under the shared OpenGL context: WGL on a hidden window on
// Windows, EGL on Mesa's surfaceless platform on Linux. Only the handles'
// meaning differs; the GPU runtime sees opaque values.

namespace platform {

// What makes one rendering context current on a thread. Windows: device
// context and rendering context (draw and read are unused). Linux: the EGL
// display, context, draw and read surfaces and the bound client API. All null
// (and api 0) when the thread has no current context.
struct GLCurrentPair {
    void* display = nullptr;
    void* context = nullptr;
    void* draw = nullptr;
    void* read = nullptr;
    unsigned api = 0;
};

// The objects behind the shared context: on Windows the hidden window, its
// device context and the rendering context; on Linux the display and context.
struct GLContextObjects;

// Creates the window (if any), chooses the pixel format or configuration and
// creates the rendering context. Returns null on any failure, after freeing
// whatever it had already made.
GLContextObjects* createGLContext();

// Deletes the rendering context and frees the window and device context. The
// context must not be current on the calling thread. Accepts null.
void destroyGLContext(GLContextObjects* objects) noexcept;

// The calling thread's current pair.
GLCurrentPair currentGLPair() noexcept;

// Makes the shared context current on the calling thread; false on failure.
bool makeGLContextCurrent(GLContextObjects* objects) noexcept;

// Makes a remembered pair current again; an all-null pair leaves the thread
// without a current context. The shared objects are needed on Linux to
// release the thread's context when the pair is empty. False on failure.
bool makeGLPairCurrent(const GLCurrentPair& pair, GLContextObjects* objects) noexcept;

// Address of an OpenGL entry point beyond 1.1, null when the driver lacks it.
// The shared context must be current (WGL resolves per context).
void* glProcAddress(const char* name) noexcept;

} // namespace platform
