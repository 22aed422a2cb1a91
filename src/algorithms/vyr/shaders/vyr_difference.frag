#version 120
// Absolute luma differences of eight pixels (8i-1 .. 8i+6) in two rows, summed
// in column pairs over both rows: one texel of pair sums per 8x2 pixels.
uniform sampler2D sampler0;
uniform sampler2D sampler1;

vec4 pairSums(vec4 left, vec4 centre, vec4 right)
{
    return vec4(left.w + centre.x, centre.y + centre.z, centre.w + right.x, right.y + right.z);
}

void main()
{
    vec4 l0 = abs(texture2D(sampler1, gl_TexCoord[0].st) - texture2D(sampler0, gl_TexCoord[0].st));
    vec4 c0 = abs(texture2D(sampler1, gl_TexCoord[1].st) - texture2D(sampler0, gl_TexCoord[1].st));
    vec4 r0 = abs(texture2D(sampler1, gl_TexCoord[2].st) - texture2D(sampler0, gl_TexCoord[2].st));
    vec4 l1 = abs(texture2D(sampler1, gl_TexCoord[3].st) - texture2D(sampler0, gl_TexCoord[3].st));
    vec4 c1 = abs(texture2D(sampler1, gl_TexCoord[4].st) - texture2D(sampler0, gl_TexCoord[4].st));
    vec4 r1 = abs(texture2D(sampler1, gl_TexCoord[5].st) - texture2D(sampler0, gl_TexCoord[5].st));
    gl_FragColor = pairSums(l0, c0, r0) + pairSums(l1, c1, r1);
}
