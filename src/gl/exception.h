#pragma once

namespace GL {

// Every failure of the GL layer below the shader build: window, pixel format or
// context creation, a context switch, a missing entry point, an incomplete
// render target, an upload buffer that cannot be mapped. Carries no text.
struct Exception {};

// A texture beyond what the driver can give: larger than its largest texture
// (`largest`, in pixels) or, with `largest` 0, more than its memory holds.
struct LimitExceeded : Exception {
    int width = 0;
    int height = 0;
    int largest = 0;
};

} // namespace GL
