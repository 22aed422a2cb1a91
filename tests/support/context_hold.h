#pragma once
// One reference to the shared GL context for the life of a test or a
// benchmark run, for the tests and the benchmarks alike.
#include "gl/context.h"

namespace testsupport {

// `available` is false where the machine has no usable GL.
class ContextHold {
public:
    ContextHold()
    {
        try {
            GL::Context::acquire();
            available = true;
        } catch (const GL::Exception&) {
        }
    }
    ~ContextHold()
    {
        if (available)
            GL::Context::release();
    }
    ContextHold(const ContextHold&) = delete;
    ContextHold& operator=(const ContextHold&) = delete;

    bool available = false;
};

} // namespace testsupport
