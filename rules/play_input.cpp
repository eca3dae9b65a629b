#include "rules/play_input.h"

#include <algorithm>

void apply_input(SongState& song, const ReplayInput& input)
{
    switch (input.action) {
    case ReplayAction::press:
        song.press_beat_at(static_cast<int>(input.value), song.song_time - input.ms_before_step_end);
        break;
    case ReplayAction::steer: song.player.set_movement({input.value, 0.f}); break;
    case ReplayAction::dash: song.player.dash(); break;
    case ReplayAction::ultimate: song.fire_ult(); break;
    case ReplayAction::time_scale: song.time_scale = std::max(0.f, input.value); break;
    case ReplayAction::reset:
        // Back to the start: the ship stands at its start position, at rest, with no health left.
        song.player.init();
        song.player_bullets.clear();
        song.time_scale = 1.f;
        break;
    case ReplayAction::pause:
        // A pause between the first circle and the last marks the play as paused.
        if (song.beat_timeline != nullptr && !song.beat_timeline->beats.empty()) {
            const auto [first, last] =
                std::minmax_element(song.beat_timeline->beats.begin(), song.beat_timeline->beats.end(),
                                    [](const Beat& a, const Beat& b) { return a.time < b.time; });
            song.record.mark_paused(song.song_time, first->time, last->time);
        }
        break;
    case ReplayAction::release:
    case ReplayAction::resume:
    case ReplayAction::pause_choice:
    case ReplayAction::leave: break;
    }
}
