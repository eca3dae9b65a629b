#pragma once
#include "entities/player.h"
#include "game/center_beat_circle.h"

// Shared by every song level: the one ship, the two rings around it, and the hitbox display switch.
extern Player player;
extern CenterBeatCircle orange_centre_circle;
extern CenterBeatCircle blue_centre_circle;
extern bool show_hitboxes;
