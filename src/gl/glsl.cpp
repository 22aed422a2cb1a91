/*
 * Builds GLSL shaders and programs and turns build failures into exceptions that carry the info
 * log. Source text is compiled by the Shader constructor, Program attaches and links the results,
 * and samplers receive their texture units afterwards. Each shader or program object owns one GL
 * name, with 0 meaning none. The destructors make no GL call while GL::GiveUpObjects is active.
 */
#include "gl/glsl.h"

#include "gl/context.h"
#include "gl/entry_points.h"
#include "gl/texture.h"
#include "platform/resources.h"

#include <utility>
#include <vector>

namespace GLSL {

namespace {

// The info log of a shader or program: n + 1 bytes for a log length of n, so
// an empty log still has its terminating NUL.
template <class GetLength, class GetLog> std::string fetchInfoLog(GetLength length, GetLog log)
{
    GLint n = 0;
    length(GL_INFO_LOG_LENGTH, &n);
    if (n < 0)
        n = 0;
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    log(n + 1, buffer.data());
    buffer.back() = '\0';
    // Building from the pointer stops at the first NUL, so unused bytes of the buffer stay out of
    // the string.
    return std::string(buffer.data());
}

} // namespace

ShaderFromResource::ShaderFromResource(platform::ModuleHandle module, int id)
{
    platform::ResourceData found = platform::findResource(module, id);
    text = found.data;
    size = found.data ? found.size : 0;
}

void writeException(std::ostream& out, const Exception& exception)
{
    out << exception.infoLog() << '\n';
    out.flush();
}

Shader::Shader(unsigned type, const IShaderSource& source)
{
    id = GL::glCreateShader(type);
    GL::glShaderSource(id, source.count(), source.strings(), source.lengths());
    GL::glCompileShader(id);
    GLint status = GL_FALSE;
    GL::glGetShaderiv(id, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return;
    const unsigned failed = id;
    // The destructor does not run when this constructor throws, so the shader is deleted here,
    // after its log has been read.
    std::string log = fetchInfoLog(
        [&](GLenum name, GLint* value) { GL::glGetShaderiv(failed, name, value); },
        [&](GLsizei max, char* text) { GL::glGetShaderInfoLog(failed, max, nullptr, text); });
    GL::glDeleteShader(failed);
    id = 0;
    throw CompileError(log.c_str());
}

Shader::~Shader()
{
    if (id && !GL::GiveUpObjects::active())
        GL::glDeleteShader(id);
}

Shader::Shader(Shader&& other) noexcept : id(std::exchange(other.id, 0)) {}

Shader& Shader::operator=(Shader&& other) noexcept
{
    // Without this test a self-move would delete the shader and keep its dead name.
    if (this != &other) {
        if (id)
            GL::glDeleteShader(id);
        id = std::exchange(other.id, 0);
    }
    return *this;
}

VertexShader::VertexShader(const IShaderSource& source) : Shader(GL_VERTEX_SHADER, source) {}

FragmentShader::FragmentShader(const IShaderSource& source) : Shader(GL_FRAGMENT_SHADER, source) {}

Program::Program(const VertexShader& vertex, const FragmentShader& fragment)
{
    id = GL::glCreateProgram();
    nextTextureUnit = 0;
    GL::glAttachShader(id, vertex.shaderId());
    GL::glAttachShader(id, fragment.shaderId());

    const unsigned program = id;
    auto programLog = [program] {
        return fetchInfoLog(
            [&](GLenum name, GLint* value) { GL::glGetProgramiv(program, name, value); },
            [&](GLsizei max, char* text) { GL::glGetProgramInfoLog(program, max, nullptr, text); });
    };

    GLint status = GL_FALSE;
    GL::glLinkProgram(id);
    GL::glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        // The log belongs to the program object, so it must be read before the deletion.
        std::string log = programLog();
        GL::glDeleteProgram(id);
        id = 0;
        throw LinkError(log.c_str());
    }

    status = GL_FALSE;
    // Validation judges the program against the GL state of this moment, so the outcome can depend
    // on what is set when the program is built.
    GL::glValidateProgram(id);
    GL::glGetProgramiv(id, GL_VALIDATE_STATUS, &status);
    if (status != GL_TRUE) {
        std::string log = programLog();
        GL::glDeleteProgram(id);
        id = 0;
        throw ValidationError(log.c_str());
    }
}

Program::~Program()
{
    if (id && !GL::GiveUpObjects::active())
        GL::glDeleteProgram(id);
}

// The unit counter moves with the program: after two addSampler calls the new owner hands out unit
// 2 next, and the source is back at 0.
Program::Program(Program&& other) noexcept
    : id(std::exchange(other.id, 0)), nextTextureUnit(std::exchange(other.nextTextureUnit, 0))
{
}

Program& Program::operator=(Program&& other) noexcept
{
    if (this != &other) {
        if (id)
            GL::glDeleteProgram(id);
        id = std::exchange(other.id, 0);
        nextTextureUnit = std::exchange(other.nextTextureUnit, 0);
    }
    return *this;
}

int Program::uniformLocation(const char* name) const
{
    return GL::glGetUniformLocation(id, name);
}

// A unit is used up even when the name is not found, and a second call for the same name takes
// another unit.
Sampler Program::addSampler(const char* name)
{
    Sampler sampler;
    sampler.location = uniformLocation(name);
    sampler.unit = nextTextureUnit++;
    return sampler;
}

void Program::use() const
{
    GL::glUseProgram(id);
}

void Program::bindTexture(const Sampler& sampler, int target, unsigned texture) const
{
    GL::glActiveTexture(GL_TEXTURE0 + sampler.unit);
    glBindTexture(static_cast<GLenum>(target), texture);
    // glUniform1i writes to the program in use, not to id, and GL silently ignores location -1.
    GL::glUniform1i(sampler.location, sampler.unit);
}

void Program::bindTexture(const Sampler& sampler, const Texture& texture) const
{
    bindTexture(sampler, texture.format().target, texture.textureId());
}

} // namespace GLSL

// The base constructor has linked the program by the time the lookup runs; correction is -1 if the
// program does not use that uniform.
CorrectionProgram::CorrectionProgram(const GLSL::VertexShader& vertex,
                                     const GLSL::FragmentShader& fragment)
    : GLSL::Program(vertex, fragment), correction(uniformLocation("correction"))
{
}
