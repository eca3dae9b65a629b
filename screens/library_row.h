#pragma once
#include <memory>
#include <string>

#include "render/sprite.h"
#include "render/text_renderer.h"

// A row for one difficulty of the player's library: two lines, the title and difficulty above, the details
// (artist, length, objects, best score, or why it cannot be played) below, each shortened where it would
// run past the row: the details lose their least needed part first, then a line is cut after its last
// whole word that fits, with "...". Only a boxed row (the selected one) draws the song box picture behind its
// lines; the others draw their lines alone, shadowed: a screen full of box pictures costs a software
// renderer a third more per frame than the menus.
// The parts of a row's lines that shorten it by rule before anything is cut.
struct RowShortening {
    // The end of the title kept whole (the difficulty's name): the title is cut before it.
    std::string title_tail;
    // A part of the details dropped first (the artist).
    std::string details_part;
};

class LibraryRow : public Sprite {
public:
    using Sprite::Sprite;

    // Builds the box quad for the texture set before, and the two lines' renderers.
    bool init() override;
    void destroy();
    void draw(const mat3& projection) override;
    // Moves the box and the lines with it.
    void set_position(const vec2& p) override;

    // What the box shows; the lines are laid out again at the next set_position. A line that does not fit
    // is shortened by the rules given before anything is cut.
    void show(std::string title, std::string details, const RowShortening& shortening = {});
    void set_color(const vec3& rgb);
    // Whether the box picture is drawn behind the lines.
    bool boxed = false;
    // Inclusive on every edge.
    bool contains(vec2 point) const;

    // The lines as given, and as drawn (cut to the box).
    std::string title;
    std::string details;
    std::string shown_title;
    std::string shown_details;
    std::unique_ptr<TextRenderer> title_text;
    std::unique_ptr<TextRenderer> details_text;
};

// The longest start of `text` that fits `width` at the renderer's size, "..." added when it was cut: cut
// after a whole word when one fits, else between two characters.
std::string fit_text(TextRenderer& renderer, const std::string& text, float width);
