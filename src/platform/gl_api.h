#pragma once
// The OpenGL 1.1 declarations of the system library and the function-pointer
// types of the later versions, for code that must not see <windows.h>.
#if defined(_WIN32) && !(defined(WINGDIAPI) && defined(APIENTRY))
// The Windows <GL/gl.h> needs these two from <windows.h>; they are all it takes.
#define WINGDIAPI __declspec(dllimport)
#define APIENTRY __stdcall
#define VYR_GL_API_DEFINED_WINDOWS_MACROS
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#ifdef VYR_GL_API_DEFINED_WINDOWS_MACROS
#undef WINGDIAPI
#undef APIENTRY
#undef VYR_GL_API_DEFINED_WINDOWS_MACROS
#endif

// The calling convention of OpenGL entry points, for our own pointer types.
#ifdef _WIN32
#define VYR_GL_APIENTRY __stdcall
#else
#define VYR_GL_APIENTRY
#endif
