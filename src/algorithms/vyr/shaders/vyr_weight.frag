#version 120
// Blend weights of two blocks of two pixels from the SAD of their 4x4 windows.
uniform sampler2D sampler;
uniform float threshold;

void main()
{
    vec4 p = texture2D(sampler, gl_TexCoord[0].st) + texture2D(sampler, gl_TexCoord[2].st);
    float p4 = texture2D(sampler, gl_TexCoord[1].st).x + texture2D(sampler, gl_TexCoord[3].st).x;
    vec4 windows = vec4(p.x + p.y, p.y + p.z, p.z + p.w, p.w + p4);
    vec2 s = fract(gl_TexCoord[4].x) < 0.5 ? windows.xy : windows.zw;
    // A threshold of 0 (or below) acts as the smallest one, 1/255: only an
    // identical window still blends.
    float t = threshold > 0.0 ? threshold : 1.0 / 255.0;
    vec2 r = min(s / t, 1.0);
    gl_FragColor = vec4(0.5 * (1.0 + r), 0.5 * (1.0 - r));
}
