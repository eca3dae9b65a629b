#include "screens/song_select.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/screen_flow.h"
#include "audio/song_preview.h"
#include "audio/stretch_load.h"
#include "beatmap/beatmap_summary.h"
#include "game/results_panel.h"
#include "game/song_level.h"
#include "platform/pad/gamepad.h"
#include "player_files/option_rules.h"
#include "player_files/player_library.h"
#include "render/sprite_batch.h"
#include "render/texture_catalogue.h"
#include "rules/library_song.h"
#include "screens/main_menu.h"
#include "screens/replay_watching.h"
#include "screens/results_screen.h"
#include "screens/song_listing.h"
#include "screens/wrapped_text.h"

namespace {
const vec3 white{1.f, 1.f, 1.f};
const vec3 green{0.f, 1.f, 0.f};
const vec3 selected_yellow{1.f, 0.85f, 0.25f};
const vec3 dimmed{0.5f, 0.5f, 0.5f};
const vec3 dimmed_selected{0.6f, 0.5f, 0.2f};

// The pad's up or down repeats after being held this long, then every interval.
constexpr float pad_repeat_delay_ms = 350.f;
constexpr float pad_repeat_every_ms = 70.f;
// The selection rests this long before its preview starts.
constexpr float preview_delay_ms = 250.f;
// How far Shift+Left / Right move the preview through its song.
constexpr int preview_move_ms = 5000;

// The back button at the bottom left, and above it what the last dropped archive did, in up to three
// lines ending at the same place.
constexpr vec2 back_button_at{200.f, 850.f};
constexpr vec2 import_message_at{40.f, 770.f};
constexpr float import_message_width = 1000.f;
constexpr size_t import_message_lines = 3;
constexpr float import_message_spacing = 30.f;
// The sort button at the top left, and under it what is being found, up to the list.
constexpr vec2 sort_button_at{200.f, 70.f};
constexpr vec2 find_line_at{40.f, 180.f};
constexpr float find_line_width = 760.f;
// Where the boxes of songs not listed wait.
constexpr vec2 off_screen{-10000.f, -10000.f};

std::string sort_label(SongOrder order) { return order == SongOrder::name ? "Sort: name" : "Sort: difficulty"; }

// A play's UTC time ("2026-12-17T15:04:05Z") as the player's clock reads it: "2026-12-17 16:04".
std::string local_time_of(const std::string& utc)
{
    std::tm parts{};
    if (std::sscanf(utc.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                    &parts.tm_min, &parts.tm_sec) != 6) {
        return utc;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    const std::time_t when = timegm(&parts);
    std::tm local{};
    char text[32];
    if (localtime_r(&when, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) {
        return utc;
    }
    return text;
}

// The panel of the selected map's best plays, at the left under the find line.
constexpr vec2 best_plays_at{40.f, 250.f};
constexpr float best_play_spacing = 30.f;
// The panel the selected map's plays are listed on: its lines and their hints fit inside it.
constexpr float plays_panel_width = 640.f;
constexpr float plays_panel_padding = 16.f;
constexpr float plays_line_width = plays_panel_width - 2.f * plays_panel_padding;
constexpr int sort_label_size = 38;
// The practice's lines, at the bottom between the back button and the list's boxes (from x 820).
constexpr vec2 practice_at{380.f, 814.f};
constexpr float practice_line_width = 420.f;
constexpr float practice_line_spacing = 28.f;

// Whether a key types a character (its text comes through on_text): a letter, a digit, punctuation,
// Space, or one of the keypad's that are no Enter.
bool types_text(int key)
{
    return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_WORLD_2) ||
           (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL && key != GLFW_KEY_KP_ENTER);
}
} // namespace

bool is_on_screen(const BoundingBox& box, float screen_height) { return box.max_y > 0.f && screen_height > box.min_y; }

SongSelect::SongSelect(const GameContext& context)
    : MenuScreen(context), pictures({static_cast<int32_t>(screen_width), static_cast<int32_t>(screen_height)})
{
}

SongSelect::~SongSelect() = default;

const SongLibrary* SongSelect::library() const
{
    return context.library != nullptr ? &context.library->songs() : nullptr;
}

bool SongSelect::has_library_songs() const { return library() != nullptr && !library()->entries.empty(); }

bool SongSelect::init()
{
    // A pad button held as this screen comes (from the one before) is no press on it.
    pad.start();
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    menu_background.set_texture(catalogue->get("mainmenu"));
    back_button.set_texture(catalogue->get("button"));
    menu_background.init();
    back_button.init("Exo2-Light.ttf", "Back");
    sort_button.set_texture(catalogue->get("button"));
    sort_button.init("Exo2-Light.ttf", sort_label(context.settings.song_select_order));
    // A size smaller than the other buttons' keeps the longer of its labels ("Sort: difficulty") clear of
    // the box's frame.
    sort_button.label_renderer = std::make_unique<TextRenderer>("Exo2-Light.ttf", sort_label_size);
    sort_button.label_renderer->set_color(white);

    for (const Song& song : context.songs) {
        auto b = std::make_unique<SongButton>();
        b->set_texture(catalogue->get("song_box"));
        b->set_art_texture(catalogue->get(song.cover_art));
        b->init("Exo2-Light.ttf", song.title);
        b->set_scale({1.f, 1.f});
        b->set_rotation(0.f);
        b->set_position({0.f, 0.f});
        song_buttons.push_back(std::move(b));
    }
    // At scale 1 a box is its picture's size.
    SongRowsLayout layout{w, h};
    if (const Texture* box_picture = catalogue->get("song_box"); box_picture != nullptr) {
        layout.box_width = static_cast<float>(box_picture->width);
        layout.box_height = static_cast<float>(box_picture->height);
    }
    rows = SongRows(layout, song_buttons.size(), library() != nullptr ? library()->entries.size() : 0);
    message_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    find_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 34);
    plays_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    preview = std::make_unique<SongPreview>();
    const PlayerOptions& options = context.settings.options;
    preview->set_volume(static_cast<float>(options.master_volume * options.music_volume) / 10000.f);
    preview->set_tempo(context.settings.practice.rate());

    back_button.set_position(back_button_at);
    if (context.library != nullptr) {
        // A best score the song just played could not write is said where the player comes back to.
        if (std::string problem = context.library->take_save_problem(); !problem.empty()) {
            last_import_message = std::move(problem);
        }
    }
    make_library_boxes();
    list_rows();
    if (const int row = row_playing(context.settings.song_select_choice); row >= 0) {
        select(row, true);
    } else {
        lay_out();
    }

    menu_background.cover_screen(w, h);

    back_button.set_scale({1.f, 1.f});
    back_button.set_rotation(0.f);
    sort_button.set_scale({1.f, 1.f});
    sort_button.set_rotation(0.f);
    sort_button.set_position(sort_button_at);
    return true;
}

void SongSelect::make_library_boxes()
{
    // Boxes for as many rows as fit on the screen at once, reused as it scrolls.
    const SongLibrary* songs = library();
    library_generation = context.library != nullptr ? context.library->generation() : 0;
    if (songs == nullptr) {
        return;
    }
    for (size_t k = 0; k < std::min(rows.most_on_screen(), songs->entries.size()); ++k) {
        auto box = std::make_unique<LibraryRow>(context.catalogue.get("song_box"));
        box->init();
        library_boxes.push_back(std::move(box));
    }
}

void SongSelect::destroy_library_boxes()
{
    for (auto& box : library_boxes) {
        box->destroy();
    }
    library_boxes.clear();
}

void SongSelect::follow_library()
{
    if (context.library == nullptr || context.library->generation() == library_generation) {
        return;
    }
    destroy_library_boxes();
    row_scores.clear();
    make_library_boxes();
    relist();
}

void SongSelect::list_rows()
{
    SongListing listing = list_songs(context.songs, library(), context.settings.song_select_order, find.text());
    rows.list(std::move(listing.built_in_songs), std::move(listing.library_entries));
}

void SongSelect::relist()
{
    const std::string kept = beatmap_of(rows.selected());
    list_rows();
    if (const int row = row_playing(kept); row >= 0) {
        rows.select(row, true);
    } else if (!kept.empty() || !find.empty()) {
        rows.select(0, true);
    }
    if (rows.selected() < 0) {
        // Nothing to keep in view: the list is shown from its top.
        rows.scroll = 0.f;
    }
    // The rows moved under the cursor.
    hovered = cursor ? rows.row_at(*cursor) : -1;
    if (beatmap_of(rows.selected()) != kept) {
        selection_changed();
    }
    lay_out();
}

void SongSelect::switch_order()
{
    SongOrder& order = context.settings.song_select_order;
    order = order == SongOrder::name ? SongOrder::difficulty : SongOrder::name;
    sort_button.set_label(sort_label(order));
    sort_button.set_position(sort_button_at);
    relist();
}

std::string SongSelect::find_line() const
{
    if (find.empty()) {
        return {};
    }
    return "Find: " + find.text() + (rows.count() == 0 ? "  (nothing found)" : "");
}

std::pair<std::string, std::string> SongSelect::library_label(size_t row, const SongLibrary& library,
                                                              const FightForecast& fight,
                                                              std::optional<int64_t> best_score, int32_t map_offset_ms,
                                                              int32_t rate_percent)
{
    const LibraryEntry& entry = library.entries[row];
    const BeatmapSummary& s = entry.summary;
    std::string title = title_of(entry);
    if (!s.difficulty_name.empty()) {
        title += " [" + s.difficulty_name + "]";
    }
    if (!entry.playable()) {
        return {title, entry.problem};
    }
    // A row has room for about 45 characters of details: what a player picks a map by comes first, then the
    // best score, and the artist only after them, as an artist may be any length (and goes first when the
    // row is short of room).
    const int tenths = difficulty_tenths(s);
    std::string line = minutes_and_seconds(s.length_ms) + "  difficulty " + std::to_string(tenths / 10) + "." +
                       std::to_string(tenths % 10);
    // Played at another rate, the row says so first.
    if (rate_percent != 100) {
        line = "at " + rate_text(rate_percent) + "  " + line;
    }
    if (const std::string figure = fight_figure(s, fight); !figure.empty()) {
        line += "  " + figure;
    }
    if (best_score) {
        line += "  best " + std::to_string(*best_score);
    }
    if (map_offset_ms != 0) {
        line += "  offset " + signed_whole_ms_text(map_offset_ms);
    }
    if (!s.artist.empty()) {
        line += "  " + s.artist;
    }
    line += "  " + std::to_string(s.object_count) + " objects";
    if (s.mode != 0) {
        // Made for another game mode: its objects are played here as circles.
        line += "  " + beatmap_mode_name(s.mode) + " map, converted";
    }
    return {title, line};
}

void SongSelect::lay_out()
{
    const auto colour_of = [&](int row, bool playable) {
        if (row == hovered && playable) {
            return green;
        }
        if (row == rows.selected()) {
            return playable ? selected_yellow : dimmed_selected;
        }
        return playable ? white : dimmed;
    };
    // A built-in song's box is on its row while the song is listed.
    for (auto& b : song_buttons) {
        b->set_position(off_screen);
    }
    for (int row = 0; row < rows.first_library_row(); ++row) {
        SongButton& b = *song_buttons[*rows.built_in_song(row)];
        b.set_position(rows.centre_of(row));
        b.set_label_color(colour_of(row, true));
    }

    const SongLibrary* songs = library();
    if (songs == nullptr || library_boxes.empty()) {
        return;
    }
    // The pooled boxes take the library rows one after another from the first on the screen.
    const int first = std::max(rows.on_screen().first, rows.first_library_row());
    for (size_t k = 0; k < library_boxes.size(); ++k) {
        LibraryRow& box = *library_boxes[k];
        const int row = first + static_cast<int>(k);
        const std::optional<size_t> entry_index = rows.library_entry(row);
        if (!entry_index) {
            box.show("", "");
            box.set_position(off_screen);
            continue;
        }
        const LibraryEntry& entry = songs->entries[*entry_index];
        const RowScores& scores = row_scores_of(entry);
        const FightForecast fight =
            context.forecasts != nullptr ? context.forecasts->of(entry.beatmap_path.string()) : FightForecast{};
        const auto [title, details] = library_label(*entry_index, *songs, fight, scores.best, scores.offset,
                                                    context.settings.practice.rate_percent);
        RowShortening shortening;
        if (!entry.summary.difficulty_name.empty()) {
            shortening.title_tail = " [" + entry.summary.difficulty_name + "]";
        }
        if (!entry.summary.artist.empty()) {
            shortening.details_part = "  " + entry.summary.artist;
        }
        box.show(title, details, shortening);
        box.set_position(rows.centre_of(row));
        box.set_color(colour_of(row, entry.playable()));
        box.boxed = row == rows.selected() || row == hovered;
    }
}

void SongSelect::select(int row, bool into_view)
{
    if (rows.count() == 0) {
        return;
    }
    if (rows.select(row, into_view)) {
        selection_changed();
    }
    lay_out();
}

std::string SongSelect::beatmap_of(int row) const
{
    if (const std::optional<size_t> song_index = rows.built_in_song(row)) {
        return context.songs[*song_index].beatmap_path();
    }
    if (const std::optional<size_t> entry_index = rows.library_entry(row)) {
        return library()->entries[*entry_index].beatmap_path.string();
    }
    return {};
}

int SongSelect::row_playing(const std::string& beatmap_path) const
{
    if (beatmap_path.empty()) {
        return -1;
    }
    for (int row = 0; row < static_cast<int>(rows.count()); ++row) {
        if (beatmap_of(row) == beatmap_path) {
            return row;
        }
    }
    return -1;
}

void SongSelect::selection_changed()
{
    context.settings.song_select_choice = beatmap_of(rows.selected());
    read_selected_scores();
    preview->stop();
    preview_wait_ms = preview_delay_ms;
    std::string picture;
    if (const std::optional<size_t> entry_index = rows.library_entry(rows.selected())) {
        const LibraryEntry& entry = library()->entries[*entry_index];
        if (!entry.summary.background.empty()) {
            picture = (entry.set_folder / entry.summary.background).string();
        }
    }
    if (picture != shown_picture) {
        pictures.request(picture);
    }
}

const SongSelect::RowScores& SongSelect::row_scores_of(const LibraryEntry& entry)
{
    const std::string key = entry.beatmap_path.string();
    if (const auto known = row_scores.find(key); known != row_scores.end()) {
        return known->second;
    }
    return row_scores[key] = {context.library->best_score(entry), context.library->map_offset(entry.beatmap_path)};
}

void SongSelect::read_selected_scores()
{
    selected_plays.clear();
    ranked_plays = 0;
    selected_offset.reset();
    chosen_play.reset();
    const std::string beatmap = beatmap_of(rows.selected());
    if (context.library == nullptr || beatmap.empty()) {
        return;
    }
    // The best of the plays played to their end, then the latest of those left or quit, which rank nowhere
    // but whose replays can be watched all the same: three of them at least, more while the list is short.
    selected_plays = context.library->best_plays(beatmap, listed_best_plays);
    ranked_plays = selected_plays.size();
    const std::vector<PlayRow> unfinished =
        context.library->unfinished_plays(beatmap, listed_best_plays + listed_unfinished_plays - ranked_plays);
    selected_plays.insert(selected_plays.end(), unfinished.begin(), unfinished.end());
    if (rows.library_entry(rows.selected())) {
        selected_offset = context.library->map_offset(beatmap);
    }
}

std::vector<std::string> SongSelect::message_lines() const
{
    if (last_import_message.empty() || message_text == nullptr) {
        return {};
    }
    return wrap_text(*message_text, last_import_message, import_message_width, import_message_lines);
}

std::vector<std::string> SongSelect::best_play_lines() const
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < selected_plays.size(); ++i) {
        const PlayRow& play = selected_plays[i];
        const bool ranked = i < ranked_plays;
        std::string line = (chosen_play == i ? "> " : "") + (ranked ? std::to_string(i + 1) + "." : std::string("-")) +
                           "  " + std::to_string(play.score) + "   ";
        // A practised play is listed, marked with how it was practised.
        if (!play.practice.none()) {
            line += "[" + practice_text(play.practice) + "]   ";
        }
        line += play.accuracy ? accuracy_text(*play.accuracy) : std::string("-");
        line += "   " + local_time_of(play.played_at) + "   ";
        const std::string paused = play.paused ? ", paused" : "";
        line += ranked ? play_result_name(play.result) + paused
                       : "(" + std::string(play_result_name(play.result)) + paused + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

Practice SongSelect::practice_for(int row) const
{
    Practice practice = context.settings.practice;
    if (context.settings.practice_section_map != beatmap_of(row)) {
        practice.section.reset();
    }
    return practice;
}

void SongSelect::move_rate(int direction)
{
    Practice& practice = context.settings.practice;
    const int32_t rate = practice_rate_after(practice.rate_percent, direction);
    if (rate == practice.rate_percent) {
        return;
    }
    if (rate != 100 && stretch_load(static_cast<float>(rate) / 100.f) > most_stretch_load) {
        practice_notice = rate_text(rate) + " is refused: this machine cannot stretch the music that fast in time";
        return;
    }
    practice_notice.clear();
    practice.rate_percent = rate;
    if (preview != nullptr) {
        preview->set_tempo(practice.rate());
    }
    lay_out();
}

void SongSelect::mark_section(bool start)
{
    const std::string beatmap = beatmap_of(rows.selected());
    const std::optional<int> heard = preview != nullptr ? preview->heard_ms() : std::nullopt;
    const int length = preview != nullptr ? preview->length_ms() : 0;
    if (beatmap.empty() || !heard || length <= 0) {
        practice_notice = "A section is marked where the selected song's preview is heard: wait for it to play";
        return;
    }
    Practice& practice = context.settings.practice;
    const bool same_map = context.settings.practice_section_map == beatmap && practice.section;
    SongSection section = same_map ? *practice.section : SongSection{0, length};
    (start ? section.start_ms : section.end_ms) = *heard;
    if (const std::string refusal = section_refusal(section, length); !refusal.empty()) {
        practice_notice = (start ? "That start is refused: " : "That end is refused: ") + refusal;
        return;
    }
    practice_notice.clear();
    practice.section = section;
    context.settings.practice_section_map = beatmap;
}

void SongSelect::clear_section()
{
    context.settings.practice.section.reset();
    context.settings.practice_section_map.clear();
    practice_notice.clear();
}

void SongSelect::toggle_no_fail()
{
    context.settings.practice.no_fail = !context.settings.practice.no_fail;
    practice_notice.clear();
}

std::vector<std::string> SongSelect::practice_lines() const
{
    const Practice practice = practice_for(rows.selected());
    std::vector<std::string> lines;
    // What was refused, in place of what stands, until the next practice key.
    if (!practice_notice.empty()) {
        lines.push_back(practice_notice);
    } else {
        lines.push_back(practice.none() ? "Practice: none" : "Practice: " + practice_text(practice));
    }
    lines.push_back("[ ]: rate   \\: no-fail   Shift+[ ]: section");
    lines.push_back("Shift+Left / Right: move the preview");
    return lines;
}

std::string SongSelect::map_offset_line() const
{
    if (!selected_offset) {
        return {};
    }
    return "This map's offset: " + signed_whole_ms_text(*selected_offset) + "   (Left / Right)";
}

void SongSelect::choose_play(int direction)
{
    if (selected_plays.empty()) {
        return;
    }
    const size_t last = selected_plays.size() - 1;
    if (!chosen_play) {
        chosen_play = direction > 0 ? 0 : last;
    } else if (direction > 0) {
        chosen_play = *chosen_play == last ? 0 : *chosen_play + 1;
    } else {
        chosen_play = *chosen_play == 0 ? last : *chosen_play - 1;
    }
}

void SongSelect::watch_play(size_t index)
{
    if (index >= selected_plays.size() || context.library == nullptr) {
        return;
    }
    const std::optional<std::string>& name = selected_plays[index].replay;
    const std::optional<std::filesystem::path> file = name ? context.library->replay_file(*name) : std::nullopt;
    if (!file) {
        last_import_message = "This play has no replay";
        return;
    }
    last_import_message = watch_replay_file(context, *file, std::make_unique<SongSelect>(context));
    if (last_import_message.empty()) {
        done = 1;
    }
}

int SongSelect::play_at(vec2 point) const
{
    // The panel's heading, then a line per play.
    for (size_t i = 0; i < selected_plays.size(); ++i) {
        const float top = best_plays_at.y + best_play_spacing * static_cast<float>(i + 1) - best_play_spacing * 0.8f;
        if (point.x >= best_plays_at.x && point.x < best_plays_at.x + plays_line_width && point.y >= top &&
            point.y < top + best_play_spacing) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SongSelect::move_map_offset(int direction)
{
    if (!selected_offset || context.library == nullptr) {
        return;
    }
    const int32_t moved = offset_rule.moved(*selected_offset, direction);
    if (moved != *selected_offset && context.library->set_map_offset(beatmap_of(rows.selected()), moved)) {
        selected_offset = moved;
        row_scores.erase(beatmap_of(rows.selected()));
        lay_out();
    } else if (std::string problem = context.library->take_save_problem(); !problem.empty()) {
        last_import_message = std::move(problem);
    }
}

void SongSelect::draw_best_plays(const mat3& projection)
{
    const std::string beatmap = beatmap_of(rows.selected());
    if (beatmap.empty() || plays_text == nullptr) {
        return;
    }
    TextRenderer& text = *plays_text;
    const std::vector<std::string> plays = best_play_lines();
    const bool watchable = std::any_of(selected_plays.begin(), selected_plays.end(),
                                       [](const PlayRow& p) { return p.replay.has_value(); });
    const std::string offset = map_offset_line();
    // The panel behind them, as tall as its lines.
    const float lines =
        1.f + static_cast<float>(plays.size()) + (watchable ? 2.f : 0.f) + (offset.empty() ? 0.f : 1.5f);
    if (SpriteBatch* batch = SpriteBatch::current()) {
        const vec2 top_left{best_plays_at.x - plays_panel_padding, best_plays_at.y - best_play_spacing};
        const vec2 bottom_right{top_left.x + plays_panel_width, best_plays_at.y + best_play_spacing * (lines - 0.4f)};
        batch->add_rectangle(top_left, bottom_right, projection, {0.05f, 0.03f, 0.12f, 0.72f});
        batch->add_rectangle(top_left, {top_left.x + 3.f, bottom_right.y}, projection, {0.35f, 0.85f, 0.95f, 0.9f});
    }
    vec2 at = best_plays_at;
    const auto line = [&](const std::string& words) {
        text.set_position(at);
        text.draw_text_with_shadow(projection, fit_text(text, words, plays_line_width));
        at.y += best_play_spacing;
    };
    text.set_color(selected_yellow);
    line(ranked_plays > 0         ? "Best plays"
         : selected_plays.empty() ? "No plays of this map yet"
                                  : "No finished plays of this map yet");
    for (size_t i = 0; i < plays.size(); ++i) {
        text.set_color(chosen_play == i ? selected_yellow : white);
        line(plays[i]);
    }
    text.set_color(white);
    if (watchable) {
        line("Shift+Up / Down: choose a play");
        line("Shift+Enter: watch it");
    }
    if (!offset.empty()) {
        at.y += best_play_spacing / 2.f;
        line(offset);
    }
}

void SongSelect::draw_practice(const mat3& projection)
{
    // With a row selected, as its plays are.
    if (plays_text == nullptr || beatmap_of(rows.selected()).empty()) {
        return;
    }
    // At the bottom, right of the back button, clear of the plays above and the list at the right.
    TextRenderer& text = *plays_text;
    const std::vector<std::string> lines = practice_lines();
    const bool practised = !practice_for(rows.selected()).none();
    for (size_t i = 0; i < lines.size(); ++i) {
        text.set_color(i == 0 && (practised || !practice_notice.empty()) ? selected_yellow : white);
        text.set_position({practice_at.x, practice_at.y + practice_line_spacing * static_cast<float>(i)});
        text.draw_text_with_shadow(projection, fit_text(text, lines[i], practice_line_width));
    }
    text.set_color(white);
}

void SongSelect::show_decoded_picture()
{
    auto decoded = pictures.take();
    if (!decoded) {
        return;
    }
    auto& [path, picture] = *decoded;
    auto texture = std::make_unique<Texture>();
    set_background.destroy();
    if (path.empty() || !texture->upload(picture)) {
        // No picture (or one that cannot be read): the menu's background shows.
        set_picture.reset();
        shown_picture.clear();
        return;
    }
    set_picture = std::move(texture);
    shown_picture = path;
    set_background.set_texture(set_picture.get());
    set_background.init();
    // Covers the screen keeping its proportions (what does not fit is cut off at the edges), darkened so
    // the list stays readable.
    const float cover = std::max(screen_width / static_cast<float>(set_picture->width),
                                 screen_height / static_cast<float>(set_picture->height));
    set_background.set_rotation(0.f);
    set_background.set_scale({cover, cover});
    set_background.set_position({screen_width / 2.f, screen_height / 2.f});
    set_background.color = {0.55f, 0.55f, 0.55f};
}

void SongSelect::destroy()
{
    preview.reset();
    menu_background.destroy();
    set_background.destroy();
    set_picture.reset();
    destroy_library_boxes();
    for (auto& b : song_buttons) {
        b->destroy();
    }
    song_buttons.clear();
    back_button.destroy();
    sort_button.destroy();
    message_text.reset();
    find_text.reset();
    plays_text.reset();
}

bool SongSelect::update(float elapsed_ms)
{
    follow_library();
    // A fight measured since the rows were laid out is shown at once.
    if (context.forecasts != nullptr && context.forecasts->measured_count() != forecasts_seen) {
        forecasts_seen = context.forecasts->measured_count();
        lay_out();
    }
    poll_pad(elapsed_ms);
    show_decoded_picture();
    if (preview_wait_ms >= 0.f) {
        preview_wait_ms -= elapsed_ms;
        if (preview_wait_ms < 0.f) {
            if (const std::optional<size_t> song_index = rows.built_in_song(rows.selected())) {
                const Song& song = context.songs[*song_index];
                preview->play(song.audio_path(), preview_start_of(song.beatmap_path()));
            } else if (const std::optional<size_t> entry_index = rows.library_entry(rows.selected())) {
                const LibraryEntry& entry = library()->entries[*entry_index];
                if (entry.playable() &&
                    !preview->play((entry.set_folder / entry.summary.audio_file).string(), entry.summary.preview_ms)) {
                    // Found out only now that it is tried: the row says so from here on.
                    const std::string why = "the audio file " + entry.summary.audio_file + " cannot be decoded";
                    context.library->mark_unplayable(*entry_index, why);
                    lay_out();
                }
            }
        }
    }
    preview->update();
    return true;
}

void SongSelect::poll_pad(float elapsed_ms)
{
    const auto [now, pressed] = pad.read();
    // Every move of a frame goes from the row selected when it began.
    const bool down = (now & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    const bool stepping = down || (now & XINPUT_GAMEPAD_DPAD_UP) != 0;
    const int stepped = rows.row_after(down ? SongRows::Move::down : SongRows::Move::up);
    const int paged_down = rows.row_after(SongRows::Move::page_down);
    const int paged_up = rows.row_after(SongRows::Move::page_up);

    // Up and down move a row, and keep moving while held.
    if ((pressed & (XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_UP)) != 0) {
        pad_held_ms = 0.f;
        select(stepped, true);
    } else if (stepping) {
        const float before = pad_held_ms;
        pad_held_ms += elapsed_ms;
        const auto repeats = [](float held) {
            return held < pad_repeat_delay_ms
                       ? 0
                       : 1 + static_cast<int>((held - pad_repeat_delay_ms) / pad_repeat_every_ms);
        };
        if (repeats(pad_held_ms) > repeats(before)) {
            select(stepped, true);
        }
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_LEFT) != 0) {
        move_map_offset(-1);
    } else if ((pressed & XINPUT_GAMEPAD_DPAD_RIGHT) != 0) {
        move_map_offset(1);
    }
    if ((pressed & XINPUT_GAMEPAD_RIGHT_SHOULDER) != 0) {
        select(paged_down, true);
    }
    if ((pressed & XINPUT_GAMEPAD_LEFT_SHOULDER) != 0) {
        select(paged_up, true);
    }
    // The triggers step the rate, a press at a time.
    if (XINPUT_STATE state; XInputGetState(0, &state) == pad_connected) {
        const std::array<bool, 2> in{state.Gamepad.bLeftTrigger > 128, state.Gamepad.bRightTrigger > 128};
        for (size_t side = 0; side < 2; ++side) {
            if (in[side] && !triggers_in[side]) {
                move_rate(side == 0 ? -1 : 1);
            }
        }
        triggers_in = in;
    } else {
        triggers_in = {};
    }
    if ((pressed & XINPUT_GAMEPAD_A) != 0) {
        start(rows.selected());
    } else if ((pressed & XINPUT_GAMEPAD_B) != 0) {
        go_back();
    }
}

void SongSelect::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    if (set_picture != nullptr) {
        set_background.draw(projection);
    } else {
        menu_background.draw(projection);
    }
    for (auto& b : song_buttons) {
        // Boxes scrolled off the screen are skipped.
        if (is_on_screen(b->get_bounding_box(), screen_height)) {
            b->draw(projection);
        }
    }
    for (auto& box : library_boxes) {
        if (!box->title.empty() && is_on_screen(box->get_bounding_box(), screen_height)) {
            box->draw(projection);
        }
    }
    back_button.draw(projection);
    if (has_library_songs()) {
        sort_button.draw(projection);
    }
    draw_best_plays(projection);
    draw_practice(projection);
    if (const std::string line = find_line(); !line.empty()) {
        find_text->set_position(find_line_at);
        find_text->draw_text_with_shadow(projection, fit_text(*find_text, line, find_line_width));
    }
    // What the last dropped archive did (or a save that failed), at the bottom left.
    const std::vector<std::string> lines = message_lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const float above = static_cast<float>(lines.size() - 1 - i) * import_message_spacing;
        message_text->set_position({import_message_at.x, import_message_at.y - above});
        message_text->draw_text(projection, lines[i]);
    }
}

void SongSelect::on_scroll(GLFWwindow*, vec2 offset)
{
    rows.wheel(offset.y);
    lay_out();
    // The boxes moved under a still cursor: the one now beneath it is hovered and selected. The cursor is
    // where the last move put it, in the screen's units (the window's pixels differ in fullscreen).
    if (cursor) {
        on_mouse_move(cursor->x, cursor->y);
    }
}

void SongSelect::on_key(int key, int action, int mods)
{
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        using Move = SongRows::Move;
        // Shift with the arrows goes through the map's plays instead of the songs.
        const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
        if (shift && (key == GLFW_KEY_UP || key == GLFW_KEY_DOWN)) {
            choose_play(key == GLFW_KEY_DOWN ? 1 : -1);
            return;
        }
        // The practice's keys (their characters are not typed into the find).
        if (key == GLFW_KEY_LEFT_BRACKET || key == GLFW_KEY_RIGHT_BRACKET) {
            const bool up = key == GLFW_KEY_RIGHT_BRACKET;
            if (!shift) {
                move_rate(up ? 1 : -1);
            } else if (action == GLFW_PRESS) {
                mark_section(!up);
            }
            return;
        }
        if (key == GLFW_KEY_BACKSLASH) {
            if (action == GLFW_PRESS) {
                shift ? clear_section() : toggle_no_fail();
            }
            return;
        }
        // Shift with Left and Right moves the preview through its song, to find where a section starts.
        if (shift && (key == GLFW_KEY_LEFT || key == GLFW_KEY_RIGHT)) {
            if (preview != nullptr) {
                preview->move_by(key == GLFW_KEY_RIGHT ? preview_move_ms : -preview_move_ms);
            }
            return;
        }
        switch (key) {
        case GLFW_KEY_DOWN: select(rows.row_after(Move::down), true); return;
        case GLFW_KEY_UP: select(rows.row_after(Move::up), true); return;
        case GLFW_KEY_PAGE_DOWN: select(rows.row_after(Move::page_down), true); return;
        case GLFW_KEY_PAGE_UP: select(rows.row_after(Move::page_up), true); return;
        case GLFW_KEY_HOME: select(rows.row_after(Move::home), true); return;
        case GLFW_KEY_END: select(rows.row_after(Move::end), true); return;
        case GLFW_KEY_LEFT: move_map_offset(-1); return;
        case GLFW_KEY_RIGHT: move_map_offset(1); return;
        case GLFW_KEY_BACKSPACE:
            if (find.remove_last()) {
                relist();
            }
            return;
        default: break;
        }
    }
    if (action == GLFW_PRESS) {
        if ((key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) && (mods & GLFW_MOD_SHIFT) != 0) {
            watch_play(chosen_play.value_or(0));
            return;
        }
        if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
            start(rows.selected());
            return;
        }
        if (key == GLFW_KEY_ESCAPE) {
            // A find is given up first; only then does Escape go back.
            if (find.empty()) {
                go_back();
            } else {
                find.clear();
                relist();
            }
            return;
        }
        if (key == GLFW_KEY_TAB && has_library_songs()) {
            switch_order();
            return;
        }
    }
    // A key that types is for the find text alone (its character comes to on_text).
    if (types_text(key)) {
        return;
    }
    MenuScreen::on_key(key, action, mods);
}

void SongSelect::on_text(unsigned int codepoint)
{
    // The practice's keys, with Shift or without, type nothing.
    if (codepoint == '[' || codepoint == ']' || codepoint == '{' || codepoint == '}' || codepoint == '\\' ||
        codepoint == '|') {
        return;
    }
    if (find.add(codepoint)) {
        relist();
    }
}

void SongSelect::on_mouse_move(double x, double y)
{
    cursor = vec2{static_cast<float>(x), static_cast<float>(y)};
    hovered = rows.row_at(*cursor);
    back_button.set_label_color(back_button.contains(*cursor) ? green : white);
    sort_button.set_label_color(has_library_songs() && sort_button.contains(*cursor) ? green : white);
    if (hovered >= 0) {
        // What is under the cursor is what the keys go on from, and what is previewed.
        select(hovered, false);
    } else {
        lay_out();
    }
}

void SongSelect::start(int row)
{
    // The song comes back selected whether it was chosen by the keys or straight with a click.
    context.settings.song_select_choice = beatmap_of(row);
    // The song leaves its outcome here for its results screen.
    auto outcome = std::make_shared<std::optional<PlayOutcome>>();
    const Practice practice = practice_for(row);
    if (const std::optional<size_t> song_index = rows.built_in_song(row)) {
        context.flow.queue(
            std::make_unique<SongLevel>(context, context.songs[*song_index], outcome, nullptr, practice));
    } else if (const std::optional<size_t> entry_index = rows.library_entry(row)) {
        const LibraryEntry& entry = library()->entries[*entry_index];
        if (!entry.playable()) {
            return;
        }
        context.flow.queue(std::make_unique<SongLevel>(context, song_for(entry), outcome, nullptr, practice));
    } else {
        return;
    }
    done = 1;
    // A song played on its own counts only its own points.
    context.run.score = 0;
    // After the song its results, then a new song select.
    context.flow.queue(std::make_unique<ResultsScreen>(context, outcome));
    context.flow.queue(std::make_unique<SongSelect>(context));
}

void SongSelect::go_back()
{
    done = 1;
    // What is already queued after this screen comes next; a main menu is queued only when nothing is.
    if (context.flow.is_last()) {
        context.flow.queue(std::make_unique<MainMenu>(context));
    }
}

void SongSelect::on_mouse_click(vec2 cursor)
{
    if (const int row = rows.row_at(cursor); row >= 0) {
        start(row);
        return;
    }
    if (const int play = play_at(cursor); play >= 0) {
        watch_play(static_cast<size_t>(play));
        return;
    }
    if (back_button.contains(cursor)) {
        go_back();
    } else if (has_library_songs() && sort_button.contains(cursor)) {
        switch_order();
    }
}

void SongSelect::on_drop(const std::vector<std::string>& paths)
{
    MenuScreen::on_drop(paths);
    follow_library();
}

std::unique_ptr<Level> SongSelect::after_watching() { return std::make_unique<SongSelect>(context); }

std::string SongSelect::get_title() { return "Song Select"; }
