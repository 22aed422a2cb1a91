#pragma once
// GLSL shader and program objects built from the module's shader resources,
// and the exceptions that carry the GL's info log. Everything here needs the
// shared context current on the calling thread (GL::Context::activate).
#include "platform/module.h"

#include <memory>
#include <ostream>
#include <string>

class Texture;

// A sampler uniform: its location and the texture unit it reads.
struct Sampler {
    int location = -1;
    int unit = 0;
};

namespace GLSL {

// A shader source in the form glShaderSource takes it.
class IShaderSource {
public:
    virtual int count() const = 0;
    virtual const char* const* strings() const = 0;
    virtual const int* lengths() const = 0;

protected:
    ~IShaderSource() = default;
};

// The text of an RT_RCDATA resource of a module, used in place: not copied and
// not NUL-terminated. A missing resource gives an empty source (its
// compilation fails).
class ShaderFromResource : public IShaderSource {
public:
    ShaderFromResource(platform::ModuleHandle module, int id);
    int count() const override { return 1; }
    const char* const* strings() const override { return &text; }
    const int* lengths() const override { return &size; }

private:
    const char* text = nullptr;
    int size = 0;
};

// A failure to build a shader or program; infoLog is the GL's text for it.
class Exception {
public:
    virtual const std::string& infoLog() const = 0;
    virtual ~Exception() = default;
};

class ExceptionWithLog : public Exception {
public:
    // Copies the text up to its terminating NUL.
    explicit ExceptionWithLog(const char* log) : log(log ? log : "") {}
    const std::string& infoLog() const override { return log; }

private:
    std::string log;
};

// Writes the exception's info log exactly as the GL returned it, then a line
// feed, and flushes.
void writeException(std::ostream& out, const Exception& exception);

// A compiled shader object. Move-only; a moved-from shader holds 0 and
// destroying it makes no GL call.
class Shader {
public:
    class CompileError : public ExceptionWithLog {
        using ExceptionWithLog::ExceptionWithLog;
    };

    virtual ~Shader();
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    unsigned shaderId() const { return id; }

protected:
    // Compiles the source as a shader of the given type, or deletes the GL
    // shader object and throws CompileError.
    Shader(unsigned type, const IShaderSource& source);

private:
    unsigned id = 0;
};

class VertexShader : public Shader {
public:
    explicit VertexShader(const IShaderSource& source);
};

class FragmentShader : public Shader {
public:
    explicit FragmentShader(const IShaderSource& source);
};

// A linked and validated program. Move-only; a moved-from program holds 0.
class Program {
public:
    class LinkError : public ExceptionWithLog {
        using ExceptionWithLog::ExceptionWithLog;
    };
    class ValidationError : public ExceptionWithLog {
        using ExceptionWithLog::ExceptionWithLog;
    };

    // Attaches both shaders, links and validates in the current GL state; on a
    // failure the program object is deleted before LinkError or
    // ValidationError leaves.
    Program(const VertexShader& vertex, const FragmentShader& fragment);
    ~Program();
    Program(Program&& other) noexcept;
    Program& operator=(Program&& other) noexcept;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    unsigned programId() const { return id; }

    // The uniform's location, -1 for a name the program does not use.
    int uniformLocation(const char* name) const;
    // Looks the sampler up and gives it the program's next texture unit
    // (0, 1, 2, ... in lookup order).
    Sampler addSampler(const char* name);
    void use() const;
    // Activates the sampler's unit, binds the texture there and points the
    // sampler at the unit. The program must be current.
    void bindTexture(const Sampler& sampler, int target, unsigned texture) const;
    void bindTexture(const Sampler& sampler, const Texture& texture) const;

private:
    unsigned id = 0;
    int nextTextureUnit = 0;
};

// Compiles fragment shader `id` of the module, builds program class P from it
// and the vertex shader, and deletes the fragment shader object again (the
// program keeps the compiled code).
template <class P> P buildProgram(platform::ModuleHandle module, int id, const VertexShader& vertex)
{
    FragmentShader fragment{ShaderFromResource(module, id)};
    return P(vertex, fragment);
}

// As buildProgram, for a program held by pointer.
template <class P>
std::unique_ptr<P> makeProgram(platform::ModuleHandle module, int id, const VertexShader& vertex)
{
    FragmentShader fragment{ShaderFromResource(module, id)};
    return std::make_unique<P>(vertex, fragment);
}

} // namespace GLSL

// The programs whose fragment shader has the vec4 uniform "correction": it is
// looked up first, before the uniforms of the derived program class.
class CorrectionProgram : public GLSL::Program {
public:
    CorrectionProgram(const GLSL::VertexShader& vertex, const GLSL::FragmentShader& fragment);

    int correction;
};
