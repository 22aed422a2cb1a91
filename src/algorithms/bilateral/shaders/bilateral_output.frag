#version 120
#extension GL_ARB_draw_buffers : enable
// Packed YUV planes back to red, green and blue planes. Each output texel is
// swizzled (pixel 2, 1, 0, 3) so that a BGRA read-back yields pixels 0..3 in
// memory order.
uniform vec4 correction;
uniform sampler2D sampY;
uniform sampler2D sampU;
uniform sampler2D sampV;

void main()
{
    vec4 y = texture2D(sampY, gl_TexCoord[0].st);
    vec4 u = texture2D(sampU, gl_TexCoord[0].st) - 0.5;
    vec4 v = texture2D(sampV, gl_TexCoord[0].st) - 0.5;
    vec4 r = y + 1.402 * v;
    vec4 g = y - 0.34413628 * u - 0.71413628 * v;
    vec4 b = y + 1.772 * u;
    gl_FragData[0] = r.zyxw + correction;
    gl_FragData[1] = g.zyxw + correction;
    gl_FragData[2] = b.zyxw + correction;
}
