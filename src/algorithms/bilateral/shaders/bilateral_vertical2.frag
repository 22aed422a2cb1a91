#version 120
// Vertical pass of radius 2 on a packed plane: whole texels below and above
// (rows j + d, then j - d), each component against the same component of the
// centre.
uniform sampler2D texture;
uniform float parameter;
uniform float kernel[3];

// Adds neighbour n with its spatial weight times the photometric weight of its
// difference from the centre.
void accumulate(vec4 centre, vec4 n, float spatial, inout vec4 sum, inout vec4 weights)
{
    vec4 d = centre - n;
    vec4 k = spatial * exp(parameter * d * d);
    sum += k * n;
    weights += k;
}

void main()
{
    vec4 C = texture2D(texture, gl_TexCoord[0].st);
    vec4 sum = C;
    vec4 weights = vec4(1.0);
    accumulate(C, texture2D(texture, gl_TexCoord[1].st), kernel[0], sum, weights);
    accumulate(C, texture2D(texture, gl_TexCoord[2].st), kernel[0], sum, weights);
    accumulate(C, texture2D(texture, gl_TexCoord[3].st), kernel[1], sum, weights);
    accumulate(C, texture2D(texture, gl_TexCoord[4].st), kernel[1], sum, weights);
    gl_FragColor = sum / weights;
}
