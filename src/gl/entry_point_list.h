#pragma once
// The OpenGL entry points beyond 1.1 that are resolved by name, one X-macro
// list per group in the order of the published function lists. Each entry is
// X(name without the gl prefix, result type, parameter list).
// clang-format off

// OpenGL 1.2, the imaging subset included: 38 names.
#define VYR_GL_ENTRY_POINTS_1_2(X) \
    X(BlendColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(BlendEquation, void, (GLenum mode)) \
    X(DrawRangeElements, void, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void *indices)) \
    X(ColorTable, void, (GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const void *table)) \
    X(ColorTableParameterfv, void, (GLenum target, GLenum pname, const GLfloat *params)) \
    X(ColorTableParameteriv, void, (GLenum target, GLenum pname, const GLint *params)) \
    X(CopyColorTable, void, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width)) \
    X(GetColorTable, void, (GLenum target, GLenum format, GLenum type, void *table)) \
    X(GetColorTableParameterfv, void, (GLenum target, GLenum pname, GLfloat *params)) \
    X(GetColorTableParameteriv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(ColorSubTable, void, (GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const void *data)) \
    X(CopyColorSubTable, void, (GLenum target, GLsizei start, GLint x, GLint y, GLsizei width)) \
    X(ConvolutionFilter1D, void, (GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const void *image)) \
    X(ConvolutionFilter2D, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *image)) \
    X(ConvolutionParameterf, void, (GLenum target, GLenum pname, GLfloat params)) \
    X(ConvolutionParameterfv, void, (GLenum target, GLenum pname, const GLfloat *params)) \
    X(ConvolutionParameteri, void, (GLenum target, GLenum pname, GLint params)) \
    X(ConvolutionParameteriv, void, (GLenum target, GLenum pname, const GLint *params)) \
    X(CopyConvolutionFilter1D, void, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width)) \
    X(CopyConvolutionFilter2D, void, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(GetConvolutionFilter, void, (GLenum target, GLenum format, GLenum type, void *image)) \
    X(GetConvolutionParameterfv, void, (GLenum target, GLenum pname, GLfloat *params)) \
    X(GetConvolutionParameteriv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(GetSeparableFilter, void, (GLenum target, GLenum format, GLenum type, void *row, void *column, void *span)) \
    X(SeparableFilter2D, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *row, const void *column)) \
    X(GetHistogram, void, (GLenum target, GLboolean reset, GLenum format, GLenum type, void *values)) \
    X(GetHistogramParameterfv, void, (GLenum target, GLenum pname, GLfloat *params)) \
    X(GetHistogramParameteriv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(GetMinmax, void, (GLenum target, GLboolean reset, GLenum format, GLenum type, void *values)) \
    X(GetMinmaxParameterfv, void, (GLenum target, GLenum pname, GLfloat *params)) \
    X(GetMinmaxParameteriv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(Histogram, void, (GLenum target, GLsizei width, GLenum internalformat, GLboolean sink)) \
    X(Minmax, void, (GLenum target, GLenum internalformat, GLboolean sink)) \
    X(ResetHistogram, void, (GLenum target)) \
    X(ResetMinmax, void, (GLenum target)) \
    X(TexImage3D, void, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels)) \
    X(TexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void *pixels)) \
    X(CopyTexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height))

// OpenGL 1.3: 46 names.
#define VYR_GL_ENTRY_POINTS_1_3(X) \
    X(ActiveTexture, void, (GLenum texture)) \
    X(SampleCoverage, void, (GLfloat value, GLboolean invert)) \
    X(CompressedTexImage3D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, const void *data)) \
    X(CompressedTexImage2D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data)) \
    X(CompressedTexImage1D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize, const void *data)) \
    X(CompressedTexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize, const void *data)) \
    X(CompressedTexSubImage2D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void *data)) \
    X(CompressedTexSubImage1D, void, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize, const void *data)) \
    X(GetCompressedTexImage, void, (GLenum target, GLint level, void *img)) \
    X(ClientActiveTexture, void, (GLenum texture)) \
    X(MultiTexCoord1d, void, (GLenum target, GLdouble s)) \
    X(MultiTexCoord1dv, void, (GLenum target, const GLdouble *v)) \
    X(MultiTexCoord1f, void, (GLenum target, GLfloat s)) \
    X(MultiTexCoord1fv, void, (GLenum target, const GLfloat *v)) \
    X(MultiTexCoord1i, void, (GLenum target, GLint s)) \
    X(MultiTexCoord1iv, void, (GLenum target, const GLint *v)) \
    X(MultiTexCoord1s, void, (GLenum target, GLshort s)) \
    X(MultiTexCoord1sv, void, (GLenum target, const GLshort *v)) \
    X(MultiTexCoord2d, void, (GLenum target, GLdouble s, GLdouble t)) \
    X(MultiTexCoord2dv, void, (GLenum target, const GLdouble *v)) \
    X(MultiTexCoord2f, void, (GLenum target, GLfloat s, GLfloat t)) \
    X(MultiTexCoord2fv, void, (GLenum target, const GLfloat *v)) \
    X(MultiTexCoord2i, void, (GLenum target, GLint s, GLint t)) \
    X(MultiTexCoord2iv, void, (GLenum target, const GLint *v)) \
    X(MultiTexCoord2s, void, (GLenum target, GLshort s, GLshort t)) \
    X(MultiTexCoord2sv, void, (GLenum target, const GLshort *v)) \
    X(MultiTexCoord3d, void, (GLenum target, GLdouble s, GLdouble t, GLdouble r)) \
    X(MultiTexCoord3dv, void, (GLenum target, const GLdouble *v)) \
    X(MultiTexCoord3f, void, (GLenum target, GLfloat s, GLfloat t, GLfloat r)) \
    X(MultiTexCoord3fv, void, (GLenum target, const GLfloat *v)) \
    X(MultiTexCoord3i, void, (GLenum target, GLint s, GLint t, GLint r)) \
    X(MultiTexCoord3iv, void, (GLenum target, const GLint *v)) \
    X(MultiTexCoord3s, void, (GLenum target, GLshort s, GLshort t, GLshort r)) \
    X(MultiTexCoord3sv, void, (GLenum target, const GLshort *v)) \
    X(MultiTexCoord4d, void, (GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q)) \
    X(MultiTexCoord4dv, void, (GLenum target, const GLdouble *v)) \
    X(MultiTexCoord4f, void, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
    X(MultiTexCoord4fv, void, (GLenum target, const GLfloat *v)) \
    X(MultiTexCoord4i, void, (GLenum target, GLint s, GLint t, GLint r, GLint q)) \
    X(MultiTexCoord4iv, void, (GLenum target, const GLint *v)) \
    X(MultiTexCoord4s, void, (GLenum target, GLshort s, GLshort t, GLshort r, GLshort q)) \
    X(MultiTexCoord4sv, void, (GLenum target, const GLshort *v)) \
    X(LoadTransposeMatrixf, void, (const GLfloat *m)) \
    X(LoadTransposeMatrixd, void, (const GLdouble *m)) \
    X(MultTransposeMatrixf, void, (const GLfloat *m)) \
    X(MultTransposeMatrixd, void, (const GLdouble *m))

// OpenGL 1.4 (blend colour and equation are in 1.2): 45 names.
#define VYR_GL_ENTRY_POINTS_1_4(X) \
    X(BlendFuncSeparate, void, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha)) \
    X(MultiDrawArrays, void, (GLenum mode, const GLint *first, const GLsizei *count, GLsizei drawcount)) \
    X(MultiDrawElements, void, (GLenum mode, const GLsizei *count, GLenum type, const void *const*indices, GLsizei drawcount)) \
    X(PointParameterf, void, (GLenum pname, GLfloat param)) \
    X(PointParameterfv, void, (GLenum pname, const GLfloat *params)) \
    X(PointParameteri, void, (GLenum pname, GLint param)) \
    X(PointParameteriv, void, (GLenum pname, const GLint *params)) \
    X(FogCoordf, void, (GLfloat coord)) \
    X(FogCoordfv, void, (const GLfloat *coord)) \
    X(FogCoordd, void, (GLdouble coord)) \
    X(FogCoorddv, void, (const GLdouble *coord)) \
    X(FogCoordPointer, void, (GLenum type, GLsizei stride, const void *pointer)) \
    X(SecondaryColor3b, void, (GLbyte red, GLbyte green, GLbyte blue)) \
    X(SecondaryColor3bv, void, (const GLbyte *v)) \
    X(SecondaryColor3d, void, (GLdouble red, GLdouble green, GLdouble blue)) \
    X(SecondaryColor3dv, void, (const GLdouble *v)) \
    X(SecondaryColor3f, void, (GLfloat red, GLfloat green, GLfloat blue)) \
    X(SecondaryColor3fv, void, (const GLfloat *v)) \
    X(SecondaryColor3i, void, (GLint red, GLint green, GLint blue)) \
    X(SecondaryColor3iv, void, (const GLint *v)) \
    X(SecondaryColor3s, void, (GLshort red, GLshort green, GLshort blue)) \
    X(SecondaryColor3sv, void, (const GLshort *v)) \
    X(SecondaryColor3ub, void, (GLubyte red, GLubyte green, GLubyte blue)) \
    X(SecondaryColor3ubv, void, (const GLubyte *v)) \
    X(SecondaryColor3ui, void, (GLuint red, GLuint green, GLuint blue)) \
    X(SecondaryColor3uiv, void, (const GLuint *v)) \
    X(SecondaryColor3us, void, (GLushort red, GLushort green, GLushort blue)) \
    X(SecondaryColor3usv, void, (const GLushort *v)) \
    X(SecondaryColorPointer, void, (GLint size, GLenum type, GLsizei stride, const void *pointer)) \
    X(WindowPos2d, void, (GLdouble x, GLdouble y)) \
    X(WindowPos2dv, void, (const GLdouble *v)) \
    X(WindowPos2f, void, (GLfloat x, GLfloat y)) \
    X(WindowPos2fv, void, (const GLfloat *v)) \
    X(WindowPos2i, void, (GLint x, GLint y)) \
    X(WindowPos2iv, void, (const GLint *v)) \
    X(WindowPos2s, void, (GLshort x, GLshort y)) \
    X(WindowPos2sv, void, (const GLshort *v)) \
    X(WindowPos3d, void, (GLdouble x, GLdouble y, GLdouble z)) \
    X(WindowPos3dv, void, (const GLdouble *v)) \
    X(WindowPos3f, void, (GLfloat x, GLfloat y, GLfloat z)) \
    X(WindowPos3fv, void, (const GLfloat *v)) \
    X(WindowPos3i, void, (GLint x, GLint y, GLint z)) \
    X(WindowPos3iv, void, (const GLint *v)) \
    X(WindowPos3s, void, (GLshort x, GLshort y, GLshort z)) \
    X(WindowPos3sv, void, (const GLshort *v))

// OpenGL 1.5: 19 names.
#define VYR_GL_ENTRY_POINTS_1_5(X) \
    X(GenQueries, void, (GLsizei n, GLuint *ids)) \
    X(DeleteQueries, void, (GLsizei n, const GLuint *ids)) \
    X(IsQuery, GLboolean, (GLuint id)) \
    X(BeginQuery, void, (GLenum target, GLuint id)) \
    X(EndQuery, void, (GLenum target)) \
    X(GetQueryiv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(GetQueryObjectiv, void, (GLuint id, GLenum pname, GLint *params)) \
    X(GetQueryObjectuiv, void, (GLuint id, GLenum pname, GLuint *params)) \
    X(BindBuffer, void, (GLenum target, GLuint buffer)) \
    X(DeleteBuffers, void, (GLsizei n, const GLuint *buffers)) \
    X(GenBuffers, void, (GLsizei n, GLuint *buffers)) \
    X(IsBuffer, GLboolean, (GLuint buffer)) \
    X(BufferData, void, (GLenum target, GLsizeiptr size, const void *data, GLenum usage)) \
    X(BufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void *data)) \
    X(GetBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, void *data)) \
    X(MapBuffer, void *, (GLenum target, GLenum access)) \
    X(UnmapBuffer, GLboolean, (GLenum target)) \
    X(GetBufferParameteriv, void, (GLenum target, GLenum pname, GLint *params)) \
    X(GetBufferPointerv, void, (GLenum target, GLenum pname, void **params))

// OpenGL 2.0: 93 names.
#define VYR_GL_ENTRY_POINTS_2_0(X) \
    X(BlendEquationSeparate, void, (GLenum modeRGB, GLenum modeAlpha)) \
    X(DrawBuffers, void, (GLsizei n, const GLenum *bufs)) \
    X(StencilOpSeparate, void, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass)) \
    X(StencilFuncSeparate, void, (GLenum face, GLenum func, GLint ref, GLuint mask)) \
    X(StencilMaskSeparate, void, (GLenum face, GLuint mask)) \
    X(AttachShader, void, (GLuint program, GLuint shader)) \
    X(BindAttribLocation, void, (GLuint program, GLuint index, const GLchar *name)) \
    X(CompileShader, void, (GLuint shader)) \
    X(CreateProgram, GLuint, (void)) \
    X(CreateShader, GLuint, (GLenum type)) \
    X(DeleteProgram, void, (GLuint program)) \
    X(DeleteShader, void, (GLuint shader)) \
    X(DetachShader, void, (GLuint program, GLuint shader)) \
    X(DisableVertexAttribArray, void, (GLuint index)) \
    X(EnableVertexAttribArray, void, (GLuint index)) \
    X(GetActiveAttrib, void, (GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name)) \
    X(GetActiveUniform, void, (GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name)) \
    X(GetAttachedShaders, void, (GLuint program, GLsizei maxCount, GLsizei *count, GLuint *shaders)) \
    X(GetAttribLocation, GLint, (GLuint program, const GLchar *name)) \
    X(GetProgramiv, void, (GLuint program, GLenum pname, GLint *params)) \
    X(GetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog)) \
    X(GetShaderiv, void, (GLuint shader, GLenum pname, GLint *params)) \
    X(GetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog)) \
    X(GetShaderSource, void, (GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *source)) \
    X(GetUniformLocation, GLint, (GLuint program, const GLchar *name)) \
    X(GetUniformfv, void, (GLuint program, GLint location, GLfloat *params)) \
    X(GetUniformiv, void, (GLuint program, GLint location, GLint *params)) \
    X(GetVertexAttribdv, void, (GLuint index, GLenum pname, GLdouble *params)) \
    X(GetVertexAttribfv, void, (GLuint index, GLenum pname, GLfloat *params)) \
    X(GetVertexAttribiv, void, (GLuint index, GLenum pname, GLint *params)) \
    X(GetVertexAttribPointerv, void, (GLuint index, GLenum pname, void **pointer)) \
    X(IsProgram, GLboolean, (GLuint program)) \
    X(IsShader, GLboolean, (GLuint shader)) \
    X(LinkProgram, void, (GLuint program)) \
    X(ShaderSource, void, (GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length)) \
    X(UseProgram, void, (GLuint program)) \
    X(Uniform1f, void, (GLint location, GLfloat v0)) \
    X(Uniform2f, void, (GLint location, GLfloat v0, GLfloat v1)) \
    X(Uniform3f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2)) \
    X(Uniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)) \
    X(Uniform1i, void, (GLint location, GLint v0)) \
    X(Uniform2i, void, (GLint location, GLint v0, GLint v1)) \
    X(Uniform3i, void, (GLint location, GLint v0, GLint v1, GLint v2)) \
    X(Uniform4i, void, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3)) \
    X(Uniform1fv, void, (GLint location, GLsizei count, const GLfloat *value)) \
    X(Uniform2fv, void, (GLint location, GLsizei count, const GLfloat *value)) \
    X(Uniform3fv, void, (GLint location, GLsizei count, const GLfloat *value)) \
    X(Uniform4fv, void, (GLint location, GLsizei count, const GLfloat *value)) \
    X(Uniform1iv, void, (GLint location, GLsizei count, const GLint *value)) \
    X(Uniform2iv, void, (GLint location, GLsizei count, const GLint *value)) \
    X(Uniform3iv, void, (GLint location, GLsizei count, const GLint *value)) \
    X(Uniform4iv, void, (GLint location, GLsizei count, const GLint *value)) \
    X(UniformMatrix2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(ValidateProgram, void, (GLuint program)) \
    X(VertexAttrib1d, void, (GLuint index, GLdouble x)) \
    X(VertexAttrib1dv, void, (GLuint index, const GLdouble *v)) \
    X(VertexAttrib1f, void, (GLuint index, GLfloat x)) \
    X(VertexAttrib1fv, void, (GLuint index, const GLfloat *v)) \
    X(VertexAttrib1s, void, (GLuint index, GLshort x)) \
    X(VertexAttrib1sv, void, (GLuint index, const GLshort *v)) \
    X(VertexAttrib2d, void, (GLuint index, GLdouble x, GLdouble y)) \
    X(VertexAttrib2dv, void, (GLuint index, const GLdouble *v)) \
    X(VertexAttrib2f, void, (GLuint index, GLfloat x, GLfloat y)) \
    X(VertexAttrib2fv, void, (GLuint index, const GLfloat *v)) \
    X(VertexAttrib2s, void, (GLuint index, GLshort x, GLshort y)) \
    X(VertexAttrib2sv, void, (GLuint index, const GLshort *v)) \
    X(VertexAttrib3d, void, (GLuint index, GLdouble x, GLdouble y, GLdouble z)) \
    X(VertexAttrib3dv, void, (GLuint index, const GLdouble *v)) \
    X(VertexAttrib3f, void, (GLuint index, GLfloat x, GLfloat y, GLfloat z)) \
    X(VertexAttrib3fv, void, (GLuint index, const GLfloat *v)) \
    X(VertexAttrib3s, void, (GLuint index, GLshort x, GLshort y, GLshort z)) \
    X(VertexAttrib3sv, void, (GLuint index, const GLshort *v)) \
    X(VertexAttrib4Nbv, void, (GLuint index, const GLbyte *v)) \
    X(VertexAttrib4Niv, void, (GLuint index, const GLint *v)) \
    X(VertexAttrib4Nsv, void, (GLuint index, const GLshort *v)) \
    X(VertexAttrib4Nub, void, (GLuint index, GLubyte x, GLubyte y, GLubyte z, GLubyte w)) \
    X(VertexAttrib4Nubv, void, (GLuint index, const GLubyte *v)) \
    X(VertexAttrib4Nuiv, void, (GLuint index, const GLuint *v)) \
    X(VertexAttrib4Nusv, void, (GLuint index, const GLushort *v)) \
    X(VertexAttrib4bv, void, (GLuint index, const GLbyte *v)) \
    X(VertexAttrib4d, void, (GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w)) \
    X(VertexAttrib4dv, void, (GLuint index, const GLdouble *v)) \
    X(VertexAttrib4f, void, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
    X(VertexAttrib4fv, void, (GLuint index, const GLfloat *v)) \
    X(VertexAttrib4iv, void, (GLuint index, const GLint *v)) \
    X(VertexAttrib4s, void, (GLuint index, GLshort x, GLshort y, GLshort z, GLshort w)) \
    X(VertexAttrib4sv, void, (GLuint index, const GLshort *v)) \
    X(VertexAttrib4ubv, void, (GLuint index, const GLubyte *v)) \
    X(VertexAttrib4uiv, void, (GLuint index, const GLuint *v)) \
    X(VertexAttrib4usv, void, (GLuint index, const GLushort *v)) \
    X(VertexAttribPointer, void, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer))

// OpenGL 2.1: 6 names.
#define VYR_GL_ENTRY_POINTS_2_1(X) \
    X(UniformMatrix2x3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix3x2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix2x4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix4x2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix3x4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)) \
    X(UniformMatrix4x3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat *value))

// EXT_framebuffer_object: 17 names.
#define VYR_GL_ENTRY_POINTS_FBO(X) \
    X(IsRenderbufferEXT, GLboolean, (GLuint renderbuffer)) \
    X(BindRenderbufferEXT, void, (GLenum target, GLuint renderbuffer)) \
    X(DeleteRenderbuffersEXT, void, (GLsizei n, const GLuint *renderbuffers)) \
    X(GenRenderbuffersEXT, void, (GLsizei n, GLuint *renderbuffers)) \
    X(RenderbufferStorageEXT, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(GetRenderbufferParameterivEXT, void, (GLenum target, GLenum pname, GLint *params)) \
    X(IsFramebufferEXT, GLboolean, (GLuint framebuffer)) \
    X(BindFramebufferEXT, void, (GLenum target, GLuint framebuffer)) \
    X(DeleteFramebuffersEXT, void, (GLsizei n, const GLuint *framebuffers)) \
    X(GenFramebuffersEXT, void, (GLsizei n, GLuint *framebuffers)) \
    X(CheckFramebufferStatusEXT, GLenum, (GLenum target)) \
    X(FramebufferTexture1DEXT, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
    X(FramebufferTexture2DEXT, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
    X(FramebufferTexture3DEXT, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLint zoffset)) \
    X(FramebufferRenderbufferEXT, void, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
    X(GetFramebufferAttachmentParameterivEXT, void, (GLenum target, GLenum attachment, GLenum pname, GLint *params)) \
    X(GenerateMipmapEXT, void, (GLenum target))
// clang-format on
