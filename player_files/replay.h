#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player_files/play_result.h"
#include "player_files/practice.h"

// What the player did in a step, as the song's rules take it.
enum class ReplayAction : uint8_t {
    press,   // a direction's key went down
    release, // and up again
    steer,   // the ship's steering changed
    dash,
    ultimate,
    pause,
    resume,
    pause_choice, // a choice on the pause panel
    time_scale,   // the game's speed changed
    reset,
    leave,
};
inline constexpr ReplayAction last_replay_action = ReplayAction::leave;

struct ReplayInput {
    // The fixed step the input was delivered before (0: the play's first step; the count of steps played:
    // after the last one, as the key that leaves a song).
    uint32_t step = 0;
    // How long before that step's end it came: a timed key's ms_before_now. A press is judged at the song
    // time it came, so this is kept as exactly as the step.
    float ms_before_step_end = 0.f;
    ReplayAction action = ReplayAction::press;
    // press, release: the direction, 1..4; steer: -1..1; time_scale: the new speed; pause_choice: 0 resume,
    // 1 retry, 2 quit; the others: 0.
    float value = 0.f;

    friend bool operator==(const ReplayInput&, const ReplayInput&) = default;
};

// Where a replay's map was played from: a song is played by the rules of its kind, so a player's copy of a
// built-in song's map is another fight. Unknown in replays of the first format, and in those made by
// tools that do not say: such a map is looked for among the built-in songs first.
enum class MapSource : uint8_t { unknown, built_in, library };
inline constexpr MapSource last_map_source = MapSource::library;

// One play of a song: its map, its seed and the player's inputs decide it, with the song clock's value at
// the end of each step (the clock follows the music as heard, so it is kept, not worked out again).
struct Replay {
    // Written in every replay file; a file keeps the format it was written in. Raised whenever the file's
    // layout changes. What the rules make of a play's inputs is named by the rules' identity it carries.
    static constexpr uint16_t format_version = 5;
    // The first format whose library fights are measured with the good player (format 3): a library map's
    // replay of an earlier format was played against another fight, and is not played again.
    static constexpr uint16_t first_format_of_library_fights = 3;

    uint16_t version = format_version; // the format the replay was read from
    std::string game_version;          // the game that played it, "1.0.0"
    std::string beatmap_md5;           // of the .osu file, 32 lowercase hex digits
    std::string map_title;             // for people: "Title [Difficulty]"
    MapSource map_source = MapSource::unknown;
    std::string player_name; // may be empty
    std::string played_at;   // UTC, "2026-12-17T15:04:05Z"
    uint64_t seed = 0;
    int32_t audio_offset_ms = 0;         // the game's offset the play was made with
    int32_t map_offset_ms = 0;           // the map's own
    float time_scale = 1.f;              // the game's speed at the start
    uint32_t song_length_ms = 0;         // the music's length as the game measured it: the song ends there
    PlayResult result = PlayResult::won; // how it ended (never running)
    int64_t score = 0;
    int32_t perfect = 0;
    int32_t good = 0;
    int32_t bad = 0;
    int32_t miss = 0;
    int32_t max_combo = 0;
    // What the play was practised with (from format 4 on; none before): its steps are the rate's.
    Practice practice;
    // The rules the play was made by (from format 5 on; before, 0 and 0, which no rules are): the version
    // they were given and the checksum of their figures.
    uint32_t rules_version = 0;
    uint32_t rules_checksum = 0;
    std::vector<float> song_times;   // the song time (ms) at the end of each step, one per step played
    std::vector<ReplayInput> inputs; // in the order they were delivered: steps never go back

    friend bool operator==(const Replay&, const Replay&) = default;
};

// Bounds on what a replay holds. Replays come from other people: these keep a hostile file from asking
// for more memory than a real play could need.
struct ReplayLimits {
    static constexpr size_t most_game_version_bytes = 32;
    static constexpr size_t md5_digits = 32;
    static constexpr size_t most_title_bytes = 1024;
    static constexpr size_t most_player_name_bytes = 64;
    static constexpr size_t played_at_bytes = 20;
    // Six hours of steps, and on average 90 inputs a second through them.
    static constexpr size_t most_steps = 6 * 60 * 60 * 60;
    static constexpr size_t most_inputs = 2'000'000;
};

// What is wrong with a replay, in a few words ("input 12 goes back from step 300 to 299"); nullopt when
// nothing is. A replay with a fault is never written, and one read with a fault is refused.
std::optional<std::string> replay_problem(const Replay& replay);

// `text` as a replay holds text for people: each byte that is not part of well-formed UTF-8 replaced with
// U+FFFD, each control character with a space, and cut to `most_bytes` at a character's boundary. A map's
// title comes from someone else's file, and the play's replay is written whatever it holds.
std::string text_for_people(std::string_view text, size_t most_bytes);

// Whether `text` is a moment as the game writes one: UTC to the second, "2026-12-17T15:04:05Z".
bool is_utc_timestamp(std::string_view text);

// A replay read from bytes or a file, or why it could not be: "not a replay file", "cut short",
// "damaged: ...", "too large ...", "a replay of a newer game (format 2)", ...
struct ReplayRead {
    std::optional<Replay> replay;
    std::string reason; // empty when read

    bool ok() const { return replay.has_value(); }
    static ReplayRead refused(std::string why) { return ReplayRead{std::nullopt, std::move(why)}; }
};
