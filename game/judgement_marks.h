#pragma once
#include <array>
#include <optional>

#include "geometry/math.h"
#include "rules/play_record.h"

class TextRenderer;

// The word each judgement leaves at the ring where it was made: "PERFECT", "GOOD" or "BAD" where a press
// took its circle, "MISS" where a circle was let go. A mark fades out over half a second of the song's steps
// (so it waits while the song is paused), and a side shows only its latest mark: quick presses on one side
// replace each other's word rather than piling words up.
class JudgementMarks {
public:
    enum class Kind { perfect, good, bad, miss };
    struct Mark {
        Kind kind = Kind::perfect;
        float age_ms = 0.f;
    };
    static constexpr float life_ms = 500.f;

    // A press judged against the circle of that side (1 left, 2 above, 3 right, 4 below).
    void judged(Grade grade, int direction) { put(kind_of(grade), direction); }
    // The circle of that side let go.
    void missed(int direction) { put(Kind::miss, direction); }
    // The song's steps moving on: marks age, and go once their half second is over.
    void advance(float ms);
    // The mark a side shows now, if any.
    const std::optional<Mark>& on_side(int direction) const { return sides.at(slot_of(direction)); }

    static const char* word(Kind kind);
    static vec3 colour(Kind kind);
    // Fully drawn as it appears, fading to nothing at the end of its life.
    static float opacity(const Mark& mark) { return 1.f - mark.age_ms / life_ms; }
    // Where a side's mark is centred around a ship at `ship`: the point its circles are due at.
    static vec2 anchor(vec2 ship, int direction);

    // Each side's mark centred on its anchor, over a shadow that fades with it.
    void draw(const mat3& projection, TextRenderer& text, vec2 ship) const;

private:
    static Kind kind_of(Grade grade);
    static size_t slot_of(int direction) { return static_cast<size_t>(direction - 1); }
    void put(Kind kind, int direction);

    std::array<std::optional<Mark>, 4> sides;
};
