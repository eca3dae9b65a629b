#version 330 core
// A textured quad: model transform, then the screen projection.
in vec3 in_position;
in vec2 in_texcoord;

out vec2 texcoord;

uniform mat3 transform;
uniform mat3 projection;

void main()
{
    texcoord = in_texcoord;
    vec3 pos = projection * transform * vec3(in_position.xy, 1.0);
    gl_Position = vec4(pos.xy, in_position.z, 1.0);
}
