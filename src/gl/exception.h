#pragma once

namespace GL {

// Every failure of the GL layer below the shader build: window, pixel format or
// context creation, a context switch, a missing entry point, an incomplete
// render target, an upload buffer that cannot be mapped. Carries no text.
struct Exception {};

// An image beyond what the driver can give: a texture larger than its largest
// (`largest`, in pixels) or, with `largest` 0, a texture or pixel buffer of
// width x height pixels that its memory cannot hold.
struct LimitExceeded : Exception {
    int width = 0;
    int height = 0;
    int largest = 0;
};

} // namespace GL
