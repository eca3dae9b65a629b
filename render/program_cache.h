#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "render/gl_object.h"

// Linked shader programs kept on disk between runs, so that a start needs no GLSL compiler: the driver's
// first compile of a run costs about 25 ms here, a stored program about 1 ms. A stored program is used
// only for exactly the same two sources on the same driver; a missing, stale, damaged or refused file
// simply means compiling as usual, after which the fresh program is stored. Nothing is printed: the
// cache can only make a start faster, never change what it does.
namespace program_cache {

// $XDG_CACHE_HOME/zyndra/programs, else $HOME/.cache/zyndra/programs; empty when neither is usable.
std::filesystem::path directory();

// A program made from the stored binary for these sources, linked and ready; empty when there is none.
GlProgram load(const std::string& vertex_source, const std::string& fragment_source);

// Stores a linked program made from these sources, unless the cache's disk is nearly full (cache_room.h);
// failures (no space, read-only home) are ignored and leave no file.
void store(uint32_t program, const std::string& vertex_source, const std::string& fragment_source);

} // namespace program_cache
