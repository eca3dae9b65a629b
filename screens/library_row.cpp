#include "screens/library_row.h"

#include "beatmap/text_excerpt.h"
#include "render/sprite_batch.h"

namespace {
// The lines start right of the box's art frame and its little bars, and stop short of its right edge.
constexpr float text_left = 250.f;
constexpr float text_right_margin = 36.f;
} // namespace

std::string fit_text(TextRenderer& renderer, const std::string& text, float width)
{
    if (renderer.get_text_width(text) <= width) {
        return text;
    }
    // Measured in one pass: a title may be a hundred kilobytes long.
    const size_t kept = utf8_boundary_at_or_before(text, renderer.longest_start_fitting(text, "...", width));
    // After the last whole word that fits, unless that leaves too little: a word that runs on alone
    // (a long name) is cut where the room ends.
    size_t cut = kept;
    if (kept < text.size() && text[kept] != ' ') {
        const size_t space = text.rfind(' ', kept);
        if (space != std::string::npos && space >= kept / 2) {
            cut = space;
        }
    }
    while (cut > 0 && text[cut - 1] == ' ') {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

bool LibraryRow::init()
{
    title_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 34);
    details_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    set_scale({1.f, 1.f});
    set_rotation(0.f);
    return Sprite::init();
}

void LibraryRow::destroy()
{
    title_text.reset();
    details_text.reset();
    Sprite::destroy();
}

void LibraryRow::show(std::string first, std::string second, const RowShortening& shortening)
{
    title = std::move(first);
    details = std::move(second);
    const BoundingBox box = get_bounding_box();
    const float room = (box.max_x - box.min_x) - text_left - text_right_margin;
    const std::string& tail = shortening.title_tail;
    const float tail_width = tail.empty() ? 0.f : title_text->get_text_width(tail);
    if (title_text->get_text_width(title) > room && !tail.empty() && title.ends_with(tail) && tail_width < room / 2.f) {
        shown_title = fit_text(*title_text, title.substr(0, title.size() - tail.size()), room - tail_width) + tail;
    } else {
        shown_title = fit_text(*title_text, title, room);
    }
    std::string shorter = details;
    const std::string& part = shortening.details_part;
    if (const size_t at = part.empty() ? std::string::npos : details.rfind(part);
        at != std::string::npos && details_text->get_text_width(details) > room) {
        shorter.erase(at, part.size());
    }
    shown_details = fit_text(*details_text, shorter, room);
}

void LibraryRow::set_position(const vec2& p)
{
    Sprite::set_position(p);
    const BoundingBox box = get_bounding_box();
    const float left = box.min_x + text_left;
    // Both lines above the box picture's underline.
    title_text->set_position({left, p.y - 14.f});
    details_text->set_position({left, p.y + 14.f});
}

void LibraryRow::set_color(const vec3& rgb)
{
    title_text->set_color(rgb);
    details_text->set_color(rgb);
}

bool LibraryRow::contains(vec2 point) const
{
    const BoundingBox b = get_bounding_box();
    return point.x >= b.min_x && point.x <= b.max_x && point.y >= b.min_y && point.y <= b.max_y;
}

void LibraryRow::draw(const mat3& projection)
{
    if (boxed) {
        Sprite::draw(projection);
        title_text->draw_text(projection, shown_title);
        details_text->draw_text(projection, shown_details);
        return;
    }
    // Without a box behind them the lines are shadowed, on a dark band, to stay readable over the logo or
    // a set's picture.
    if (SpriteBatch* batch = SpriteBatch::current();
        batch != nullptr && !(shown_title.empty() && shown_details.empty())) {
        const BoundingBox box = get_bounding_box();
        batch->add_rectangle({box.min_x + text_left - 14.f, position.y - 52.f}, {box.max_x - 12.f, position.y + 26.f},
                             projection, {0.03f, 0.02f, 0.08f, 0.72f});
    }
    title_text->draw_text_with_shadow(projection, shown_title);
    details_text->draw_text_with_shadow(projection, shown_details);
}
