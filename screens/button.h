#pragma once
#include <memory>
#include <string>

#include "render/sprite.h"
#include "render/text_renderer.h"

// A box picture with a one-line label drawn over it. The screens decide what a click does; the button
// only says whether a point lies inside its box.
class Button : public Sprite {
public:
    using Sprite::Sprite;

    void draw(const mat3& projection) override;
    // Builds the label renderer for the font and the box quad for the texture set before.
    virtual bool init(std::string font, std::string text);
    virtual void destroy();
    // Moves the box and centres the label on it, baseline on the centre line.
    virtual void set_position(vec2 position);
    // Scales the box and the label together; the label stays flipped in y.
    virtual void set_scale(vec2 scale);

    // Inclusive on every edge.
    bool contains(vec2 point) const;
    void set_label_color(const vec3& rgb) { label_renderer->set_color(rgb); }
    std::string get_label() const { return label; }
    // The caller repositions the button afterwards so the label is centred again.
    void set_label(std::string text) { label = std::move(text); }

    std::unique_ptr<TextRenderer> label_renderer;
    std::string label;
};
