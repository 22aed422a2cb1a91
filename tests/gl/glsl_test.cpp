/*
 * Takes shader text through the whole chain on a live context: a source becomes a vertex or
 * fragment shader, and the two are linked and validated into a program. Broken sources stop the
 * chain at a chosen step, and counts of live GL objects from before and after show that the failed
 * step cleaned up. The other tests cover resource lookup, sampler units and ownership. The GL
 * objects are locals of the test bodies, so they are destroyed while the fixture still has the
 * context current.
 */
#include "gl/glsl.h"
#include "gpu/shader_ids.h"

#include "gl_test_support.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using gltest::ShaderText;

// Passes on only texture coordinate 0, which is all that the fragment shaders linked with it read.
const char* const vertexText = "#version 120\n"
                               "void main() {\n"
                               "    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);\n"
                               "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                               "}\n";

class GLSLTest : public gltest::GLTest {};

// Both ids must give the same bytes, so a change to one shader has to be made to the other too.
TEST_F(GLSLTest, SharedVertexShaderResources)
{
    for (int id : {shaders::kBilateralVertex, shaders::kVyrVertex}) {
        SCOPED_TRACE(id);
        const platform::ResourceData text = platform::findResource(platform::thisModule(), id);
        ASSERT_NE(text.data, nullptr);
        // An exact size, so a conversion of the line ends fails here: LF alone would save one byte
        // per line.
        ASSERT_EQ(text.size, 497);
        const std::string bytes(text.data, size_t(text.size));
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(bytes.rfind("#version 120\r\n", 0), 0u);
        EXPECT_EQ(bytes.find('\0'), std::string::npos);
        // Every line ends with CR LF.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                EXPECT_EQ(bytes[i - 1], '\r') << "at " << i;
            }
        }
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        // Read as unsigned char: where plain char is signed, bytes from 0x80 up would be negative
        // and pass the comparison.
        for (unsigned char c : bytes)
            EXPECT_LT(c, 0x80);
        // For unit 3 the text searched for is "gl_TexCoord[3] = gl_MultiTexCoord3".
        for (int unit = 0; unit < 8; ++unit)
            EXPECT_NE(bytes.find("gl_TexCoord[" + std::to_string(unit) + "] = gl_MultiTexCoord" +
                                 std::to_string(unit)),
                      std::string::npos);

        GLSL::VertexShader shader{GLSL::ShaderFromResource(platform::thisModule(), id)};
        EXPECT_EQ(GL::glIsShader(shader.shaderId()), GL_TRUE);
    }
    const platform::ResourceData a =
        platform::findResource(platform::thisModule(), shaders::kBilateralVertex);
    const platform::ResourceData b =
        platform::findResource(platform::thisModule(), shaders::kVyrVertex);
    EXPECT_EQ(std::string(a.data, size_t(a.size)), std::string(b.data, size_t(b.size)));
}

TEST_F(GLSLTest, MissingResourceGivesEmptySourceThatFailsToCompile)
{
    // An unknown id does not throw here. The source still counts one string, with a null pointer
    // and length 0, and the error appears only when a shader is compiled from it.
    GLSL::ShaderFromResource missing(platform::thisModule(), 999);
    EXPECT_EQ(missing.count(), 1);
    EXPECT_EQ(*missing.strings(), nullptr);
    EXPECT_EQ(*missing.lengths(), 0);
    const int shaders = gltest::liveShaders();
    EXPECT_THROW(GLSL::FragmentShader{missing}, GLSL::Shader::CompileError);
    EXPECT_EQ(gltest::liveShaders(), shaders);
}

#ifndef _WIN32
// On Linux a module handle is a resource table; a table of the test's own
// stands for a module with other shader texts.
TEST_F(GLSLTest, ResourcesOfAnotherModuleAreUsedInPlace)
{
    // No terminating NUL: the length bounds the text.
    static const unsigned char fragment[] = {'#', 'v', 'e', 'r',  's', 'i', 'o', 'n', ' ',
                                             '1', '2', '0', '\n', 'v', 'o', 'i', 'd', ' ',
                                             'm', 'a', 'i', 'n',  '(', ')', '{', '}', '\n'};
    // Found like any other resource, but a lone keyword is no complete shader, so the failure
    // comes from the compiler and not from the lookup.
    static const unsigned char broken[] = {'v', 'o', 'i', 'd'};
    static const platform::ResourceEntry entries[] = {{7, fragment, int(sizeof fragment)},
                                                      {8, broken, int(sizeof broken)}};
    static const platform::ResourceTable table = {entries, 2};
    // The handle type does not accept a pointer to const, hence the cast.
    platform::ModuleHandle module = const_cast<platform::ResourceTable*>(&table);

    GLSL::ShaderFromResource source(module, 7);
    // The same address, not just equal text: the source refers to the table's bytes without
    // copying them, so they have to outlive it.
    EXPECT_EQ(*source.strings(), reinterpret_cast<const char*>(fragment));
    EXPECT_EQ(*source.lengths(), int(sizeof fragment));
    EXPECT_NO_THROW(GLSL::FragmentShader{source});
    EXPECT_THROW(GLSL::FragmentShader{GLSL::ShaderFromResource(module, 8)},
                 GLSL::Shader::CompileError);
    // This table holds only ids 7 and 8. The lookup must not fall back to the test's own module,
    // which does have this shader.
    EXPECT_EQ(*GLSL::ShaderFromResource(module, shaders::kBilateralVertex).strings(), nullptr);
}
#endif

// Each failing step throws its own exception with the GL's info log and
// leaves no shader or program object behind.
TEST_F(GLSLTest, CompileFailureCarriesTheShaderLog)
{
    const int shaders = gltest::liveShaders();
    try {
        GLSL::FragmentShader shader{
            ShaderText("#version 120\nvoid main() { undeclared = 1.0; }\n")};
        FAIL() << "compiled";
    } catch (const GLSL::Shader::CompileError& e) {
        EXPECT_NE(e.infoLog().find("undeclared"), std::string::npos) << e.infoLog();
    }
    // No destructor runs for an object whose constructor throws, so the constructor itself has to
    // delete the shader it had created.
    EXPECT_EQ(gltest::liveShaders(), shaders);
}

TEST_F(GLSLTest, LinkFailureCarriesTheProgramLog)
{
    GLSL::VertexShader vertex{ShaderText(vertexText)};
    // Declared but never defined: compiles, fails to link.
    GLSL::FragmentShader fragment{
        ShaderText("#version 120\n"
                   "vec4 missingColour(vec2 at);\n"
                   "void main() {\n"
                   "    gl_FragColor = missingColour(gl_TexCoord[0].st);\n"
                   "}\n")};
    // Counted after both shaders compiled, just before the only step that may create a program.
    const int programs = gltest::livePrograms();
    try {
        GLSL::Program program(vertex, fragment);
        FAIL() << "linked";
    } catch (const GLSL::Program::LinkError& e) {
        // The wording of the log belongs to the driver, so only the name of the missing function
        // is looked for.
        EXPECT_NE(e.infoLog().find("missingColour"), std::string::npos) << e.infoLog();
    }
    EXPECT_EQ(gltest::livePrograms(), programs);
    // The shaders are still usable after the failed link.
    EXPECT_EQ(GL::glIsShader(vertex.shaderId()), GL_TRUE);
    EXPECT_EQ(GL::glIsShader(fragment.shaderId()), GL_TRUE);
}

TEST_F(GLSLTest, ValidationFailureCarriesTheProgramLog)
{
    // Linking sets sampler uniforms to 0, so both samplers name unit 0 without any call. GL
    // forbids samplers of different types on one unit, yet this depends on uniform values, so it
    // is reported by validation and not by the linker.
    GLSL::VertexShader vertex{ShaderText(vertexText)};
    // Two samplers of different types both on unit 0 cannot be validated.
    GLSL::FragmentShader fragment{
        ShaderText("#version 120\n"
                   "uniform sampler2D flat;\n"
                   "uniform sampler3D deep;\n"
                   "void main() {\n"
                   "    gl_FragColor = texture2D(flat, gl_TexCoord[0].st)\n"
                   "        + texture3D(deep, gl_TexCoord[0].stp);\n"
                   "}\n")};
    const int programs = gltest::livePrograms();
    try {
        GLSL::Program program(vertex, fragment);
        FAIL() << "validated";
    } catch (const GLSL::Program::ValidationError& e) {
        EXPECT_FALSE(e.infoLog().empty());
    } catch (const GLSL::Exception& e) {
        // Without this handler a compile or link error would leave the test as an unexpected
        // exception, without its log.
        FAIL() << "another failure: " << e.infoLog();
    }
    EXPECT_EQ(gltest::livePrograms(), programs);
}

// Callers may catch the base type alone: a compile error arrives as GLSL::Exception with its log
// intact.
TEST_F(GLSLTest, FailuresAreCaughtAsTheFamily)
{
    try {
        GLSL::FragmentShader shader{ShaderText("#version 120\nvoid main() { x; }\n")};
    } catch (const GLSL::Exception& e) {
        std::ostringstream log;
        GLSL::writeException(log, e);
        EXPECT_EQ(log.str(), e.infoLog() + "\n");
        // The expected way out; falling past the handler means that nothing was thrown.
        return;
    }
    FAIL() << "nothing thrown";
}

// Needs no context, because the exceptions are built directly from text. A log that already ends
// in a line feed gets a second one, as the middle case shows.
TEST(GLSLWriteException, WritesTheLogUnchangedAndOneLineFeed)
{
    struct Case {
        const char* log;
        const char* written;
    };
    const Case cases[] = {
        {"", "\n"},
        {"0:2(10): error: `x' undeclared\n", "0:2(10): error: `x' undeclared\n\n"},
        {"first\nsecond\nthird", "first\nsecond\nthird\n"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        GLSL::writeException(out, GLSL::Program::LinkError(c.log));
        EXPECT_EQ(out.str(), c.written);
    }
    // The text is copied up to its terminating NUL.
    const char buffer[] = {'a', 'b', '\0', 'c', '\0'};
    // The array has five bytes, but the first NUL ends the text, so 'c' is dropped.
    EXPECT_EQ(GLSL::Shader::CompileError(buffer).infoLog(), "ab");
}

TEST_F(GLSLTest, SamplersTakeUnitsInLookupOrderPerProgram)
{
    GLSL::VertexShader vertex{
        GLSL::ShaderFromResource(platform::thisModule(), shaders::kBilateralVertex)};
    // Each uniform contributes to gl_FragColor. A compiler may remove one that does not, and its
    // location would then be -1.
    const char* text = "#version 120\n"
                       "uniform vec4 correction;\n"
                       "uniform sampler2D a;\n"
                       "uniform sampler2D b;\n"
                       "uniform float gain;\n"
                       "void main() {\n"
                       "    gl_FragColor = gain * (texture2D(a, gl_TexCoord[0].st)\n"
                       "        + texture2D(b, gl_TexCoord[1].st)) + correction;\n"
                       "}\n";
    GLSL::FragmentShader fragment{ShaderText(text)};
    CorrectionProgram first(vertex, fragment);
    CorrectionProgram second(vertex, fragment);
    EXPECT_GE(first.correction, 0);

    // Units follow the order of the addSampler() calls, not of the declarations: b is asked for
    // first and gets 0, a gets 1. A name the shader lacks has location -1 but still uses up unit
    // 2.
    const Sampler b = first.addSampler("b");
    const Sampler a = first.addSampler("a");
    const Sampler unused = first.addSampler("nothing");
    EXPECT_EQ(b.unit, 0);
    EXPECT_EQ(a.unit, 1);
    EXPECT_EQ(unused.unit, 2);
    EXPECT_GE(a.location, 0);
    EXPECT_GE(b.location, 0);
    EXPECT_EQ(unused.location, -1);
    EXPECT_EQ(first.uniformLocation("gain"), first.uniformLocation("gain"));
    EXPECT_EQ(first.uniformLocation("absent"), -1);
    // Every program counts its units from 0.
    EXPECT_EQ(second.addSampler("a").unit, 0);

    // bindTexture: the unit becomes active, the texture is bound there and
    // the sampler points at it.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The program has to be in use first, since glUniform calls act on the current program.
    first.use();
    first.bindTexture(a, GL_TEXTURE_2D, texture);
    GLint active = 0, bound = 0, value = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // This query reports the binding of the active unit, so it depends on bindTexture() leaving
    // unit 1 active.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GL::glGetUniformiv(first.programId(), a.location, &value);
    EXPECT_EQ(active, GLint(GL_TEXTURE0 + 1));
    EXPECT_EQ(GLuint(bound), texture);
    // A sampler uniform holds the plain unit number, 1, and not the enum GL_TEXTURE0 + 1.
    EXPECT_EQ(value, 1);
    // GL only flags a program for deletion while it is in use; unbinding it lets the destructor of
    // first really free it.
    GL::glUseProgram(0);
    glDeleteTextures(1, &texture);
}

TEST_F(GLSLTest, ObjectsAreMoveOnlyOwners)
{
    GLSL::VertexShader vertex{
        GLSL::ShaderFromResource(platform::thisModule(), shaders::kVyrVertex)};
    const unsigned vertexId = vertex.shaderId();
    GLSL::VertexShader moved(std::move(vertex));
    // A moved-from object holds name 0, which GL ignores on deletion, so the shader is deleted
    // only once, by its new owner.
    EXPECT_EQ(vertex.shaderId(), 0u);
    EXPECT_EQ(moved.shaderId(), vertexId);

    GLSL::FragmentShader fragment{
        ShaderText("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n")};
    // Two Program objects exist in the block below but only one GL program, and the count must
    // return to this value once both are destroyed.
    const int programs = gltest::livePrograms();
    {
        GLSL::Program program(moved, fragment);
        const unsigned id = program.programId();
        GLSL::Program other(std::move(program));
        EXPECT_EQ(program.programId(), 0u);
        EXPECT_EQ(other.programId(), id);
        EXPECT_EQ(GL::glIsProgram(id), GL_TRUE);
    }
    EXPECT_EQ(gltest::livePrograms(), programs);
    // Destroying one program leaves the shared vertex shader usable.
    EXPECT_EQ(GL::glIsShader(moved.shaderId()), GL_TRUE);
    EXPECT_NO_THROW(GLSL::Program(moved, fragment));
}

// A resource table of its own is a Linux build's module.
#ifndef _WIN32
TEST_F(GLSLTest, BuildProgramDeletesItsFragmentShader)
{
    static const unsigned char text[] = "#version 120\nvoid main() { gl_FragColor = vec4(0.5); }\n";
    // sizeof counts the NUL that ends a string literal; the - 1 keeps it out of the shader text.
    static const platform::ResourceEntry entries[] = {{1, text, int(sizeof text - 1)}};
    static const platform::ResourceTable table = {entries, 1};
    platform::ModuleHandle module = const_cast<platform::ResourceTable*>(&table);
    GLSL::VertexShader vertex{
        GLSL::ShaderFromResource(platform::thisModule(), shaders::kBilateralVertex)};
    // Taken with the vertex shader already alive, so later differences come from fragment shaders
    // alone.
    const int shaders = gltest::liveShaders();
    GLSL::Program program = GLSL::buildProgram<GLSL::Program>(module, 1, vertex);
    EXPECT_EQ(GL::glIsProgram(program.programId()), GL_TRUE);
    // The fragment shader is flagged for deletion: it lives on only inside
    // the program, the vertex shader stays.
    GLuint attached[2] = {};
    GLsizei count = 0;
    GL::glGetAttachedShaders(program.programId(), 2, &count, attached);
    ASSERT_EQ(count, 2);
    for (GLuint shader : attached) {
        GLint deleted = GL_FALSE;
        GL::glGetShaderiv(shader, GL_DELETE_STATUS, &deleted);
        // Deleting an attached shader only sets its delete status; GL frees it when no program
        // holds it any more. The fragment shader must therefore report GL_TRUE and the vertex
        // shader, still owned by the test, GL_FALSE.
        EXPECT_EQ(deleted == GL_TRUE, shader != vertex.shaderId());
    }
    // The assignment destroys the old GL program, and the flagged fragment shader goes with it.
    // The new program keeps its own fragment shader alive in the same way, hence shaders + 1 and
    // not shaders + 2.
    program =
        GLSL::Program(vertex, GLSL::FragmentShader{ShaderText("#version 120\nvoid main() {}\n")});
    EXPECT_EQ(gltest::liveShaders(), shaders + 1)
        << "the first fragment shader is gone with its program";
}
#endif

} // namespace
