#include "screens/main_menu.h"

#include <cstdlib>

#include "app/screen_flow.h"
#include "game/song_level.h"
#include "platform/pad/gamepad.h"
#include "render/texture_catalogue.h"
#include "screens/end_screen.h"
#include "screens/leaderboard.h"
#include "screens/options_screen.h"
#include "screens/song_select.h"

bool MainMenu::init()
{
    // A pad button held as this screen comes (from the one before) is no press on it.
    pad.start();
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    menu_background.set_texture(catalogue->get("mainmenu"));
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
}

bool MainMenu::update(float)
{
    if ((pad.read().pressed & XINPUT_GAMEPAD_BACK) != 0) {
        open_options();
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
}

void MainMenu::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    for (Button* button : buttons()) {
        button->set_label_color({1.f, 1.f, 1.f});
    }
    options_button.set_label_color(options_button.contains(cursor) ? vec3{0.f, 1.f, 0.f} : vec3{1.f, 1.f, 1.f});
    for (Button* button : buttons()) {
        if (button->contains(cursor)) {
            button->set_label_color({0.f, 1.f, 0.f});
            return;
        }
    }
}

void MainMenu::on_mouse_click(vec2 cursor)
{
    if (play_button.contains(cursor)) {
        // The whole run: the songs in a row, the name entry, the leaderboard, a new menu. It counts only
        // what its own songs earn.
        done = 1;
        context.run.score = 0;
        for (const Song& song : context.songs) {
            context.flow.queue(std::make_unique<SongLevel>(context, song));
        }
        context.flow.queue(std::make_unique<EndScreen>(context));
        context.flow.queue(std::make_unique<Leaderboard>(context));
        context.flow.queue(std::make_unique<MainMenu>(context));
        return;
    }
    if (exit_button.contains(cursor)) {
        std::exit(0);
    }
    if (song_select_button.contains(cursor)) {
        context.flow.queue(std::make_unique<SongSelect>(context));
        done = 1;
        return;
    }
    if (leaderboard_button.contains(cursor)) {
        context.flow.queue(std::make_unique<Leaderboard>(context));
        done = 1;
        return;
    }
    if (options_button.contains(cursor)) {
        open_options();
    }
}

std::string MainMenu::get_title() { return "Main Menu"; }
