#pragma once

namespace platform {

// The module instance handle: HINSTANCE of the plug-in on Windows; on Linux an
// opaque handle that selects the table of resources embedded at build time.
using ModuleHandle = void*;

} // namespace platform
