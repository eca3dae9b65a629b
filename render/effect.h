#pragma once
#include <cstdint>

// The shader program of one drawable, built from a vertex-shader file and a fragment-shader file.
// A plain value inside its drawable: it does not release itself, its owner calls release().
struct Effect {
    uint32_t vertex = 0;
    uint32_t fragment = 0;
    uint32_t program = 0;

    // True when both files were read, both shaders compiled, the program linked and no GL error is pending.
    bool load_from_file(const char* vs_path, const char* fs_path);
    void release();
};

// Compiles one shader; on failure prints its log and deletes it.
bool gl_compile_shader(uint32_t shader);
