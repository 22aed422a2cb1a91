#version 120
#extension GL_ARB_draw_buffers : enable
// Temporal blend of the current planes with the previous output.
uniform vec4 correction;
uniform sampler2D currentR;
uniform sampler2D currentG;
uniform sampler2D currentB;
uniform sampler2D currentY;
uniform sampler2D previousG;
uniform sampler2D previousR;
uniform sampler2D previousB;
uniform sampler2D previousY;
uniform sampler2D coefficients;

void main()
{
    vec4 c = texture2D(coefficients, gl_TexCoord[1].st);
    vec4 wc = c.xxyy;
    vec4 wp = c.zzww;
    vec2 tc = gl_TexCoord[0].st;
    gl_FragData[0] = wc * texture2D(currentR, tc) + wp * texture2D(previousR, tc) + correction;
    gl_FragData[1] = wc * texture2D(currentG, tc) + wp * texture2D(previousG, tc) + correction;
    gl_FragData[2] = wc * texture2D(currentB, tc) + wp * texture2D(previousB, tc) + correction;
    gl_FragData[3] = wc * texture2D(currentY, tc) + wp * texture2D(previousY, tc) + correction;
}
