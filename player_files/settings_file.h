#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "player_files/player_options.h"

// A settings file is a few hundred bytes: one larger than this is refused whole, without parsing it.
constexpr size_t settings_file_limit = 1024 * 1024;
// Its tables and values nest two or three levels deep: one nested deeper than this is refused whole, without
// parsing it (the parser's stack would not hold a file nested thousands of levels deep).
constexpr size_t settings_nesting_limit = 32;

// The player's options in $XDG_CONFIG_HOME/zyndra/settings.toml (by default ~/.config/zyndra/), a TOML
// file of four tables:
//
//   [audio]   master_volume, music_volume, effects_volume (0..100), offset_ms (-300..300)
//   [keys]    left, up, right, down, steer_left, steer_right, dash, ultimate, leave, quick_retry: one or two
//             key names, ["J", "Left"]
//   [display] fullscreen, vsync, frame_time (true or false)
//   [play]    judgement_marks, hit_error_meter (true or false)
//
// A missing file is the defaults, silently. What is wrong in a file (it is not TOML, cannot be read or is
// no regular file, is larger than settings_file_limit or nested deeper than settings_nesting_limit, a value
// has the wrong type or is out of range, a key is unknown to the game, fixed, or bound twice) gives the
// default for what is wrong and one line of complaint naming the file and the key; the rest is kept. What a
// file does not name keeps its default, unless that is a key the file gave to another action. A FIFO in
// the file's place is refused without waiting for a writer.
PlayerOptions read_settings(const std::filesystem::path& file, std::vector<std::string>* complaints = nullptr);

// The same, saying whether the file was there and none of it could be used.
struct SettingsRead {
    PlayerOptions options;
    // Why a file that is there gave nothing but the defaults (it is not TOML, cannot be read, is too large
    // or nested too deeply); empty when it was read or is missing.
    std::string unreadable;
};
SettingsRead read_settings_file(const std::filesystem::path& file, std::vector<std::string>* complaints = nullptr);

// The file's text for the options: every key written, the defaults included.
std::string settings_text(const PlayerOptions& options);

// Written whole to a temporary file and renamed over the old one; false (and why in `error`) when it cannot
// be, the old file then as it was.
bool write_settings(const std::filesystem::path& file, const PlayerOptions& options, std::string* error = nullptr);

// Writes what this game changed in the options (from `before`, what the file held when this game read or
// last wrote it, to `after`) over what the file holds now, under a lock: what another game changed in the
// other options stays. Keys changed in both games so that one key would do two things go as this game has
// them. A file none of which could be read is the player's own work: it is copied aside first (its copy's
// name in `kept_aside`), and anything but a regular file in its place is not written over. False (and why
// in `error`) when it cannot be written.
bool save_changed_settings(const std::filesystem::path& file, const PlayerOptions& before, const PlayerOptions& after,
                           std::string* error = nullptr, std::filesystem::path* kept_aside = nullptr);

// What the player is told on the main menu and the options screen about a settings file none of which
// could be read (`why`, from SettingsRead), and once it was copied aside for a save.
std::string unreadable_settings_notice(const std::filesystem::path& file, const std::string& why);
std::string kept_aside_settings_notice(const std::filesystem::path& file, const std::filesystem::path& aside);

// Where the settings file lives; empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::filesystem::path settings_path();
