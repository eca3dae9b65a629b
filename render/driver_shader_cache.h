#pragma once
#include <filesystem>

// Mesa's own shader cache, which it keeps on disk under the player's cache folder.

// The folder Mesa 22.3 puts its cache in: $MESA_SHADER_CACHE_DIR (or the older $MESA_GLSL_CACHE_DIR), else
// $XDG_CACHE_HOME, else the user's home folder (from the password database, not $HOME) with .cache.
std::filesystem::path driver_shader_cache_folder();

// Turns Mesa's shader cache off for this process when its folder has too little room (see cache_room.h),
// and says so in a line on standard error; true when it did. Mesa reads its variables when the first GL
// context is made, so this comes before that, and before other threads start, as it sets a variable.
bool turn_driver_shader_cache_off_without_room();
