#version 330 core
// The texel tinted channel by channel (white leaves it untouched). Glyph textures read as white with the
// glyph's coverage as alpha, so text is its tint where the glyph is.
noperspective in vec2 texcoord;
flat in vec4 tint;

out vec4 color;

uniform sampler2D picture;

void main()
{
    color = tint * texture(picture, texcoord);
}
