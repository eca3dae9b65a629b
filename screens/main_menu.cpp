/*
 * Builds the menu's pictures, buttons and text, and turns cursor, keyboard and pad input into
 * screens queued on context.flow. `chosen`, an index into key_order(), is the state the inputs
 * share: choose_next() and on_mouse_move() set it and recolour the labels after it. Clicks, Enter
 * and the pad's A end in use(), which queues what comes next and sets done, or ends the program.
 * The texts are wrapped again in each draw, so a changed message or notice needs no further call.
 */
#include "screens/main_menu.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

#include "app/screen_flow.h"
#include "game/song_level.h"
#include "platform/pad/gamepad.h"
#include "render/texture_catalogue.h"
#include "screens/end_screen.h"
#include "screens/leaderboard.h"
#include "screens/options_screen.h"
#include "screens/song_select.h"
#include "screens/wrapped_text.h"

namespace {
// What a dropped file did, right of the Exit button, in up to three lines.
constexpr vec2 message_at{420.f, 800.f};
// The lines run from x 420 to 1560.
constexpr float message_width = 1140.f;
constexpr size_t message_most_lines = 3;
// With three lines the message stands at y 800, 830 and 860; the settings notice uses the same
// step.
constexpr float message_spacing = 30.f;
} // namespace

bool MainMenu::init()
{
    // A pad button held as this screen comes (from the one before) is no press on it.
    pad.start();
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    menu_background.set_texture(catalogue->get("mainmenu"));
    // buttons() leaves out Options, so that one gets its texture, scale and rotation separately
    // below.
    for (Button* button : buttons()) {
        button->set_texture(catalogue->get("button"));
    }
    menu_background.init();

    play_button.init("Exo2-Light.ttf", "Play");
    exit_button.init("Exo2-Light.ttf", "Exit");
    song_select_button.init("Exo2-Light.ttf", "Song Select");
    leaderboard_button.init("Exo2-Light.ttf", "Leaderboard");
    for (Button* button : buttons()) {
        button->set_scale({1.f, 1.f});
        button->set_rotation(0.f);
    }

    play_button.set_position({200.f, 200.f});
    song_select_button.set_position({200.f, h / 2.f - 50.f});
    exit_button.set_position({200.f, 850.f});
    leaderboard_button.set_position({200.f, 600.f});
    options_button.set_texture(catalogue->get("button"));
    options_button.init("Exo2-Light.ttf", "Options");
    options_button.set_scale({1.f, 1.f});
    options_button.set_rotation(0.f);
    // Top right, away from the column of the run's buttons.
    options_button.set_position({w - 200.f, 70.f});

    menu_background.cover_screen(w, h);
    notice_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    message_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 24);
    return true;
}

void MainMenu::destroy()
{
    menu_background.destroy();
    play_button.destroy();
    exit_button.destroy();
    song_select_button.destroy();
    leaderboard_button.destroy();
    options_button.destroy();
    // Null again, as before init(): draw() and message_lines() test for that before they measure
    // or draw text.
    notice_text.reset();
    message_text.reset();
}

bool MainMenu::update(float)
{
    const uint16_t pressed = pad.read().pressed;
    // Back returns at once, so an A pressed in the same frame cannot queue a second choice behind
    // the options.
    if ((pressed & XINPUT_GAMEPAD_BACK) != 0) {
        open_options();
        return true;
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_DOWN) != 0) {
        choose_next(1);
    }
    if ((pressed & XINPUT_GAMEPAD_DPAD_UP) != 0) {
        choose_next(-1);
    }
    // -1 means nothing is chosen; cast to size_t it would index far outside the array.
    if ((pressed & XINPUT_GAMEPAD_A) != 0 && chosen >= 0) {
        use(*key_order()[static_cast<size_t>(chosen)]);
    }
    return true;
}

void MainMenu::open_options()
{
    context.flow.queue(std::make_unique<OptionsScreen>(context));
    done = 1;
}

void MainMenu::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    exit_button.draw(projection);
    play_button.draw(projection);
    song_select_button.draw(projection);
    leaderboard_button.draw(projection);
    options_button.draw(projection);
    const std::string& notice = context.settings.settings_notice;
    if (!notice.empty() && notice_text != nullptr) {
        // Right of the column of buttons, its last line above the dropped file's message.
        constexpr float left = message_at.x;
        constexpr float line_height = message_spacing;
        const std::vector<std::string> lines = wrap_text(*notice_text, notice, screen_width - 50.f - left, 4);
        // The last line is held at y 760 and the others stack upwards: three lines start at 760 -
        // 2 * 30 = 700 and are drawn at 700, 730 and 760.
        float y = message_at.y - 40.f - line_height * static_cast<float>(lines.size() - 1);
        notice_text->set_color({1.f, 0.85f, 0.25f});
        for (const std::string& line : lines) {
            notice_text->set_position({left, y});
            notice_text->draw_text_with_shadow(projection, line);
            y += line_height;
        }
    }
    // Empty when message_text is null, so the loop below needs no check of its own.
    const std::vector<std::string> lines = message_lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        message_text->set_position({message_at.x, message_at.y + static_cast<float>(i) * message_spacing});
        message_text->draw_text(projection, lines[i]);
    }
}

std::vector<std::string> MainMenu::message_lines() const
{
    if (last_import_message.empty() || message_text == nullptr) {
        return {};
    }
    return wrap_text(*message_text, last_import_message, message_width, message_most_lines);
}

void MainMenu::colour_labels()
{
    // The same order that `chosen` indexes. With -1 no index matches and every label turns white.
    const auto order = key_order();
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->set_label_color(static_cast<int>(i) == chosen ? vec3{0.f, 1.f, 0.f} : vec3{1.f, 1.f, 1.f});
    }
}

void MainMenu::choose_next(int by)
{
    // Adding count keeps the sum from going negative, since % keeps the sign in C++: up from
    // button 0 of 5 gives (0 - 1 + 5) % 5 = 4, the last one.
    const int count = static_cast<int>(key_order().size());
    // The first key chooses the first button, whichever way it goes.
    chosen = chosen < 0 ? 0 : (chosen + by + count) % count;
    colour_labels();
}

void MainMenu::on_key(int key, int action, int mods)
{
    if (action == GLFW_RELEASE) {
        return;
    }
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    switch (key) {
    case GLFW_KEY_DOWN: choose_next(1); return;
    case GLFW_KEY_UP: choose_next(-1); return;
    case GLFW_KEY_TAB: choose_next(shift ? -1 : 1); return;
    default: break;
    }
    // Key repeats got as far as the arrows and Tab above, so holding one keeps moving the choice;
    // a held Enter must not use a button again and again.
    if (action != GLFW_PRESS) {
        return;
    }
    if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
        if (chosen >= 0) {
            use(*key_order()[static_cast<size_t>(chosen)]);
        }
        return;
    }
    MenuScreen::on_key(key, action, mods);
}

void MainMenu::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    const auto order = key_order();
    const auto under = std::find_if(order.begin(), order.end(), [&](Button* b) { return b->contains(cursor); });
    // Off every button the choice is dropped, one made with the keys too, and the next arrow
    // starts again from the first button.
    chosen = under != order.end() ? static_cast<int>(under - order.begin()) : -1;
    colour_labels();
}

void MainMenu::on_mouse_click(vec2 cursor)
{
    // Tests the click's own position and not `chosen`, so it does not depend on a mouse move
    // having come first.
    for (Button* button : key_order()) {
        if (button->contains(cursor)) {
            use(*button);
            return;
        }
    }
}

// Tells the buttons apart by address, so it must be given one of this menu's own members; a copy
// would match no branch.
void MainMenu::use(const Button& button)
{
    if (&button == &play_button) {
        // The whole run: the songs in a row, the name entry, the leaderboard, a new menu. It counts only
        // what its own songs earn.
        done = 1;
        // With three songs six screens are queued: three levels, the name entry, the leaderboard
        // and the menu. With no songs the run goes straight to the name entry.
        context.run.score = 0;
        for (const Song& song : context.songs) {
            context.flow.queue(std::make_unique<SongLevel>(context, song));
        }
        context.flow.queue(std::make_unique<EndScreen>(context));
        context.flow.queue(std::make_unique<Leaderboard>(context));
        context.flow.queue(std::make_unique<MainMenu>(context));
    } else if (&button == &exit_button) {
        std::exit(0);
    } else if (&button == &song_select_button) {
        context.flow.queue(std::make_unique<SongSelect>(context));
        done = 1;
    } else if (&button == &leaderboard_button) {
        context.flow.queue(std::make_unique<Leaderboard>(context));
        done = 1;
    } else if (&button == &options_button) {
        open_options();
    }
}

std::string MainMenu::get_title() { return "Main Menu"; }
