/*
 * Looks up a picture's name and collision size in a constant table.
 */
#include "entities/arena_picture.h"

const ArenaPictureLook& look_of(ArenaPicture picture)
{
    // Rows keep the enumerators' order: shooting_enemy, 8, reads the last.
    static constexpr ArenaPictureLook looks[arena_picture_count] = {
        {"", {0.f, 0.f}},
        {"character", {160.f, 160.f}},
        {"boss0", {360.f, 360.f}},
        {"bullet_1", {64.f, 24.f}},
        {"bullet_2", {40.f, 40.f}},
        {"orange_moving_beat", {140.f, 140.f}},
        {"blue_moving_beat", {140.f, 140.f}},
        {"enemy0", {128.f, 128.f}},
        {"enemy1", {128.f, 128.f}},
    };
    const auto index = static_cast<int>(picture);
    // Out-of-range values get row 0: empty name, zero size.
    return looks[index >= 0 && index < arena_picture_count ? index : 0];
}
