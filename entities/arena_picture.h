#pragma once
#include <cstdint>

#include "geometry/math.h"

// What each thing of the arena looks like, and how big that picture is. The size is what the thing collides
// with, so it is part of the rules and fixed here, not read from the picture files: a replay plays the same
// whatever pictures a copy of the game draws. The pictures under data/textures are made to these sizes.
enum class ArenaPicture : uint8_t {
    none, // nothing drawn, no size
    ship,
    boss,
    strong_shot, // a shot on the beat, and the ultimate's
    round_shot,  // every other on-beat shot
    orange_circle,
    blue_circle,
    enemy,         // the little enemies, the healing and black-hole structures, their shots
    shooting_enemy // the shooting structure
};
inline constexpr int arena_picture_count = 9;

struct ArenaPictureLook {
    // The catalogue's name of the picture ("character").
    const char* name;
    vec2 size;
};

const ArenaPictureLook& look_of(ArenaPicture picture);
