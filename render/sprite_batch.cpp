#include "render/sprite_batch.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "render/gl.h"
#include "render/gl_errors.h"
#include "render/texture.h"

namespace {

SpriteBatch*& current_batch()
{
    static SpriteBatch* batch = nullptr;
    return batch;
}

bool boxes_overlap(vec2 a_min, vec2 a_max, vec2 b_min, vec2 b_max)
{
    return a_min.x < b_max.x && b_min.x < a_max.x && a_min.y < b_max.y && b_min.y < a_max.y;
}

// Past this many pictures in a frame, finding overlaps (every pair) would cost more than the draws it
// saves: the pictures are then drawn in the order they came, a draw per change of texture.
constexpr size_t most_pictures_sorted = 4096;

// Room for at least `needed`, growing by doubling so a busy frame settles on one size.
size_t grown(size_t capacity, size_t needed)
{
    capacity = std::max<size_t>(capacity, 1024);
    while (capacity < needed) {
        capacity *= 2;
    }
    return capacity;
}

} // namespace

SpriteBatch::SpriteBatch()
{
    gl_flush_errors();
    if (!program.load_from_file("shaders/sprite_batch.vs.glsl", "shaders/sprite_batch.fs.glsl")) {
        std::fprintf(stderr, "The sprite batch has no program: nothing will be drawn\n");
    }
    vertex_array = make_gl_vertex_array();
    vertex_buffer = make_gl_buffer();
    index_buffer = make_gl_buffer();
    glBindVertexArray(vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, texcoord)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glBindVertexArray(0);

    white = make_gl_texture();
    const unsigned char texel[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    previous = current_batch();
    current_batch() = this;
}

SpriteBatch::~SpriteBatch()
{
    if (current_batch() == this) {
        current_batch() = previous;
    }
}

SpriteBatch* SpriteBatch::current() { return current_batch(); }

void SpriteBatch::begin_item(uint32_t texture)
{
    Item item;
    item.texture = texture;
    item.first_index = static_cast<uint32_t>(indices.size());
    item.box_min = {3.4e38f, 3.4e38f};
    item.box_max = {-3.4e38f, -3.4e38f};
    items.push_back(item);
}

void SpriteBatch::add_vertex(const mat3& to_clip, vec2 p, vec2 uv, const vec4& tint)
{
    const vec3 placed = to_clip * vec3{p.x, p.y, 1.f};
    vertices.push_back({{placed.x, placed.y}, uv, tint});
    Item& item = items.back();
    item.box_min = {std::min(item.box_min.x, placed.x), std::min(item.box_min.y, placed.y)};
    item.box_max = {std::max(item.box_max.x, placed.x), std::max(item.box_max.y, placed.y)};
}

void SpriteBatch::finish_item()
{
    Item& item = items.back();
    item.index_count = static_cast<uint32_t>(indices.size()) - item.first_index;
    if (item.index_count == 0) {
        items.pop_back();
    }
}

void SpriteBatch::add_picture(const Texture* texture, vec2 size, const mat3& projection, const mat3& model,
                              const vec3& tint, bool as_ring)
{
    if (size.x == 0.f || size.y == 0.f) {
        return;
    }
    const mat3 to_clip = projection * model;
    const vec4 colour{tint.x, tint.y, tint.z, 1.f};
    // Texture coordinates map onto the quad: (0, 0) at its top-left corner, (1, 1) at its bottom-right.
    const auto on_quad = [&](vec2 uv) { return vec2{(uv.x - 0.5f) * size.x, (uv.y - 0.5f) * size.y}; };
    begin_item(texture != nullptr ? texture->id.get() : 0u);
    const auto first = static_cast<uint32_t>(vertices.size());
    if (as_ring && texture != nullptr && !texture->outline.ring.empty()) {
        // The band between the inner and the outer polygon: a closed strip of quads.
        const std::vector<vec2>& ring = texture->outline.ring;
        for (const vec2& uv : ring) {
            add_vertex(to_clip, on_quad(uv), uv, colour);
        }
        const auto points = static_cast<uint32_t>(ring.size() / 2);
        for (uint32_t i = 0; i < points; ++i) {
            const uint32_t inner = first + 2 * i;
            const uint32_t next = first + 2 * ((i + 1) % points);
            indices.insert(indices.end(), {inner, inner + 1, next, next, inner + 1, next + 1});
        }
    } else {
        const vec2 uv_min = texture != nullptr ? texture->outline.visible_min : vec2{0.f, 0.f};
        const vec2 uv_max = texture != nullptr ? texture->outline.visible_max : vec2{1.f, 1.f};
        if (uv_max.x > uv_min.x && uv_max.y > uv_min.y) {
            add_vertex(to_clip, on_quad({uv_min.x, uv_max.y}), {uv_min.x, uv_max.y}, colour);
            add_vertex(to_clip, on_quad(uv_max), uv_max, colour);
            add_vertex(to_clip, on_quad({uv_max.x, uv_min.y}), {uv_max.x, uv_min.y}, colour);
            add_vertex(to_clip, on_quad(uv_min), uv_min, colour);
            indices.insert(indices.end(), {first, first + 3, first + 1, first + 1, first + 3, first + 2});
        }
    }
    finish_item();
}

void SpriteBatch::add_quads(uint32_t texture, std::span<const BatchQuad> quads, const mat3& projection,
                            const mat3& model, const vec4& tint)
{
    if (quads.empty()) {
        return;
    }
    const mat3 to_clip = projection * model;
    begin_item(texture);
    for (const BatchQuad& quad : quads) {
        const auto first = static_cast<uint32_t>(vertices.size());
        add_vertex(to_clip, {quad.min.x, quad.max.y}, {quad.uv_min.x, quad.uv_max.y}, tint);
        add_vertex(to_clip, quad.max, quad.uv_max, tint);
        add_vertex(to_clip, {quad.max.x, quad.min.y}, {quad.uv_max.x, quad.uv_min.y}, tint);
        add_vertex(to_clip, quad.min, quad.uv_min, tint);
        indices.insert(indices.end(), {first, first + 3, first + 1, first + 1, first + 3, first + 2});
    }
    finish_item();
}

// Layers: an item must come after every earlier item it overlaps, and in a later layer when their
// textures differ. Within a layer, items of different textures never overlap, so each texture's items
// there are one draw. An item joins the lowest layer at or above its bound that already holds its texture
// (one draw fewer), or opens its own at the bound.
void SpriteBatch::assign_layers()
{
    if (items.size() > most_pictures_sorted) {
        int layer = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            layer += i > 0 && items[i].texture != items[i - 1].texture ? 1 : 0;
            items[i].layer = layer;
        }
        return;
    }
    // Textures the last frame did not draw are forgotten; the others start again with no layer.
    std::erase_if(used, [](const TextureLayers& t) { return t.layers.empty(); });
    for (TextureLayers& t : used) {
        t.layers.clear();
    }
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        int bound = 0;
        for (size_t j = 0; j < i; ++j) {
            const Item& earlier = items[j];
            if (boxes_overlap(item.box_min, item.box_max, earlier.box_min, earlier.box_max)) {
                bound = std::max(bound, earlier.layer + (earlier.texture != item.texture ? 1 : 0));
            }
        }
        auto own =
            std::find_if(used.begin(), used.end(), [&](const TextureLayers& t) { return t.texture == item.texture; });
        if (own == used.end()) {
            used.push_back({item.texture, {}});
            own = used.end() - 1;
        }
        const auto joined = std::lower_bound(own->layers.begin(), own->layers.end(), bound);
        if (joined != own->layers.end()) {
            item.layer = *joined;
        } else {
            item.layer = bound;
            own->layers.push_back(bound);
        }
    }
}

void SpriteBatch::flush()
{
    if (items.empty()) {
        return;
    }
    if (!is_ready()) {
        vertices.clear();
        indices.clear();
        items.clear();
        return;
    }
    assign_layers();
    order.resize(items.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Item& x = items[a];
        const Item& y = items[b];
        return x.layer != y.layer ? x.layer < y.layer : x.texture < y.texture;
    });
    // Within a layer the textures may go in any order: the one the previous layer ended with goes first,
    // so that the two runs become one draw.
    uint32_t last_texture = items[order.front()].texture;
    for (size_t start = 0; start < order.size();) {
        size_t end = start;
        while (end < order.size() && items[order[end]].layer == items[order[start]].layer) {
            ++end;
        }
        std::stable_partition(order.begin() + static_cast<long>(start), order.begin() + static_cast<long>(end),
                              [&](uint32_t i) { return items[i].texture == last_texture; });
        last_texture = items[order[end - 1]].texture;
        start = end;
    }

    drawn_indices.clear();
    runs.clear();
    for (const uint32_t i : order) {
        const Item& item = items[i];
        if (runs.empty() || runs.back().texture != item.texture) {
            runs.push_back({item.texture, drawn_indices.size(), 0});
        }
        drawn_indices.insert(drawn_indices.end(), indices.begin() + item.first_index,
                             indices.begin() + item.first_index + item.index_count);
        runs.back().count += item.index_count;
    }

    glUseProgram(program.program);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(vertex_array);
    // A fresh store each frame (the driver may still be drawing from the last one), then the frame's data.
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
    vertex_capacity = grown(vertex_capacity, vertices.size());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_capacity * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data());
    index_capacity = grown(index_capacity, drawn_indices.size());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_capacity * sizeof(uint32_t)), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(drawn_indices.size() * sizeof(uint32_t)),
                    drawn_indices.data());
    glActiveTexture(GL_TEXTURE0);
    for (const Run& run : runs) {
        glBindTexture(GL_TEXTURE_2D, run.texture);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(run.first * sizeof(uint32_t)));
        ++draws_issued;
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);

    vertices.clear();
    indices.clear();
    items.clear();
}
