#version 120
// Spatial coefficients of two blocks of two pixels from the variance of their
// 4x4 windows: e = exp(-variance / strength), output (ea, eb, ea^2, eb^2).
uniform sampler2D sums;
uniform sampler2D squares;
uniform float intensity;

vec2 windowSums(sampler2D plane)
{
    vec4 p = texture2D(plane, gl_TexCoord[0].st) + texture2D(plane, gl_TexCoord[2].st);
    float p4 = texture2D(plane, gl_TexCoord[1].st).x + texture2D(plane, gl_TexCoord[3].st).x;
    vec4 windows = vec4(p.x + p.y, p.y + p.z, p.z + p.w, p.w + p4);
    return fract(gl_TexCoord[4].x) < 0.5 ? windows.xy : windows.zw;
}

void main()
{
    vec2 s = windowSums(sums);
    vec2 q = windowSums(squares);
    // Negated population variance; rounding can leave a tiny positive value,
    // which must not turn into a weight above 1.
    vec2 d = min((s * s / 16.0 - q) / 16.0, 0.0);
    // A strength of 0 (or below) leaves the pixels unchanged.
    vec2 e = intensity > 0.0 ? exp(d / intensity) : vec2(0.0);
    gl_FragColor = vec4(e, e * e);
}
