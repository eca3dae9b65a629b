/*
 * Gives the header's extern objects their single definition and storage.
 */
#include "game/gameplay_globals.h"

Player player;
CenterBeatCircle orange_centre_circle;
CenterBeatCircle blue_centre_circle;
bool show_hitboxes = false;
