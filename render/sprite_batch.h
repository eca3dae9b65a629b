#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/math.h"
#include "render/effect.h"
#include "render/gl_object.h"

struct Texture;

// A rectangle of a texture in a drawable's own frame: its corners, and the texture coordinates there.
struct BatchQuad {
    vec2 min;
    vec2 max;
    vec2 uv_min;
    vec2 uv_max;
};

// Everything a frame shows, drawn in a handful of draw calls. Drawables hand their pictures over as they
// are drawn; flush() places every vertex on the screen, puts the pictures that share a texture together
// and draws each such run at once from one streaming vertex buffer. A picture moves ahead of earlier ones
// only where it does not overlap them, so wherever two pictures overlap they are drawn in the order they
// were handed over, as they would have been one at a time.
//
// One batch exists per GL context, made by whoever made the context (the application, a test, a
// benchmark) and released before it; while it exists it is the one drawables find with current().
class SpriteBatch {
public:
    // Needs a current GL context; loads the batch's program and becomes the current batch.
    SpriteBatch();
    // Drops whatever was not flushed; the batch that was current before it is current again.
    ~SpriteBatch();
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // The batch of the current context, or null when there is none (nothing can be drawn then).
    static SpriteBatch* current();
    // False when the program could not be built: nothing is drawn.
    bool is_ready() const { return program.program != 0; }

    // A picture stretched over a quad of `size` centred on the model's origin, trimmed to where the
    // picture shows anything; as the band around a clear middle when `as_ring` and the picture has one.
    void add_picture(const Texture* texture, vec2 size, const mat3& projection, const mat3& model, const vec3& tint,
                     bool as_ring = false);
    // Rectangles of one texture (a string's glyphs, a burst's squares), kept together.
    void add_quads(uint32_t texture, std::span<const BatchQuad> quads, const mat3& projection, const mat3& model,
                   const vec4& tint);
    // A texture of one white texel, for plain coloured rectangles.
    uint32_t white_texture() const { return white.get(); }
    // A plain rectangle of one colour (a shade, a bar), from its top left to its bottom right.
    void add_rectangle(vec2 min, vec2 max, const mat3& projection, const vec4& colour)
    {
        const BatchQuad quad{min, max, {0.5f, 0.5f}, {0.5f, 0.5f}};
        add_quads(white_texture(), std::span(&quad, 1), projection, identity_matrix(), colour);
    }

    // Draws everything handed over since the last flush.
    void flush();
    // Draw calls issued so far, and pictures waiting for the next flush.
    uint64_t draw_calls() const { return draws_issued; }
    size_t pending() const { return items.size(); }

private:
    struct Vertex {
        vec2 position; // clip space
        vec2 texcoord;
        vec4 color;
    };
    // One drawable's share of the batch: its indices and the box it covers on the screen.
    struct Item {
        uint32_t texture = 0;
        uint32_t first_index = 0;
        uint32_t index_count = 0;
        vec2 box_min;
        vec2 box_max;
        int layer = 0;
    };
    // Starts an item; its vertices follow with add_vertex.
    void begin_item(uint32_t texture);
    void add_vertex(const mat3& to_clip, vec2 p, vec2 uv, const vec4& tint);
    void finish_item();
    // Gives each item the lowest layer it may be drawn in (see flush).
    void assign_layers();

    Effect program;
    GlVertexArray vertex_array;
    GlBuffer vertex_buffer;
    GlBuffer index_buffer;
    GlTexture white;
    size_t vertex_capacity = 0;
    size_t index_capacity = 0;

    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Item> items;
    // One draw: a texture and its stretch of drawn_indices.
    struct Run {
        uint32_t texture = 0;
        size_t first = 0;
        size_t count = 0;
    };
    // Reused from flush to flush.
    std::vector<uint32_t> order;
    std::vector<uint32_t> drawn_indices;
    std::vector<Run> runs;
    // The layers each texture is drawn in this frame, ascending (kept for the next frame, with its memory,
    // when the texture was drawn in this one).
    struct TextureLayers {
        uint32_t texture = 0;
        std::vector<int> layers;
    };
    std::vector<TextureLayers> used;
    uint64_t draws_issued = 0;
    SpriteBatch* previous = nullptr;
};
