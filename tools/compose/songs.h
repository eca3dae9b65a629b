#pragma once
#include "compose/score.h"

namespace compose {

// The three songs of the game, in level order: light and bouncy, bright and busy, the driving finale.
Song blend_s();
Song marble_soda();
Song pokemon_theme();

} // namespace compose
