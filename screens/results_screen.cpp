/*
 * Shows one finished play and lets the player act on it until done is set. The play arrives
 * through a shared slot that the song fills after this screen is constructed, so init is the first
 * place to look into it, and an empty slot ends the screen there. Keys and pad lead to the same
 * two actions: giving the map a corrected offset, and queueing the replay with a new results
 * screen on the same slot behind it. What comes of an action is kept in members that draw turns
 * into lines of text.
 */
#include "screens/results_screen.h"

#include <algorithm>

#include <GLFW/glfw3.h>

#include "game/results_panel.h"
#include "platform/pad/gamepad.h"
#include "player_files/option_rules.h"
#include "player_files/player_library.h"
#include "render/texture_catalogue.h"
#include "screens/replay_watching.h"

namespace {
const vec3 text_colour{0.9f, 0.9f, 0.9f};
const vec3 won_colour{0.45f, 0.95f, 0.45f};
const vec3 lost_colour{1.f, 0.4f, 0.4f};
const vec2 chart_at{400.f, 420.f};
const vec2 chart_size{800.f, 190.f};

const char* result_heading(PlayResult result)
{
    switch (result) {
    case PlayResult::won: return "WON";
    case PlayResult::lost: return "LOST";
    case PlayResult::left: return "LEFT";
    case PlayResult::quit: return "QUIT";
    }
    return "";
}

} // namespace

ResultsScreen::ResultsScreen(const GameContext& game, PlayOutcomeSlot played)
    : Level(game.screen_size.x, game.screen_size.y), context(game), outcome(std::move(played))
{
}

bool ResultsScreen::init()
{
    if (outcome == nullptr || !outcome->has_value()) {
        // Ending here leaves done set and the text renderers null, the two things draw checks
        // before it reads the outcome.
        done = 1;
        return true;
    }
    menu_background.set_texture(context.catalogue.get("mainmenu"));
    menu_background.init();
    menu_background.cover_screen(screen_width, screen_height);
    menu_background.color = {0.22f, 0.22f, 0.22f};
    title_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 44);
    result_text = std::make_unique<TextRenderer>("BigNoodleTooOblique.ttf", 64);
    line_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 32);
    small_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    pad.start();
    return true;
}

void ResultsScreen::destroy()
{
    menu_background.destroy();
    title_text.reset();
    result_text.reset();
    line_text.reset();
    small_text.reset();
}

bool ResultsScreen::update(float)
{
    // Once done, a press must not act: another Y would queue the replay a second time.
    if (done != 0) {
        return true;
    }
    const auto [held, pressed] = pad.read();
    // When several buttons go down in one frame only one acts: A or B before X, X before Y.
    if ((pressed & (XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B)) != 0) {
        done = 1;
    } else if ((pressed & XINPUT_GAMEPAD_X) != 0) {
        use_suggested_offset();
    } else if ((pressed & XINPUT_GAMEPAD_Y) != 0) {
        watch();
    }
    return true;
}

bool ResultsScreen::can_watch() const
{
    return outcome != nullptr && outcome->has_value() && (*outcome)->replay != nullptr;
}

void ResultsScreen::watch()
{
    if (!can_watch()) {
        return;
    }
    // After the replay, this play's results again.
    watch_problem = watch_replay(context, (*outcome)->replay, std::make_unique<ResultsScreen>(context, outcome));
    // An empty problem means the replay is queued, and it starts only when this screen ends.
    // Otherwise the screen stays and draw shows the reason.
    if (watch_problem.empty()) {
        done = 1;
    }
}

std::optional<int32_t> ResultsScreen::suggested_offset() const
{
    if (outcome == nullptr || !outcome->has_value() || !(*outcome)->from_library) {
        return std::nullopt;
    }
    const PlayOutcome& played = **outcome;
    // A play at another rate heard the map's timing stretched: it says nothing of the map's own.
    if (played.practice.rate_percent != 100) {
        return std::nullopt;
    }
    // Presses late by the median error say the music is heard that much later than the map was timed for.
    // The map's offset stays in the range song select moves it in.
    const std::optional<int32_t> learned = learned_offset_ms(played.results);
    if (!learned) {
        return std::nullopt;
    }
    // A play made with an offset of 10 ms and a learned offset of 8 ms suggests 18 ms, as long as
    // the range reaches that far.
    return std::clamp(played.map_offset_ms + *learned, offset_rule.low, offset_rule.high);
}

void ResultsScreen::use_suggested_offset()
{
    // A suggestion exists only when there is an outcome from the library, so the slot is read
    // below without another check.
    const std::optional<int32_t> suggested = suggested_offset();
    if (!suggested || context.library == nullptr) {
        return;
    }
    if (context.library->set_map_offset((*outcome)->beatmap_path, *suggested)) {
        offset_set = suggested;
        offset_problem.clear();
    } else {
        // offset_set keeps any earlier value, but offset_line puts the problem ahead of it until a
        // later try succeeds.
        offset_problem = "The offset could not be kept";
    }
}

std::string ResultsScreen::offset_line() const
{
    if (outcome == nullptr || !outcome->has_value() || !(*outcome)->from_library) {
        return {};
    }
    const PlayOutcome& played = **outcome;
    if (!offset_problem.empty()) {
        return offset_problem;
    }
    // The outcome still holds the offset the play was made with, so the new one has to be shown
    // from offset_set.
    if (offset_set) {
        return "This map's offset is now " + signed_whole_ms_text(*offset_set);
    }
    const std::string now = "This map's offset: " + signed_whole_ms_text(played.map_offset_ms);
    if (const std::optional<int32_t> suggested = suggested_offset()) {
        return now + "   O: set this map's offset to " + signed_whole_ms_text(*suggested);
    }
    return now + "   (a play of " + std::to_string(hits_for_learned_offset) + " hits or more can set it)";
}

void ResultsScreen::draw()
{
    if (done != 0 || title_text == nullptr) {
        return;
    }
    const PlayOutcome& played = **outcome;
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    const auto centred = [&](TextRenderer& text, const std::string& line, float y) {
        text.set_position({screen_width / 2.f - text.get_text_width(line) / 2.f, y});
        text.draw_text_with_shadow(projection, line);
    };

    title_text->set_color(text_colour);
    centred(*title_text, played.title, 80.f);
    const bool won = played.result == PlayResult::won;
    result_text->set_color(won ? won_colour : played.result == PlayResult::lost ? lost_colour : text_colour);
    centred(*result_text, std::string(result_heading(played.result)) + "   " + std::to_string(played.score), 170.f);

    line_text->set_color(text_colour);
    float y = 235.f;
    for (const std::string& line : figure_lines(played.results)) {
        centred(*line_text, line, y);
        y += 42.f;
    }
    draw_error_histogram(played.results, chart_at, chart_size, projection, *small_text);

    small_text->set_color(text_colour);
    // The notes share one column, and y moves on only past a line that is shown. With all four
    // they stand at 720, 756, 792 and 828, still above the key hints at 850.
    float notes = 720.f;
    if (const std::string line = offset_line(); !line.empty()) {
        centred(*small_text, line, notes);
        notes += 36.f;
    }
    if (!played.practice.none()) {
        centred(*small_text, "Practised: " + practice_text(played.practice) + " (never the map's best)", notes);
        notes += 36.f;
    }
    // Without a library there was nowhere to keep the play, so nothing is said.
    if (played.counted && !played.kept && context.library != nullptr) {
        centred(*small_text, "This play is not in the scores", notes);
        notes += 36.f;
    }
    if (!watch_problem.empty()) {
        centred(*small_text, watch_problem, notes);
    }
    centred(*small_text, can_watch() ? "Enter: go on      W: Watch" : "Enter: go on", 850.f);
}

void ResultsScreen::on_key(int key, int action, int)
{
    // Only a fresh press counts: the repeats of a key still held from the song would otherwise
    // close the screen at once.
    if (action != GLFW_PRESS || done != 0) {
        return;
    }
    switch (key) {
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
    case GLFW_KEY_SPACE:
    case GLFW_KEY_ESCAPE: done = 1; break;
    case GLFW_KEY_O: use_suggested_offset(); break;
    case GLFW_KEY_W: watch(); break;
    default: break;
    }
}
