// A song level's frame: the scene back to front, the hitboxes on request, the HUD and the result.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "game/results_panel.h"
#include "game/song_level.h"
#include "render/sprite_batch.h"

namespace {
const vec3 hud_colour{0.85f, 0.85f, 0.85f};
constexpr float margin = 10.f;
constexpr float overlay_spacing = 50.f;
const vec3 chosen_colour{0.3f, 1.f, 0.3f};
const vec3 replay_colour{1.f, 0.35f, 0.35f};
// The pause panel: a deep violet backing in a cyan frame, as the menus' boxes are.
const vec4 panel_colour{0.08f, 0.05f, 0.18f, 0.92f};
const vec3 frame_rgb{0.35f, 0.85f, 0.95f};
const vec4 frame_colour{frame_rgb.x, frame_rgb.y, frame_rgb.z, 1.f};
const vec4 chosen_band_colour{0.3f, 1.f, 0.3f, 0.14f};
// The quick retry's bar while its key is held.
constexpr vec2 retry_bar_size{320.f, 10.f};
} // namespace

void SongLevel::draw_pause(const mat3& projection)
{
    // The scene darkened under the panel, or under the count back in.
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_rectangle({0.f, 0.f}, {screen_width, screen_height}, projection, {0.f, 0.f, 0.f, 0.6f});
    }
    TextRenderer& text = *text_renderer;
    const vec2 screen{screen_width, screen_height};
    // A replay's pause has nothing to choose.
    if (paused && watching()) {
        const std::string lines[] = {"PAUSED", "SPACE to go on, ESCAPE to leave"};
        float y = screen_height / 2.f;
        for (const std::string& line : lines) {
            text.set_color(hud_colour);
            text.set_position({screen_width / 2.f - text.get_text_width(line) / 2.f, y});
            text.draw_text(projection, line);
            y += overlay_spacing;
        }
        return;
    }
    if (paused) {
        if (SpriteBatch* batch = SpriteBatch::current()) {
            // The panel's own backing and frame, and a band under the row chosen.
            const BoundingBox box = PausePanel::box(screen);
            const float edge = 3.f;
            batch->add_rectangle({box.min_x, box.min_y}, {box.max_x, box.max_y}, projection, panel_colour);
            batch->add_rectangle({box.min_x, box.min_y}, {box.max_x, box.min_y + edge}, projection, frame_colour);
            batch->add_rectangle({box.min_x, box.max_y - edge}, {box.max_x, box.max_y}, projection, frame_colour);
            batch->add_rectangle({box.min_x, box.min_y}, {box.min_x + edge, box.max_y}, projection, frame_colour);
            batch->add_rectangle({box.max_x - edge, box.min_y}, {box.max_x, box.max_y}, projection, frame_colour);
            const vec2 chosen = PausePanel::row_centre(pause_panel.chosen, screen);
            const vec2 half{PausePanel::row_width / 2.f, PausePanel::row_height / 2.f - 6.f};
            batch->add_rectangle(chosen - half, chosen + half, projection, chosen_band_colour);
        }
        const vec2 title = PausePanel::title_centre(screen);
        text.set_color(frame_rgb);
        text.set_position({title.x - text.get_text_width(PausePanel::title) / 2.f, title.y + 16.f});
        text.draw_text(projection, PausePanel::title);
        for (int row = 0; row < static_cast<int>(PausePanel::labels.size()); ++row) {
            const std::string label = PausePanel::labels[static_cast<size_t>(row)];
            const vec2 centre = PausePanel::row_centre(row, screen);
            text.set_color(row == pause_panel.chosen ? chosen_colour : hud_colour);
            // The text's baseline a little below the row's middle.
            text.set_position({centre.x - text.get_text_width(label) / 2.f, centre.y + 16.f});
            text.draw_text(projection, label);
        }
        text.set_color(hud_colour);
        return;
    }
    // Counting back in: 3, 2, 1 over the last second.
    const int count = static_cast<int>(std::ceil(count_in_left_ms / (count_in_ms / 3.f)));
    const std::string number = std::to_string(std::max(count, 1));
    text.set_color(hud_colour);
    text.set_position({screen_width / 2.f - text.get_text_width(number) / 2.f, screen_height / 2.f + 16.f});
    text.draw_text(projection, number);
}

void SongLevel::draw_retry_hold(const mat3& projection, float held)
{
    // Under the boss's health, as the key is held: a bar that fills until the song starts again.
    const vec2 left_top{screen_width / 2.f - retry_bar_size.x / 2.f, 44.f};
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_rectangle(left_top - vec2{4.f, 4.f}, left_top + retry_bar_size + vec2{4.f, 4.f}, projection,
                             {0.f, 0.f, 0.f, 0.6f});
        batch->add_rectangle(left_top, left_top + vec2{retry_bar_size.x * std::min(held, 1.f), retry_bar_size.y},
                             projection, frame_colour);
    }
    if (figures_text != nullptr) {
        const std::string label = "Hold to retry";
        figures_text->set_color(hud_colour);
        figures_text->set_position(
            {screen_width / 2.f - figures_text->get_text_width(label) / 2.f, left_top.y + retry_bar_size.y + 30.f});
        figures_text->draw_text_with_shadow(projection, label);
    }
}

void SongLevel::draw_replay_mark(const mat3& projection)
{
    // Clear at the top left, under the ship's health, whatever happens around it: this is a replay, whose,
    // and how to leave it.
    TextRenderer& text = *text_renderer;
    text.set_color(replay_colour);
    text.set_position({margin + 10.f, 85.f});
    text.draw_text(projection, "REPLAY");
    if (figures_text != nullptr) {
        const std::string date = watched->played_at.substr(0, 10);
        figures_text->set_color(hud_colour);
        figures_text->set_position({margin + 10.f, 118.f});
        figures_text->draw_text(projection, watched->player_name.empty() ? date : watched->player_name + "  " + date);
        figures_text->set_position({margin + 10.f, 146.f});
        figures_text->draw_text(projection, "SPACE pauses, ESCAPE leaves");
    }
    text.set_color(hud_colour);
}

void SongLevel::draw_practice_mark(const mat3& projection)
{
    // At the top right, clear of the boss's bar: a practised play is not the song as it is.
    if (figures_text == nullptr) {
        return;
    }
    const std::string line = "PRACTICE  " + practice_text(play.practice);
    figures_text->set_color(hud_colour);
    figures_text->set_position({screen_width - margin - figures_text->get_text_width(line), 40.f});
    figures_text->draw_text_with_shadow(projection, line);
}

void SongLevel::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);

    if (!load_error.empty()) {
        // A level that could not start says why and waits for SPACE.
        if (text_renderer != nullptr) {
            text_renderer->set_color(hud_colour);
            const std::string lines[] = {"This song cannot start", load_error, "Press SPACE to continue"};
            float y = screen_height / 2.f - overlay_spacing;
            for (const std::string& line : lines) {
                text_renderer->set_position({screen_width / 2.f - text_renderer->get_text_width(line) / 2.f, y});
                text_renderer->draw_text(projection, line);
                y += overlay_spacing;
            }
        }
        return;
    }

    background.draw(projection);
    for (const PlayerBullet& bullet : play.player_bullets) {
        painter.paint(bullet, projection);
    }
    for (const EnemyBullet& bullet : play.enemy_bullets) {
        painter.paint(bullet, projection);
    }
    for (const BeatCircle& circle : play.beat_circles) {
        painter.paint(circle, projection);
    }
    for (const LittleEnemy& enemy : play.little_enemies) {
        painter.paint(enemy, projection);
    }
    for (const auto& emitter : play.particle_emitters) {
        painter.paint(*emitter, projection);
    }
    for (const auto& structure : play.structures) {
        painter.paint(*structure, projection);
    }
    painter.paint(play.boss, projection);
    boss_health_bar.draw(projection);
    health_bar.draw(projection);
    orange_centre_circle.centre = play.player.position;
    orange_centre_circle.draw(projection);
    blue_centre_circle.centre = play.player.position;
    blue_centre_circle.draw(projection);
    painter.paint(play.player, projection);

    if (context.settings.show_hitboxes) {
        for (const PlayerBullet& bullet : play.player_bullets) {
            painter.paint_hitboxes(bullet, projection);
        }
        for (const BeatCircle& circle : play.beat_circles) {
            painter.paint_hitboxes(circle, projection);
        }
        for (const LittleEnemy& enemy : play.little_enemies) {
            painter.paint_hitboxes(enemy, projection);
        }
        painter.paint_hitboxes(play.boss, projection);
        painter.paint_hitboxes(play.player, projection);
    }
    draw_feedback(projection);

    TextRenderer& hud = *text_renderer;
    hud.set_position({margin, screen_height - margin});
    hud.set_color(hud_colour);
    hud.draw_text(projection, std::to_string(play.combo) + "x");

    // A replay watched shows its own score.
    const std::string score_string = watching()
                                         ? Run{.score = play.score, .name = {}, .save_problem = {}}.format_score()
                                         : context.run.format_score();
    hud.set_position({screen_width - hud.get_text_width(score_string) - margin, screen_height - margin});
    hud.draw_text(projection, score_string);

    std::ostringstream ult_ss;
    ult_ss << static_cast<int>(play.ult_charge) << "%";
    const std::string ult_charge_string = ult_ss.str();
    // Its left edge a quarter of its width left of the centre.
    hud.set_position({screen_width / 2.f - hud.get_text_width(ult_charge_string) / 4.f, screen_height - margin});
    hud.draw_text(projection, ult_charge_string);

    if (watching()) {
        draw_replay_mark(projection);
    }
    if (!play.practice.none()) {
        draw_practice_mark(projection);
    }
    if (paused || count_in_left_ms > 0.f) {
        draw_pause(projection);
    }
    if (const float held = quick_retry_hold.fraction(); held > 0.f && play.state == PlayResult::running && !paused) {
        draw_retry_hold(projection, held);
    }

    if (play.state != PlayResult::running) {
        const std::string lines[] = {play.state == PlayResult::lost ? "YOU LOSE" : "YOU WIN",
                                     "FINAL SCORE: " + score_string, "Press SPACE to continue"};
        float y = screen_height / 2.f;
        for (const std::string& text : lines) {
            hud.set_position({screen_width / 2.f - hud.get_text_width(text) / 2.f, y});
            hud.draw_text(projection, text);
            y += overlay_spacing;
        }
        // A song of a run has no results screen after it: its figures are here, under the result.
        if (outcome == nullptr && end_results && figures_text != nullptr) {
            draw_end_figures(projection, y);
        }
        end_shown = true;
    }
}

void SongLevel::draw_end_figures(const mat3& projection, float top)
{
    const std::vector<std::string> lines = figure_lines(*end_results);
    const vec2 chart_size{480.f, 90.f};
    const float line_height = 30.f;
    const float chart_top = top - 10.f + line_height * static_cast<float>(lines.size());
    // A dark band under the figures keeps them readable over the scene.
    if (SpriteBatch* batch = SpriteBatch::current()) {
        batch->add_rectangle({0.f, top - 40.f}, {screen_width, chart_top + chart_size.y + 45.f}, projection,
                             {0.f, 0.f, 0.f, 0.55f});
    }
    TextRenderer& text = *figures_text;
    text.set_color(hud_colour);
    float y = top - 10.f;
    for (const std::string& line : lines) {
        text.set_position({screen_width / 2.f - text.get_text_width(line) / 2.f, y});
        text.draw_text(projection, line);
        y += line_height;
    }
    draw_error_histogram(*end_results, {screen_width / 2.f - chart_size.x / 2.f, chart_top}, chart_size, projection,
                         text);
}
