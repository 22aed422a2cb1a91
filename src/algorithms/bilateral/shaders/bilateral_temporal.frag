#version 120
// Temporal pass: the current plane weighed against the previous and the
// following frame at spatial distance 1.
uniform sampler2D previous;
uniform sampler2D current;
uniform sampler2D following;
uniform float parameter;
uniform float kernel;

void main()
{
    vec4 cur = texture2D(current, gl_TexCoord[0].st);
    vec4 prev = texture2D(previous, gl_TexCoord[0].st);
    vec4 fol = texture2D(following, gl_TexCoord[0].st);
    vec4 dp = cur - prev;
    vec4 df = cur - fol;
    vec4 kp = kernel * exp(parameter * dp * dp);
    vec4 kf = kernel * exp(parameter * df * df);
    gl_FragColor = (cur + kp * prev + kf * fol) / (1.0 + kp + kf);
}
