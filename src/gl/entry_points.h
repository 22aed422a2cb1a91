#pragma once
// The process-wide table of OpenGL entry points beyond 1.1, resolved by name
// each time the shared context is created. OpenGL 1.1 functions come from the
// system library directly.
//
// The pointers carry the GL names inside namespace GL: code outside it calls
// them qualified (GL::glUseProgram), so that no call can bind to a symbol of
// the system library by accident.
#include "gl/entry_point_list.h"
#include "platform/gl_api.h"

namespace GL {

// Our own pointer types: the system headers declare some groups as
// prototypes instead, and then omit their pointer types.
#define VYR_GL_DECLARE_ENTRY_POINT(name, result, parameters)                                       \
    typedef result(VYR_GL_APIENTRY* Pfn##name) parameters;                                         \
    extern Pfn##name gl##name;
VYR_GL_ENTRY_POINTS_1_2(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_3(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_4(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_5(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_2_0(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_2_1(VYR_GL_DECLARE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_FBO(VYR_GL_DECLARE_ENTRY_POINT)
#undef VYR_GL_DECLARE_ENTRY_POINT

// Group loaders: each runs the one beneath it first and returns true only when
// every name of its own group and of all groups beneath it resolved.
bool loadVersion12();
bool loadVersion13();
bool loadVersion14();
bool loadVersion15();
bool loadVersion20();
bool loadVersion21();
bool loadFramebufferObject();

// Fills the whole table: the 2.1 loader, then EXT_framebuffer_object. The
// shared context must be current.
void loadEntryPoints();

// Throws GL::Exception unless every entry point that the GPU runtime and the
// GPU denoisers call was resolved. A GPU denoiser's construction calls this so
// that a driver without them leaves the denoiser absent instead of crashing.
void requireEntryPoints();

// How many of the table's entry points are resolved (for tests and logs).
int resolvedEntryPointCount();
constexpr int entryPointCount = 264;

} // namespace GL
