#version 330 core
// The glyph's coverage, kept in the red channel, becomes the alpha of the text colour.
in vec2 texcoord;

out vec4 color;

uniform sampler2D text;
uniform vec3 textColor;

void main()
{
    color = vec4(textColor, texture(text, texcoord).r);
}
