#pragma once
// The one OpenGL context of the process, shared by every filter instance and
// GPU denoiser through a reference count, and the activation discipline: every
// GPU section makes it current with activate and gives the thread its previous
// context back with restore.
#include "gl/exception.h"

namespace GL {

class Context {
public:
    // Takes one reference; the first creates the context, resolves the entry
    // points and sets the initial GL state. Throws GL::Exception (the count
    // then stays unchanged).
    static void acquire();
    // Gives one reference back; the last destroys the context. The shared
    // context must not be current on the calling thread.
    static void release() noexcept;
    // Remembers the calling thread's current context and makes the shared one
    // current. Activations never nest. Throws GL::Exception.
    static void activate();
    // Makes the remembered context current again (none when there was none).
    // Throws GL::Exception.
    static void restore();

    static int referenceCount() noexcept;

    Context() = delete;
};

// A reference to the shared context held by an object for its lifetime.
class ContextReference {
public:
    ContextReference() { Context::acquire(); }
    ~ContextReference()
    {
        if (held)
            Context::release();
    }
    ContextReference(ContextReference&& other) noexcept : held(other.held) { other.held = false; }
    ContextReference(const ContextReference&) = delete;
    ContextReference& operator=(const ContextReference&) = delete;
    ContextReference& operator=(ContextReference&&) = delete;

private:
    bool held = true;
};

// A GPU section: activates on construction. end() restores and reports a
// failure by exception; a section left without end() (an exception unwinding
// through it) restores in the destructor, where a failure cannot be reported
// and is dropped.
class ContextSection {
public:
    ContextSection() { Context::activate(); }
    ~ContextSection()
    {
        if (active) {
            try {
                Context::restore();
            } catch (const Exception&) {
            }
        }
    }
    void end()
    {
        active = false;
        Context::restore();
    }
    ContextSection(const ContextSection&) = delete;
    ContextSection& operator=(const ContextSection&) = delete;

private:
    bool active = true;
};

// Runs one step of a frame's GPU section, which stays current from setFrames
// to the end of finish: when the step throws, the caller's context is made
// current again before the exception goes on (a failure of that restore
// cannot be reported and is dropped).
template <class Step> void frameSectionStep(Step&& step)
{
    try {
        step();
    } catch (...) {
        try {
            Context::restore();
        } catch (const Exception&) {
        }
        throw;
    }
}

} // namespace GL
