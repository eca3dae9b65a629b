#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/gl_object.h"

// A linked program with its two shaders, shared by every drawable built from the same pair of files
// and deleted with the last of them.
struct ShaderProgram {
    GlShader vertex;
    GlShader fragment;
    GlProgram program;

    // Uniform and attribute locations asked of the driver so far, by name: the driver answers with a
    // string search, and drawables ask for the same few names on every draw.
    std::vector<std::pair<std::string, int32_t>> uniform_locations;
    std::vector<std::pair<std::string, int32_t>> attribute_locations;
};

// The shader program of one drawable, built from a vertex-shader file and a fragment-shader file.
// Drawables of the same pair share one linked program: only the first load compiles and links.
struct Effect {
    uint32_t vertex = 0;
    uint32_t fragment = 0;
    uint32_t program = 0;

    // True when both files were read, both shaders compiled, the program linked and no GL error is
    // pending (or the pair was already linked for another drawable).
    bool load_from_file(const char* vs_path, const char* fs_path);
    // Gives up this drawable's use of the program; the names read 0 afterwards.
    void release();

    // The program's location of a uniform or an attribute (-1 when it has none), asked of the driver
    // once per program and name.
    int32_t uniform_location(const char* name) const;
    int32_t attribute_location(const char* name) const;

private:
    std::shared_ptr<ShaderProgram> shared;
};

// Compiles one shader; on failure prints its log and deletes it.
bool gl_compile_shader(uint32_t shader);
