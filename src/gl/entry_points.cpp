/*
 * Holds the storage for the GL function pointers and fills it by asking the platform for each
 * name. The core groups load as a chain, so asking for 2.1 first goes down to 1.2 and then works
 * back up, while the framebuffer extension loads on its own. A name that is not found leaves a
 * null pointer and makes its loader return false. requireEntryPoints and resolvedEntryPointCount
 * only read the table, so their answers depend on loadEntryPoints having run before them.
 */
#include "gl/entry_points.h"

#include "gl/context.h"
#include "platform/gl_window_system.h"

namespace GL {

// Null is a constant initializer, so the pointers are null before any code runs, and
// requireEntryPoints throws until a load has filled them.
#define VYR_GL_DEFINE_ENTRY_POINT(name, result, parameters) Pfn##name gl##name = nullptr;
VYR_GL_ENTRY_POINTS_1_2(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_3(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_4(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_1_5(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_2_0(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_2_1(VYR_GL_DEFINE_ENTRY_POINT)
VYR_GL_ENTRY_POINTS_FBO(VYR_GL_DEFINE_ENTRY_POINT)
#undef VYR_GL_DEFINE_ENTRY_POINT

namespace {

// Stores the result even when it is null, so loading again drops a pointer that no longer
// resolves. The cast takes the signature from the pointer's declared type; nothing here checks it
// against the driver.
template <class Pointer> bool resolve(Pointer& pointer, const char* name)
{
    pointer = reinterpret_cast<Pointer>(platform::glProcAddress(name));
    return pointer != nullptr;
}

} // namespace

// Every name is resolved even after one failed, so that the table is complete
// for whatever the driver offers.
#define VYR_GL_RESOLVE_ENTRY_POINT(name, result, parameters)                                       \
    all = resolve(gl##name, "gl" #name) && all;

bool loadVersion12()
{
    bool all = true;
    // The macro updates the local named all and calls resolve before testing it, so
    // short-circuiting cannot skip a name.
    VYR_GL_ENTRY_POINTS_1_2(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

bool loadVersion13()
{
    // A failure in the 1.2 group makes this false even if every 1.3 name resolves.
    bool all = loadVersion12();
    VYR_GL_ENTRY_POINTS_1_3(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

bool loadVersion14()
{
    bool all = loadVersion13();
    VYR_GL_ENTRY_POINTS_1_4(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

bool loadVersion15()
{
    bool all = loadVersion14();
    VYR_GL_ENTRY_POINTS_1_5(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

bool loadVersion20()
{
    bool all = loadVersion15();
    VYR_GL_ENTRY_POINTS_2_0(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

bool loadVersion21()
{
    bool all = loadVersion20();
    VYR_GL_ENTRY_POINTS_2_1(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

// Starts from true rather than from a version loader, so its result speaks for the extension
// alone.
bool loadFramebufferObject()
{
    bool all = true;
    VYR_GL_ENTRY_POINTS_FBO(VYR_GL_RESOLVE_ENTRY_POINT)
    return all;
}

#undef VYR_GL_RESOLVE_ENTRY_POINT

void loadEntryPoints()
{
    // Neither result is used: what the system needs is checked by
    // requireEntryPoints where it is needed.
    loadVersion21();
    loadFramebufferObject();
}

void requireEntryPoints()
{
    // Lists only part of the table: a null pointer for any other name does not throw. Code that
    // relies on this check needs the functions it calls to be in the list.
    const bool resolved[] = {
        // 1.3
        glActiveTexture != nullptr,
        glClientActiveTexture != nullptr,
        // 1.5
        glGenBuffers != nullptr,
        glBindBuffer != nullptr,
        glBufferData != nullptr,
        glMapBuffer != nullptr,
        glUnmapBuffer != nullptr,
        glDeleteBuffers != nullptr,
        // 2.0
        glCreateShader != nullptr,
        glShaderSource != nullptr,
        glCompileShader != nullptr,
        glGetShaderiv != nullptr,
        glGetShaderInfoLog != nullptr,
        glDeleteShader != nullptr,
        glCreateProgram != nullptr,
        glAttachShader != nullptr,
        glLinkProgram != nullptr,
        glValidateProgram != nullptr,
        glGetProgramiv != nullptr,
        glGetProgramInfoLog != nullptr,
        glDeleteProgram != nullptr,
        glUseProgram != nullptr,
        glGetUniformLocation != nullptr,
        glUniform1i != nullptr,
        glUniform1f != nullptr,
        glUniform1fv != nullptr,
        glUniform4fv != nullptr,
        glDrawBuffers != nullptr,
        // EXT_framebuffer_object
        glGenFramebuffersEXT != nullptr,
        glBindFramebufferEXT != nullptr,
        glFramebufferTexture2DEXT != nullptr,
        glCheckFramebufferStatusEXT != nullptr,
        glDeleteFramebuffersEXT != nullptr,
    };
    for (bool present : resolved)
        if (!present)
            throw Exception();
}

int resolvedEntryPointCount()
{
    int count = 0;
// The comparison binds tighter than +=, so a resolved pointer adds 1 and a null one adds 0.
#define VYR_GL_COUNT_ENTRY_POINT(name, result, parameters) count += gl##name != nullptr;
    VYR_GL_ENTRY_POINTS_1_2(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_1_3(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_1_4(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_1_5(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_2_0(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_2_1(VYR_GL_COUNT_ENTRY_POINT)
    VYR_GL_ENTRY_POINTS_FBO(VYR_GL_COUNT_ENTRY_POINT)
#undef VYR_GL_COUNT_ENTRY_POINT
    return count;
}

} // namespace GL
