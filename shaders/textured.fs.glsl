#version 330 core
// The texel, tinted channel by channel by fcolor (white leaves it untouched).
in vec2 texcoord;

out vec4 color;

uniform sampler2D sampler0;
uniform vec3 fcolor;

void main()
{
    color = vec4(fcolor, 1.0) * texture(sampler0, texcoord);
}
