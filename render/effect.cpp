#include "render/effect.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/gl.h"
#include "render/gl_errors.h"

namespace {

std::string read_whole(std::ifstream& stream)
{
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void set_source(GLuint shader, const std::string& source)
{
    const GLchar* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
}

} // namespace

bool gl_compile_shader(uint32_t shader)
{
    glCompileShader(shader);
    GLint success = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &success);
    if (success == 0) {
        GLint log_length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
        std::vector<char> log(static_cast<size_t>(log_length) + 1, '\0');
        glGetShaderInfoLog(shader, log_length, &log_length, log.data());
        glDeleteShader(shader);
        std::fprintf(stderr, "GLSL: %s", log.data());
        return false;
    }
    return true;
}

bool Effect::load_from_file(const char* vs_path, const char* fs_path)
{
    gl_flush_errors();

    std::ifstream vs_file(vs_path);
    std::ifstream fs_file(fs_path);
    if (!vs_file.good() || !fs_file.good()) {
        std::fprintf(stderr, "Failed to load shader files %s, %s", vs_path, fs_path);
        return false;
    }
    const std::string vs_source = read_whole(vs_file);
    const std::string fs_source = read_whole(fs_file);

    // Both shaders get their source before either is compiled.
    vertex = glCreateShader(GL_VERTEX_SHADER);
    set_source(vertex, vs_source);
    fragment = glCreateShader(GL_FRAGMENT_SHADER);
    set_source(fragment, fs_source);

    // A failed compile deletes its shader; forget the names that are gone so a later release
    // cannot delete a name GL has since handed to someone else.
    if (!gl_compile_shader(vertex)) {
        vertex = 0;
        return false;
    }
    if (!gl_compile_shader(fragment)) {
        glDeleteShader(vertex);
        vertex = 0;
        fragment = 0;
        return false;
    }

    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);

    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        GLint log_length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
        std::vector<char> log(static_cast<size_t>(log_length) + 1, '\0');
        glGetProgramInfoLog(program, log_length, &log_length, log.data());
        release();
        std::fprintf(stderr, "Link error: %s", log.data());
        return false;
    }

    if (gl_has_errors()) {
        release();
        std::fprintf(stderr, "OpenGL errors occured while compiling Effect");
        return false;
    }
    return true;
}

void Effect::release()
{
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    program = vertex = fragment = 0;
}
