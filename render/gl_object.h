#pragma once
#include <cstdint>
#include <utility>

// Whether GL objects can still be deleted: false once the window and its context are gone, so that
// drawables living until the process ends (the shared player, the centre rings) are simply dropped.
bool gl_context_alive();
void set_gl_context_alive(bool alive);

// Owns one GL object name: deleted with its owner, moved (never copied) between owners.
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
            if (gl_context_alive()) {
                Deleter{}(name);
            }
            --live_count;
        }
        name = replacement;
        if (name != 0) {
            ++live_count;
        }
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

using GlBuffer = GlObject<GlBufferDeleter>;
using GlVertexArray = GlObject<GlVertexArrayDeleter>;
using GlTexture = GlObject<GlTextureDeleter>;

// Generate one name of each kind.
GlBuffer make_gl_buffer();
GlVertexArray make_gl_vertex_array();
GlTexture make_gl_texture();
