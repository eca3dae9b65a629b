// What a song level shows the player of their play, as their options ask: the judgement marks at the
// rings, the hit-error meter under the ship; and the quick retry, held to start the song again.
#include <GLFW/glfw3.h>

#include "game/song_level.h"

void SongLevel::show_judged(Grade grade, float error_ms, int direction)
{
    const PlayerOptions& options = context.settings.options;
    if (options.judgement_marks) {
        judgement_marks.judged(grade, direction);
    }
    if (options.hit_error_meter) {
        hit_error_meter.hit(error_ms, grade);
    }
}

void SongLevel::on_missed(int direction, float)
{
    if (context.settings.options.judgement_marks) {
        judgement_marks.missed(direction);
    }
}

void SongLevel::draw_feedback(const mat3& projection)
{
    const PlayerOptions& options = context.settings.options;
    if (options.hit_error_meter) {
        hit_error_meter.draw(projection, HitErrorMeter::centre_under(play.player.position));
    }
    if (options.judgement_marks && mark_text != nullptr) {
        judgement_marks.draw(projection, *mark_text, play.player.position);
    }
}

bool SongLevel::quick_retry_key(int key, int action)
{
    const std::array<int, 2>& keys = context.settings.options.keys.of(KeyAction::quick_retry);
    if (key == 0 || (keys[0] != key && keys[1] != key)) {
        return false;
    }
    const size_t slot = keys[0] == key ? 0 : 1;
    if (action == GLFW_PRESS) {
        quick_retry_hold.press(slot);
    } else if (action == GLFW_RELEASE) {
        quick_retry_hold.release(slot);
    }
    return true;
}

bool SongLevel::quick_retry_due(float dt)
{
    // Only a song in play starts again: not one won or lost, nor one that could not start.
    if (play.state != PlayResult::running || !load_error.empty()) {
        return false;
    }
    return quick_retry_hold.advance(dt);
}
