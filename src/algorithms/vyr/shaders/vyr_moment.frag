#version 120
#extension GL_ARB_draw_buffers : enable
// Column-pair sums of luma values and of their squares over 8x2 pixels, laid
// out as the difference pass lays out its sums.
uniform sampler2D sampler;

vec4 pairSums(vec4 left, vec4 centre, vec4 right)
{
    return vec4(left.w + centre.x, centre.y + centre.z, centre.w + right.x, right.y + right.z);
}

void main()
{
    vec4 l0 = texture2D(sampler, gl_TexCoord[0].st);
    vec4 c0 = texture2D(sampler, gl_TexCoord[1].st);
    vec4 r0 = texture2D(sampler, gl_TexCoord[2].st);
    vec4 l1 = texture2D(sampler, gl_TexCoord[3].st);
    vec4 c1 = texture2D(sampler, gl_TexCoord[4].st);
    vec4 r1 = texture2D(sampler, gl_TexCoord[5].st);
    gl_FragData[0] = pairSums(l0, c0, r0) + pairSums(l1, c1, r1);
    gl_FragData[1] = pairSums(l0 * l0, c0 * c0, r0 * r0) + pairSums(l1 * l1, c1 * c1, r1 * r1);
}
