/*
 * Lists the player's options as rows and changes them by keyboard, mouse, wheel or pad. Each input
 * finds a row index and passes it to adjust(), which steps a value, or activate(), which does what
 * Enter does on that row. A key row sets `capturing`, and until it is reset the next key press
 * goes to bind() instead of moving about. Changes act on the options in memory at once; save()
 * compares them with what the file holds and writes only on leaving, before calibration or when
 * the screen is destroyed.
 */
#include "screens/options_screen.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>

#include "app/screen_flow.h"
#include "platform/pad/gamepad.h"
#include "player_files/key_names.h"
#include "player_files/option_rules.h"
#include "player_files/settings_file.h"
#include "render/texture_catalogue.h"
#include "screens/calibration_screen.h"
#include "screens/main_menu.h"
#include "screens/wrapped_text.h"

namespace {
// Row n stands at 140 + 33n: the last of twenty-one is at 800, and the message line at 140 + 21 *
// 33 + 20 = 853.
constexpr float first_row_y = 140.f;
// Twenty-one rows and the message line below them fit above the screen's bottom.
constexpr float row_height = 33.f;
constexpr float label_x = 520.f;
constexpr float value_x = 1000.f;
// A key row's second key.
constexpr float second_key_x = 1250.f;
// Bounds the rows for the cursor and the notice's width, 1560 - 760 = 800.
constexpr float right_edge = 1560.f;

const vec3 white{1.f, 1.f, 1.f};
const vec3 green{0.f, 1.f, 0.f};
const vec3 yellow{1.f, 0.85f, 0.25f};
} // namespace

OptionsScreen::OptionsScreen(const GameContext& context) : MenuScreen(context)
{
    // The sound and the timing first, then what a song shows, the keys, and the window.
    const auto option = [](const char* key) { return Row{Kind::option, KeyAction::left, option_field(key)}; };
    // A row's place in this list is its index everywhere: in selected, hovered, row_y() and
    // row_at(). Only option rows are given a field, so the kind has to be tested before the field
    // is followed.
    rows = {option("master_volume"), option("music_volume"),    option("effects_volume"), option("offset_ms"),
            {Kind::calibrate},       option("judgement_marks"), option("hit_error_meter")};
    // One row for each action value from 0 up to key_action_count.
    for (size_t a = 0; a < key_action_count; ++a) {
        rows.push_back({Kind::key, static_cast<KeyAction>(a)});
    }
    rows.insert(rows.end(), {{Kind::defaults}, option("fullscreen"), option("vsync"), option("frame_time")});
}

bool OptionsScreen::init()
{
    // A pad button held as this screen comes (from the one before) is no press on it.
    pad.start();
    menu_background.set_texture(context.catalogue.get("mainmenu"));
    menu_background.init();
    menu_background.cover_screen(screen_width, screen_height);
    // Darkened: the rows run over the picture's title.
    menu_background.color = {0.35f, 0.35f, 0.35f};
    back_button.set_texture(context.catalogue.get("button"));
    back_button.init("Exo2-Light.ttf", "Back");
    back_button.set_scale({1.f, 1.f});
    back_button.set_rotation(0.f);
    back_button.set_position({200.f, 850.f});
    title_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 48);
    row_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 30);
    message_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 26);
    notice_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 22);

    // The first song's music plays while the options are open, so the volumes are heard as they change.
    sounds = std::make_unique<SoundBank>();
    // The tests run left to right, so songs.front() is reached only when there is a song. Any
    // failure leaves `sounds` null, and the screen works on in silence.
    if (sounds->init() && sounds->load_sounds() && !context.songs.empty() &&
        sounds->load_music(context.songs.front().audio_path(), true)) {
        apply_volumes();
        sounds->play_music();
    } else {
        sounds->release();
        sounds.reset();
    }
    return true;
}

void OptionsScreen::destroy()
{
    // However the screen goes (the window closed too), what changed is saved.
    if (!done) {
        // leave() and the calibrate row call save() before they set done, so their save is not
        // repeated here.
        save();
    }
    if (sounds != nullptr) {
        sounds->release();
        sounds.reset();
    }
    menu_background.destroy();
    back_button.destroy();
    title_text.reset();
    row_text.reset();
    message_text.reset();
    notice_text.reset();
}

void OptionsScreen::apply_volumes()
{
    // Null when the sound could not be started in init().
    if (sounds != nullptr) {
        sounds->set_volumes(options().master_volume, options().music_volume, options().effects_volume);
    }
}

// A key row gives both its keys in one string with a tab between, such as "J" and "-" for an empty
// second slot; draw() splits it there into two columns.
std::string OptionsScreen::value_text(size_t row) const
{
    const PlayerOptions& o = options();
    switch (rows[row].kind) {
    case Kind::option: return rows[row].field->shown_value(o);
    case Kind::calibrate: return "Tap along to a beat";
    case Kind::key: {
        const auto& keys = o.keys.of(rows[row].action);
        std::string shown;
        for (size_t s = 0; s < 2; ++s) {
            // Key code 0 stands for an empty slot.
            std::string name = keys[s] != 0 ? key_name(keys[s]) : "-";
            if (capturing && capturing->first == rows[row].action && capturing->second == s) {
                name = "press a key...";
            }
            shown += (s == 0 ? "" : "\t") + name;
        }
        return shown;
    }
    case Kind::defaults: return "J I L K, the arrows, A D, Left Shift, E, H, `";
    }
    return {};
}

void OptionsScreen::adjust(size_t row, int direction)
{
    PlayerOptions& o = options();
    // Followed only in the option case below; the other kinds have no field of their own.
    const OptionField* field = rows[row].field;
    switch (rows[row].kind) {
    case Kind::option:
        if (field->kind == OptionField::Kind::number) {
            field->number(o) = field->rule->moved(field->number(o), direction);
        } else {
            // A toggle has two states, so either direction flips it.
            field->toggle(o) = !field->toggle(o);
        }
        if (field == option_field("effects_volume") && sounds != nullptr) {
            // Set before the sound is played, or it would be heard at the old volume.
            apply_volumes();
            sounds->play_perfect_timing(); // an effect to hear the new volume by
        }
        if (field == option_field("fullscreen")) {
            // save() takes fullscreen from this copy and not from the options, so a change made on
            // this row has to be put here too or it would not reach the file.
            context.settings.fullscreen_in_file = o.display.fullscreen;
        }
        break;
    // Left and right on a key row only pick which of its two keys Enter works on; no binding
    // changes.
    case Kind::key: slot = direction > 0 ? 1 : 0; break;
    case Kind::calibrate:
    case Kind::defaults: break;
    }
    apply_volumes();
}

void OptionsScreen::activate(size_t row)
{
    message.clear();
    switch (rows[row].kind) {
    case Kind::calibrate:
        // The calibration comes back to a fresh options screen.
        save();
        context.flow.queue(std::make_unique<CalibrationScreen>(context));
        context.flow.queue(std::make_unique<OptionsScreen>(context));
        done = 1;
        break;
    case Kind::key:
        // Keeps the action and slot until the next press, which on_key() hands to bind().
        capturing = std::make_pair(rows[row].action, slot);
        message = std::string("Press a key for ") + action_label(rows[row].action) + " (Escape: keep it)";
        break;
    case Kind::defaults:
        options().keys = KeyBindings::defaults();
        message = "The keys are as they were at first";
        break;
    // Option rows: a number goes one step up, a toggle flips.
    default: adjust(row, 1); break;
    }
}

bool OptionsScreen::bind(KeyAction action, size_t key_slot, int key)
{
    const std::string name = key_name(key);
    KeyBindings& keys = options().keys;
    // Checked before anything is written, so a refused key leaves the bindings as they were and
    // only the message changes.
    if (const auto refusal = binding_refusal(keys, action, key_slot, key)) {
        switch (refusal->why) {
        case KeyRefusal::Why::unnamed: message = "That key cannot be bound"; break;
        case KeyRefusal::Why::fixed: message = name + " has its own job in a song"; break;
        case KeyRefusal::Why::taken: message = name + " is already bound to " + action_label(refusal->holder); break;
        case KeyRefusal::Why::pause_panel: message = name + " chooses on the pause panel"; break;
        }
        return false;
    }
    keys.of(action)[key_slot] = key;
    message = name + " now does " + action_label(action);
    return true;
}

bool OptionsScreen::save()
{
    PlaySettings& settings = context.settings;
    PlayerOptions kept = options();
    // Puts back the file's own fullscreen value, so a window mode that differs from it for this
    // game is neither saved nor counted as a change.
    kept.display.fullscreen = settings.fullscreen_in_file;
    // Nothing to write counts as success, so leave() goes on without a message.
    if (settings.settings_file.empty() || kept == settings.options_in_file) {
        return true;
    }
    std::string error;
    std::filesystem::path kept_aside;
    const bool saved =
        save_changed_settings(settings.settings_file, settings.options_in_file, kept, &error, &kept_aside);
    // Looked at before the result, so the player hears of a file put aside even when the save then
    // failed.
    if (!kept_aside.empty()) {
        settings.settings_notice = kept_aside_settings_notice(settings.settings_file, kept_aside);
    }
    if (!saved) {
        // The options still hold for this game; only the file is not written.
        std::fprintf(stderr, "The options could not be saved: %s\n", error.c_str());
        save_problem = error;
        return false;
    }
    // Moved on only after a successful write. After a failure the options still differ from this
    // copy, so the next save() tries again.
    settings.options_in_file = kept;
    return true;
}

void OptionsScreen::leave()
{
    // A save that fails keeps the player here once, with the reason on the screen; leaving again goes on
    // without it (the options hold for this game all the same).
    if (!save() && !save_refused_once) {
        save_refused_once = true;
        message = "Not saved: " + save_problem + ". Leave again to go on without saving.";
        return;
    }
    done = 1;
    // A screen already queued comes next by itself. The menu is added only when nothing is, since
    // ending the last screen would end the game.
    if (context.flow.is_last()) {
        context.flow.queue(std::make_unique<MainMenu>(context));
    }
}

bool OptionsScreen::update(float)
{
    if (sounds != nullptr) {
        sounds->update();
    }
    poll_pad();
    return true;
}

void OptionsScreen::poll_pad()
{
    const uint16_t pressed = pad.read().pressed;
    if (capturing) {
        // Keys are bound from the keyboard; B gives up.
        if ((pressed & XINPUT_GAMEPAD_B) != 0) {
            capturing.reset();
            message.clear();
        }
        return;
    }
    const int count = static_cast<int>(rows.size());
    // The choice stops at the first and last row and does not go round as in the main menu. Moves
    // are handled before left and right, so down and right in one frame adjust the row just
    // reached.
    if ((pressed & XINPUT_GAMEPAD_DPAD_DOWN) != 0) {
        selected = std::min(selected + 1, count - 1);
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_UP) != 0) {
        selected = std::max(selected - 1, 0);
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_RIGHT) != 0) {
        adjust(static_cast<size_t>(selected), 1);
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_LEFT) != 0) {
        adjust(static_cast<size_t>(selected), -1);
    }
    // A goes before B, so one frame cannot both activate a row and leave.
    if ((pressed & XINPUT_GAMEPAD_A) != 0) {
        activate(static_cast<size_t>(selected));
    } else if ((pressed & XINPUT_GAMEPAD_B) != 0) {
        leave();
    }
}

void OptionsScreen::on_key(int key, int action, int mods)
{
    if (action == GLFW_RELEASE) {
        return;
    }
    // Comes before all other keys, so arrows and Enter reach bind() too and do not move or
    // activate anything.
    if (capturing) {
        // The Enter that began the capture may still be held; its repeats must not be taken as the
        // key to bind.
        if (action != GLFW_PRESS) {
            return;
        }
        const auto [bound_action, bound_slot] = *capturing;
        // Escape gives up the capture only and the screen stays; a second one leaves.
        if (key == GLFW_KEY_ESCAPE) {
            capturing.reset();
            message.clear();
            return;
        }
        // Bound or refused, the row stops waiting: a key pressed next (an Enter to try again) is not bound.
        bind(bound_action, bound_slot, key);
        capturing.reset();
        return;
    }
    const auto row = static_cast<size_t>(selected);
    // Repeats count here, so a held arrow keeps moving through the rows or stepping a value; Enter
    // and Escape below need a fresh press.
    switch (key) {
    case GLFW_KEY_DOWN: selected = std::min(selected + 1, static_cast<int>(rows.size()) - 1); return;
    case GLFW_KEY_UP: selected = std::max(selected - 1, 0); return;
    case GLFW_KEY_RIGHT: adjust(row, 1); return;
    case GLFW_KEY_LEFT: adjust(row, -1); return;
    case GLFW_KEY_DELETE:
    case GLFW_KEY_BACKSPACE:
        // A key row's second key can be left empty.
        if (rows[row].kind == Kind::key && slot == 1) {
            // 0 empties the slot. The first key is left alone, so an action cannot lose it this
            // way.
            options().keys.of(rows[row].action)[1] = 0;
        }
        return;
    default: break;
    }
    if (action != GLFW_PRESS) {
        return;
    }
    if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
        activate(row);
    } else if (key == GLFW_KEY_ESCAPE) {
        leave();
    } else if (key != GLFW_KEY_H) {
        // H leaves the menus for the next screen without a word; here it would lose the changed options.
        MenuScreen::on_key(key, action, mods);
    }
}

float OptionsScreen::row_y(size_t row) const { return first_row_y + static_cast<float>(row) * row_height; }

// Gives the row under a point, or -1 beside, above or below the rows. Each row's band starts three
// quarters of a row height, 24.75, above its y, so row 0 covers y 115.25 to 148.25. A point at y
// 200 has the offset 84.75, and 84.75 / 33 = 2.57 gives row 2.
int OptionsScreen::row_at(vec2 point) const
{
    if (point.x < label_x - 20.f || point.x > right_edge) {
        return -1;
    }
    const float offset = point.y - (first_row_y - row_height * 0.75f);
    // Tested before the cast, which cuts towards zero: a point just above the list would otherwise
    // count as row 0.
    if (offset < 0.f) {
        return -1;
    }
    const auto row = static_cast<size_t>(offset / row_height);
    return row < rows.size() ? static_cast<int>(row) : -1;
}

void OptionsScreen::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    hovered = row_at(cursor);
    // During a capture the selection stays on the waiting row, though `hovered` still follows the
    // cursor.
    if (hovered >= 0 && !capturing) {
        selected = hovered;
    }
    back_button.set_label_color(back_button.contains(cursor) ? green : white);
}

void OptionsScreen::on_mouse_click(vec2 cursor)
{
    // Back works during a capture too, which is dropped first; clicks on the rows are ignored
    // until it ends.
    if (back_button.contains(cursor)) {
        capturing.reset();
        leave();
        return;
    }
    const int row = row_at(cursor);
    if (row < 0 || capturing) {
        return;
    }
    selected = row;
    const auto r = static_cast<size_t>(row);
    const OptionField* field = rows[r].field;
    switch (rows[r].kind) {
    case Kind::option:
        // Such an option acts on a click anywhere along its row, its label included; one between
        // arrows needs a click at its value.
        if (!field->between_arrows()) {
            activate(r);
            break;
        }
        // Either side of the value: down on its left, up on its right.
        if (cursor.x >= value_x - 20.f) {
            // Measured from the text as shown now, so the dividing point moves with the value's
            // width: 80 wide gives 1040, where a click at 1030 lowers and one at 1040 raises.
            const float middle = value_x + row_text->get_text_width(value_text(r)) / 2.f;
            adjust(r, cursor.x < middle ? -1 : 1);
        }
        break;
    case Kind::key:
        if (cursor.x >= value_x - 20.f) {
            // From x 980 the click means the first key, from 1230 the second. The slot is set
            // before activate(), which copies it into the capture.
            slot = cursor.x >= second_key_x - 20.f ? 1 : 0;
            activate(r);
        }
        break;
    default: activate(r); break;
    }
}

void OptionsScreen::on_scroll(GLFWwindow*, vec2 offset)
{
    // The wheel works on the row under the cursor, even when the keys have moved the selection
    // elsewhere. Toggles are left out, since each notch would flip them whichever way it turned.
    if (hovered >= 0 && offset.y != 0.f) {
        const Row& row = rows[static_cast<size_t>(hovered)];
        if (row.kind == Kind::option && row.field->kind == OptionField::Kind::number) {
            adjust(static_cast<size_t>(hovered), offset.y > 0.f ? 1 : -1);
        }
    }
}

void OptionsScreen::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    title_text->set_color(white);
    title_text->set_position({label_x, 80.f});
    title_text->draw_text_with_shadow(projection, "Options");
    // What there is to say about the settings file, right of the title.
    if (!context.settings.settings_notice.empty()) {
        constexpr float notice_x = 760.f;
        float y = 45.f;
        notice_text->set_color(yellow);
        // Three lines at most: the rows start under them.
        for (const std::string& line :
             wrap_text(*notice_text, context.settings.settings_notice, right_edge - notice_x, 3)) {
            notice_text->set_position({notice_x, y});
            notice_text->draw_text_with_shadow(projection, line);
            y += 25.f;
        }
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        const float y = row_y(row);
        const bool is_selected = static_cast<int>(row) == selected;
        // Hover wins over selection for the label; the value beside it is only ever yellow or
        // white.
        row_text->set_color(static_cast<int>(row) == hovered ? green : is_selected ? yellow : white);
        row_text->set_position({label_x, y});
        const Row& r = rows[row];
        const char* label = "";
        switch (r.kind) {
        case Kind::option: label = r.field->label; break;
        case Kind::calibrate: label = "Calibrate the offset"; break;
        case Kind::key: label = action_label(r.action); break;
        case Kind::defaults: label = "Default keys"; break;
        }
        row_text->draw_text_with_shadow(projection, label);
        const std::string value = value_text(row);
        if (r.kind == Kind::key) {
            // The two keys in their columns, the one Enter works on marked when the row is selected.
            const size_t tab = value.find('\t');
            // Relies on value_text() having put a tab between the two names.
            const std::string keys[2] = {value.substr(0, tab), value.substr(tab + 1)};
            for (size_t s = 0; s < 2; ++s) {
                row_text->set_position({s == 0 ? value_x : second_key_x, y});
                row_text->set_color(is_selected && s == slot ? yellow : white);
                row_text->draw_text_with_shadow(projection, is_selected && s == slot ? "> " + keys[s] : keys[s]);
            }
            continue;
        }
        row_text->set_color(is_selected ? yellow : white);
        row_text->set_position({value_x, y});
        row_text->draw_text_with_shadow(projection, value);
    }
    if (!message.empty()) {
        message_text->set_color(yellow);
        // Placed from the number of rows, so it stays below the last one when rows are added.
        message_text->set_position({label_x, row_y(rows.size()) + 20.f});
        message_text->draw_text_with_shadow(projection, message);
    }
    back_button.draw(projection);
}
