#version 330 core
// A vertex of the frame's sprite batch: already placed on the screen (clip space) by the batch, with its
// texture coordinate and the tint of the drawable it belongs to.
layout (location = 0) in vec2 in_position;
layout (location = 1) in vec2 in_texcoord;
layout (location = 2) in vec4 in_color;

noperspective out vec2 texcoord;
flat out vec4 tint;

void main()
{
    texcoord = in_texcoord;
    tint = in_color;
    gl_Position = vec4(in_position, 0.0, 1.0);
}
