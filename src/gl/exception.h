#pragma once

namespace GL {

// Every failure of the GL layer below the shader build: window, pixel format or
// context creation, a context switch, a missing entry point, an incomplete
// render target, an upload buffer that cannot be mapped. Carries no text.
struct Exception {};

} // namespace GL
