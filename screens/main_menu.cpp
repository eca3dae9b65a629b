#include "screens/main_menu.h"

#include <cstdlib>

#include "app/application.h"
#include "game/song_levels.h"
#include "render/texture_catalogue.h"
#include "screens/end_screen.h"
#include "screens/leaderboard.h"
#include "screens/song_select.h"

MainMenu::MainMenu(float screen_width, float screen_height) : Level(screen_width, screen_height) {}

bool MainMenu::init()
{
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = TextureCatalogue::instance();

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
}

bool MainMenu::update(float) { return true; }

void MainMenu::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    exit_button.draw(projection);
    play_button.draw(projection);
    song_select_button.draw(projection);
    leaderboard_button.draw(projection);
}

void MainMenu::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    for (Button* button : buttons()) {
        button->set_label_color({1.f, 1.f, 1.f});
    }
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
        // The whole run: three songs in a row, the name entry, the leaderboard, a new menu.
        done = 1;
        screen_list->push_back(std::make_unique<Level1>(screen_width, screen_height));
        screen_list->push_back(std::make_unique<Level2>(screen_width, screen_height));
        screen_list->push_back(std::make_unique<Level3>(screen_width, screen_height));
        screen_list->push_back(std::make_unique<EndScreen>(screen_width, screen_height));
        screen_list->push_back(std::make_unique<Leaderboard>(screen_width, screen_height));
        screen_list->push_back(std::make_unique<MainMenu>(screen_width, screen_height));
        return;
    }
    if (exit_button.contains(cursor)) {
        std::exit(0);
    }
    if (song_select_button.contains(cursor)) {
        screen_list->push_back(std::make_unique<SongSelect>(screen_width, screen_height));
        done = 1;
        return;
    }
    if (leaderboard_button.contains(cursor)) {
        screen_list->push_back(std::make_unique<Leaderboard>(screen_width, screen_height));
        done = 1;
        return;
    }
}

std::string MainMenu::get_title() { return "Main Menu"; }
