#pragma once
#include <filesystem>

// The player's own folders for the game, after the XDG base directories: $XDG_DATA_HOME/zyndra (else
// ~/.local/share/zyndra), $XDG_CACHE_HOME/zyndra (else ~/.cache/zyndra). A variable that is unset, empty or
// relative is ignored, as the XDG rules ask. Empty when neither the variable nor HOME gives an
// absolute path. Nothing is created here.
std::filesystem::path user_data_dir();
std::filesystem::path user_cache_dir();
// $XDG_CONFIG_HOME/zyndra, else ~/.config/zyndra.
std::filesystem::path user_config_dir();
