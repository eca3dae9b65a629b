#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "app/level.h"
#include "game/game_context.h"
#include "player_files/replay.h"

// Watching a replay: its song is found by its map's MD5 among the built-in songs and the library, and
// watched right after the current screen, then `after` runs. Each gives why it cannot start (empty when it
// starts): a file that cannot be read, a map missing or changed. The caller hands over (done) on success.
std::string watch_replay(const GameContext& context, std::shared_ptr<const Replay> replay,
                         std::unique_ptr<Level> after);
std::string watch_replay_file(const GameContext& context, const std::filesystem::path& file,
                              std::unique_ptr<Level> after);

// Whether a file's name says it is a replay (.zrp, in any case).
bool is_replay_file_name(const std::filesystem::path& file);
