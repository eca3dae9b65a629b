#version 330 core
// One glyph quad: (x, y) in the renderer's baseline frame, (u, v) into the glyph bitmap.
layout (location = 0) in vec4 vertex;

out vec2 texcoord;

uniform mat3 projection;
uniform mat3 transform;

void main()
{
    texcoord = vertex.zw;
    vec3 pos = projection * transform * vec3(vertex.xy, 1.0);
    gl_Position = vec4(pos.xy, 0.0, 1.0);
}
