#include "gl/context.h"

#include "gl/entry_points.h"
#include "platform/gl_api.h"
#include "platform/gl_window_system.h"
#include "platform/lock.h"

#include <algorithm>

namespace GL {

namespace {

// Process-wide. The host may call instances on several threads at once, so
// the count, the context and the pair saved by activate belong to the thread
// that holds the lock: taken by acquire and release for their work, and by
// activate until the matching restore (a GPU section runs on one thread at a
// time and no instance sees another's GL state half-way).
platform::RecursiveLock lock;
int referenceCountValue = 0;
platform::GLContextObjects* shared = nullptr;
platform::GLCurrentPair saved;

void setInitialState()
{
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_MULTISAMPLE);

    // GL_TEXTURE_2D on every unit a program may sample from, which can be more
    // than the fixed-function units; the errors that raises are harmless.
    GLint coords = 0, imageUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &coords);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &imageUnits);
    const GLint units = std::max(coords, imageUnits);
    if (!glActiveTexture)
        return;
    for (GLint i = 0; i < units; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glEnable(GL_TEXTURE_2D);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

void Context::acquire()
{
    platform::LockHold hold(lock);
    if (referenceCountValue > 0) {
        ++referenceCountValue;
        return;
    }

    platform::GLContextObjects* made = platform::createGLContext();
    if (!made)
        throw Exception();
    shared = made;
    try {
        activate();
    } catch (...) {
        shared = nullptr;
        platform::destroyGLContext(made);
        throw;
    }
    loadEntryPoints();
    setInitialState();
    try {
        restore();
    } catch (...) {
        // Leave the thread without our context before it goes away.
        platform::makeGLPairCurrent(platform::GLCurrentPair(), made);
        shared = nullptr;
        platform::destroyGLContext(made);
        throw;
    }
    referenceCountValue = 1;
}

void Context::release() noexcept
{
    platform::LockHold hold(lock);
    if (referenceCountValue <= 0)
        return;
    if (--referenceCountValue == 0) {
        platform::destroyGLContext(shared);
        shared = nullptr;
    }
}

void Context::activate()
{
    lock.lock();
    saved = platform::currentGLPair();
    if (!platform::makeGLContextCurrent(shared)) {
        lock.unlock();
        throw Exception();
    }
}

void Context::restore()
{
    const bool restored = platform::makeGLPairCurrent(saved, shared);
    lock.unlock();
    if (!restored)
        throw Exception();
}

int Context::referenceCount() noexcept
{
    platform::LockHold hold(lock);
    return referenceCountValue;
}

} // namespace GL
