#version 120
#extension GL_ARB_draw_buffers : enable
// RGB frame to packed full-range YUV planes: four source pixels per texel.
uniform sampler2D sampRGB;

void main()
{
    vec3 p0 = texture2D(sampRGB, gl_TexCoord[0].st).rgb;
    vec3 p1 = texture2D(sampRGB, gl_TexCoord[1].st).rgb;
    vec3 p2 = texture2D(sampRGB, gl_TexCoord[2].st).rgb;
    vec3 p3 = texture2D(sampRGB, gl_TexCoord[3].st).rgb;
    vec4 r = vec4(p0.r, p1.r, p2.r, p3.r);
    vec4 g = vec4(p0.g, p1.g, p2.g, p3.g);
    vec4 b = vec4(p0.b, p1.b, p2.b, p3.b);
    gl_FragData[0] = 0.299 * r + 0.587 * g + 0.114 * b;
    gl_FragData[1] = -0.16873589 * r - 0.33126410 * g + 0.5 * b + 0.5;
    gl_FragData[2] = 0.5 * r - 0.41868758 * g - 0.08131241 * b + 0.5;
}
