#pragma once
#include <cstdint>
#include <utility>

// Owns one GL object name: deleted with its owner, moved (never copied) between owners. Every owner of a
// GL object goes before the window and its context do: screens, the catalogue and the drawables they hold
// are released by the application ahead of the window, and nothing that holds one lives in static storage.
template <typename Deleter> class GlObject {
public:
    GlObject() = default;
    explicit GlObject(uint32_t name) : name(name)
    {
        if (name != 0) {
            ++live_count;
        }
    }
    ~GlObject() { reset(); }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : name(std::exchange(other.name, 0)) {}
    GlObject& operator=(GlObject&& other) noexcept
    {
        if (this != &other) {
            reset();
            name = std::exchange(other.name, 0);
        }
        return *this;
    }

    operator uint32_t() const { return name; }
    uint32_t get() const { return name; }
    void reset(uint32_t replacement = 0)
    {
        if (name != 0) {
            Deleter{}(name);
            --live_count;
        }
        name = replacement;
        if (name != 0) {
            ++live_count;
        }
    }

    // Gives the name up without deleting it (someone else has deleted it already).
    uint32_t release()
    {
        if (name != 0) {
            --live_count;
        }
        return std::exchange(name, 0);
    }

    // How many handles of this kind hold a name right now: a leak shows as a count that keeps growing.
    static long live() { return live_count; }

private:
    uint32_t name = 0;
    static inline long live_count = 0;
};

struct GlBufferDeleter {
    void operator()(uint32_t name) const;
};
struct GlVertexArrayDeleter {
    void operator()(uint32_t name) const;
};
struct GlTextureDeleter {
    void operator()(uint32_t name) const;
};
struct GlShaderDeleter {
    void operator()(uint32_t name) const;
};
struct GlProgramDeleter {
    void operator()(uint32_t name) const;
};

using GlBuffer = GlObject<GlBufferDeleter>;
using GlVertexArray = GlObject<GlVertexArrayDeleter>;
using GlTexture = GlObject<GlTextureDeleter>;
using GlShader = GlObject<GlShaderDeleter>;
using GlProgram = GlObject<GlProgramDeleter>;

// Generate one name of each kind.
GlBuffer make_gl_buffer();
GlVertexArray make_gl_vertex_array();
GlTexture make_gl_texture();
