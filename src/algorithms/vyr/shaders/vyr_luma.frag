#version 120
// Luma plane of the output's red, green and blue planes.
uniform vec4 correction;
uniform sampler2D samplerR;
uniform sampler2D samplerG;
uniform sampler2D samplerB;

void main()
{
    vec2 tc = gl_TexCoord[0].st;
    gl_FragColor = 0.299 * texture2D(samplerR, tc) + 0.587 * texture2D(samplerG, tc)
                   + 0.114 * texture2D(samplerB, tc) + correction;
}
