/*
 * Keeps at most one fading word for each side of the ship. Judgements enter through put, which
 * overwrites the side's slot at age 0; advance ages the slots and empties expired ones; draw turns
 * what remains into coloured text. Age moves only in advance, so how often draw runs does not
 * change how long a mark lasts.
 */
#include "game/judgement_marks.h"

#include "game/judgement_colours.h"
#include "render/text_renderer.h"
#include "rules/beat_circle.h"

void JudgementMarks::put(Kind kind, int direction)
{
    // Other directions are dropped here: slot_of would turn 0 into a huge index, which operator[]
    // does not check.
    if (direction >= 1 && direction <= 4) {
        sides[slot_of(direction)] = Mark{kind, 0.f};
    }
}

void JudgementMarks::advance(float ms)
{
    for (std::optional<Mark>& mark : sides) {
        // A mark at 490 ms given 16 reaches 506 and goes, before its opacity could turn negative.
        if (mark && (mark->age_ms += ms) >= life_ms) {
            mark.reset();
        }
    }
}

JudgementMarks::Kind JudgementMarks::kind_of(Grade grade)
{
    switch (grade) {
    case Grade::perfect: return Kind::perfect;
    case Grade::good: return Kind::good;
    case Grade::bad: return Kind::bad;
    }
    return Kind::bad;
}

const char* JudgementMarks::word(Kind kind)
{
    switch (kind) {
    case Kind::perfect: return "PERFECT";
    case Kind::good: return "GOOD";
    case Kind::bad: return "BAD";
    case Kind::miss: return "MISS";
    }
    return "";
}

vec3 JudgementMarks::colour(Kind kind)
{
    switch (kind) {
    case Kind::perfect: return perfect_colour;
    case Kind::good: return good_colour;
    case Kind::bad: return bad_colour;
    case Kind::miss: return miss_colour;
    }
    return miss_colour;
}

vec2 JudgementMarks::anchor(vec2 ship, int direction)
{
    switch (direction) {
    case 1: return {ship.x - beat_mark_distance, ship.y};
    case 2: return {ship.x, ship.y - beat_mark_distance};
    case 3: return {ship.x + beat_mark_distance, ship.y};
    default: return {ship.x, ship.y + beat_mark_distance};
    }
}

void JudgementMarks::draw(const mat3& projection, TextRenderer& text, vec2 ship) const
{
    // The renderer is the caller's, so its alpha is put back after the loop; its colour and
    // position stay changed.
    const float own_alpha = text.alpha;
    for (int direction = 1; direction <= 4; ++direction) {
        const std::optional<Mark>& mark = on_side(direction);
        if (!mark) {
            continue;
        }
        const char* shown = word(mark->kind);
        const vec2 centre = anchor(ship, direction);
        text.set_color(colour(mark->kind));
        text.set_alpha(opacity(*mark));
        // The baseline a little below the centre, so the capitals sit on it.
        text.set_position({centre.x - text.get_text_width(shown) / 2.f, centre.y + 10.f});
        text.draw_text_with_shadow(projection, shown);
    }
    text.set_alpha(own_alpha);
}
