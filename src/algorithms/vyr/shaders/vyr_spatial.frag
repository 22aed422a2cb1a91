#version 120
// Variance-steered 3x3 smoothing of one packed plane: the kernel
// (e, 1, e) x (e, 1, e) / (1 + 2e)^2 per block of two pixels.
uniform vec4 correction;
uniform sampler2D sampler;
uniform sampler2D coefficients;

void main()
{
    vec4 c = texture2D(coefficients, gl_TexCoord[0].st);
    vec4 edgeWeights = c.xxyy;
    vec4 cornerWeights = c.zzww;
    vec4 norm = 1.0 + 4.0 * (edgeWeights + cornerWeights);

    vec4 up = texture2D(sampler, gl_TexCoord[1].st);
    vec4 centre = texture2D(sampler, gl_TexCoord[2].st);
    vec4 down = texture2D(sampler, gl_TexCoord[3].st);
    vec4 leftTexel = texture2D(sampler, gl_TexCoord[4].st);
    vec4 rightTexel = texture2D(sampler, gl_TexCoord[5].st);
    vec4 upLeftTexel = texture2D(sampler, gl_TexCoord[6].xy);
    vec4 upRightTexel = texture2D(sampler, gl_TexCoord[6].zy);
    vec4 downLeftTexel = texture2D(sampler, gl_TexCoord[6].xw);
    vec4 downRightTexel = texture2D(sampler, gl_TexCoord[6].zw);

    vec4 left = vec4(leftTexel.w, centre.xyz);
    vec4 right = vec4(centre.yzw, rightTexel.x);
    vec4 upLeft = vec4(upLeftTexel.w, up.xyz);
    vec4 upRight = vec4(up.yzw, upRightTexel.x);
    vec4 downLeft = vec4(downLeftTexel.w, down.xyz);
    vec4 downRight = vec4(down.yzw, downRightTexel.x);

    vec4 edges = up + down + left + right;
    vec4 corners = upLeft + upRight + downLeft + downRight;
    gl_FragColor = (centre + edgeWeights * edges + cornerWeights * corners) / norm + correction;
}
