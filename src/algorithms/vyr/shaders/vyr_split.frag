#version 120
#extension GL_ARB_draw_buffers : enable
// Frame to packed planes: red, green, blue and luma of four pixels per texel.
const vec3 RGB_TO_Y = vec3(0.299, 0.587, 0.114);
uniform vec4 correction;
uniform sampler2D samplerRGB;

void main()
{
    vec3 p0 = texture2D(samplerRGB, gl_TexCoord[0].st).rgb;
    vec3 p1 = texture2D(samplerRGB, gl_TexCoord[1].st).rgb;
    vec3 p2 = texture2D(samplerRGB, gl_TexCoord[2].st).rgb;
    vec3 p3 = texture2D(samplerRGB, gl_TexCoord[3].st).rgb;
    gl_FragData[0] = vec4(p0.r, p1.r, p2.r, p3.r) + correction;
    gl_FragData[1] = vec4(p0.g, p1.g, p2.g, p3.g) + correction;
    gl_FragData[2] = vec4(p0.b, p1.b, p2.b, p3.b) + correction;
    gl_FragData[3] = vec4(dot(p0, RGB_TO_Y), dot(p1, RGB_TO_Y), dot(p2, RGB_TO_Y),
                          dot(p3, RGB_TO_Y)) + correction;
}
