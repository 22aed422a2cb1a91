#include "gl/context.h"

#include "gl/entry_points.h"
#include "platform/gl_api.h"
#include "platform/gl_window_system.h"

#include <algorithm>

namespace GL {

namespace {

// Process-wide, unsynchronised: the host calls the module one call at a time.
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
    if (referenceCountValue <= 0)
        return;
    if (--referenceCountValue == 0) {
        platform::destroyGLContext(shared);
        shared = nullptr;
    }
}

void Context::activate()
{
    saved = platform::currentGLPair();
    if (!platform::makeGLContextCurrent(shared))
        throw Exception();
}

void Context::restore()
{
    if (!platform::makeGLPairCurrent(saved, shared))
        throw Exception();
}

int Context::referenceCount() noexcept
{
    return referenceCountValue;
}

} // namespace GL
