/*
 * Turns a vertex and a fragment shader file into a linked GL program, shared by the Effects that
 * name the same two paths. A load looks first among the programs in use, then for one stored under
 * the same sources, and compiles only when both fail. The shared ShaderProgram owns the GL
 * objects, while each Effect holds copies of their ids and a reference that keeps them alive.
 * Locations are cached in the shared object, so a name one Effect has asked for is known to the
 * others.
 */
#include "render/effect.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/gl.h"
#include "render/gl_errors.h"
#include "render/gl_object.h"
#include "render/program_cache.h"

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

// The cached location of a name, or the driver's answer, cached for next time.
template <typename Ask>
int32_t cached_location(std::vector<std::pair<std::string, int32_t>>& cache, const char* name, Ask ask)
{
    for (const auto& [known, location] : cache) {
        if (std::strcmp(known.c_str(), name) == 0) {
            return location;
        }
    }
    // A linked program's locations stay fixed, so the answer holds for as long as the program
    // does. The -1 for a name the program lacks is cached too, and is not asked for again.
    const int32_t location = ask();
    cache.emplace_back(name, location);
    return location;
}

// The programs linked so far, by their pair of files; an entry lapses with the program's last user.
std::map<std::pair<std::string, std::string>, std::weak_ptr<ShaderProgram>>& linked_programs()
{
    static std::map<std::pair<std::string, std::string>, std::weak_ptr<ShaderProgram>> programs;
    return programs;
}

} // namespace

// Compiles a shader whose source is already set. On failure it prints the log and deletes the
// shader, so a caller that owns it through a handle must let go of the id rather than delete it a
// second time.
bool gl_compile_shader(uint32_t shader)
{
    glCompileShader(shader);
    GLint success = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &success);
    if (success == 0) {
        GLint log_length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
        // The extra zero byte keeps the text terminated, even when the driver reports a log of
        // length 0.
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
    // Errors left by earlier GL calls would otherwise be found by the check after linking and fail
    // this load.
    gl_flush_errors();
    // Released before the lookup: if this Effect was the last user of the same pair, the entry
    // lapses and the files are read again. It also leaves the ids at 0 should the load fail.
    release();

    const auto key = std::make_pair(std::string(vs_path), std::string(fs_path));
    // The key is the paths as written, so two spellings of one file give two programs. A new key
    // gets an empty entry here, which locks to null just as a lapsed one does.
    if (const auto existing = linked_programs()[key].lock()) {
        shared = existing;
        vertex = shared->vertex;
        fragment = shared->fragment;
        program = shared->program;
        return true;
    }

    std::ifstream vs_file(vs_path);
    std::ifstream fs_file(fs_path);
    if (!vs_file.good() || !fs_file.good()) {
        std::fprintf(stderr, "Failed to load shader files %s, %s", vs_path, fs_path);
        return false;
    }
    const std::string vs_source = read_whole(vs_file);
    const std::string fs_source = read_whole(fs_file);

    // Both shaders get their source before either is compiled.
    GlShader vs(glCreateShader(GL_VERTEX_SHADER));
    set_source(vs, vs_source);
    GlShader fs(glCreateShader(GL_FRAGMENT_SHADER));
    set_source(fs, fs_source);

    // A program stored by an earlier run needs no compiling; its two shaders keep their sources only.
    GlProgram linked = program_cache::load(vs_source, fs_source);
    const bool compiled_now = linked == 0;
    if (compiled_now) {
        // A failed compile deletes its own shader; the other one goes with its handle.
        if (!gl_compile_shader(vs)) {
            vs.release();
            return false;
        }
        if (!gl_compile_shader(fs)) {
            fs.release();
            return false;
        }
        linked.reset(glCreateProgram());
        glAttachShader(linked, vs);
        glAttachShader(linked, fs);
        glLinkProgram(linked);
    }

    // Asked of a stored program as well as of one linked just now.
    GLint link_status = 0;
    glGetProgramiv(linked, GL_LINK_STATUS, &link_status);
    if (link_status == 0) {
        GLint log_length = 0;
        glGetProgramiv(linked, GL_INFO_LOG_LENGTH, &log_length);
        std::vector<char> log(static_cast<size_t>(log_length) + 1, '\0');
        glGetProgramInfoLog(linked, log_length, &log_length, log.data());
        std::fprintf(stderr, "Link error: %s", log.data());
        return false;
    }

    if (gl_has_errors()) {
        std::fprintf(stderr, "OpenGL errors occured while compiling Effect");
        return false;
    }

    // Stored only once the link and error checks have passed; a program that came from the cache
    // is not written back.
    if (compiled_now) {
        program_cache::store(linked, vs_source, fs_source);
    }
    auto made = std::make_shared<ShaderProgram>();
    // The ids are copied while the local handles still own the objects, as the moves below hand
    // them over to `made`.
    vertex = vs;
    fragment = fs;
    program = linked;
    made->vertex = std::move(vs);
    made->fragment = std::move(fs);
    made->program = std::move(linked);
    shared = std::move(made);
    // The map's reference is weak, so it does not keep the program alive once its last Effect lets
    // go.
    linked_programs()[key] = shared;
    return true;
}

void Effect::release()
{
    shared.reset();
    // Other Effects sharing the program keep their own ids and reference, so it stays usable for
    // them.
    program = vertex = fragment = 0;
}

int32_t Effect::uniform_location(const char* name) const
{
    if (shared == nullptr) {
        return glGetUniformLocation(program, name);
    }
    return cached_location(shared->uniform_locations, name,
                           [&] { return static_cast<int32_t>(glGetUniformLocation(program, name)); });
}

int32_t Effect::attribute_location(const char* name) const
{
    if (shared == nullptr) {
        return glGetAttribLocation(program, name);
    }
    return cached_location(shared->attribute_locations, name,
                           [&] { return static_cast<int32_t>(glGetAttribLocation(program, name)); });
}
