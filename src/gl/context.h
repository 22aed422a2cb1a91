#pragma once
// The one OpenGL context of the process, shared by every filter instance and
// GPU denoiser through a reference count, and the activation discipline: every
// GPU section makes it current with activate and gives the thread its previous
// context back with restore. Sections on different threads run one after the
// other.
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
    // Waits until no other thread is in a section, remembers the calling
    // thread's current context and makes the shared one current. Activations
    // never nest. Throws GL::Exception (and the section is not entered).
    static void activate();
    // Makes the remembered context current again (none when there was none)
    // and ends the section, also when it throws GL::Exception.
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

// While one of these lives on a thread, the GL object wrappers destroyed
// there forget their names instead of deleting them: for objects whose
// context cannot be made current, so that nothing is deleted in whatever
// context the caller has current.
class GiveUpObjects {
public:
    GiveUpObjects() { ++depth(); }
    ~GiveUpObjects() { --depth(); }
    GiveUpObjects(const GiveUpObjects&) = delete;
    GiveUpObjects& operator=(const GiveUpObjects&) = delete;

    static bool active() { return depth() > 0; }

private:
    static int& depth()
    {
        static thread_local int value = 0;
        return value;
    }
};

// Runs `destroy` (which deletes GL objects) with the shared context current.
// Where the context cannot be made current the objects are given up instead,
// with a note on `log`.
template <class Destroy, class Log> void destroyInContext(Destroy&& destroy, Log& log) noexcept
{
    try {
        ContextSection active;
        destroy();
        active.end();
        return;
    } catch (const Exception&) {
    }
    GiveUpObjects givingUp;
    log << "GPU objects given up: the GL context could not be made current\n";
    destroy();
}

// Runs `build` with the shared context current; when it throws, `cleanUp`
// runs in the same section and the exception goes on.
template <class Build, class CleanUp> void buildInContext(Build&& build, CleanUp&& cleanUp)
{
    ContextSection active;
    try {
        build();
    } catch (...) {
        cleanUp();
        throw;
    }
    active.end();
}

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
