#include "screens/song_select.h"

#include <GLFW/glfw3.h>

#include "app/screen_flow.h"
#include "game/song_level.h"
#include "screens/main_menu.h"

bool is_on_screen(const BoundingBox& box, float screen_height)
{
    return box.max_y > 0.f && screen_height > box.min_y;
}

bool SongSelect::init()
{
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    menu_background.set_texture(catalogue->get("mainmenu"));
    back_button.set_texture(catalogue->get("button"));
    menu_background.init();
    back_button.init("Exo2-Light.ttf", "Back");

    // The boxes stack from the top of the screen, right edges 16 units in from the screen's.
    float i = 0.f;
    for (const Song& song : context.songs) {
        auto b = std::make_unique<SongButton>();
        b->set_texture(catalogue->get("song_box"));
        b->set_art_texture(catalogue->get(song.cover_art));
        b->init("Exo2-Light.ttf", song.title);
        b->set_scale({1.f, 1.f});
        b->set_rotation(0.f);
        b->set_position({0.f, 0.f});
        const BoundingBox bb = b->get_bounding_box();
        const float bw = bb.max_x - bb.min_x;
        const float bh = bb.max_y - bb.min_y;
        b->set_position({w - 16.f - bw / 2.f, i * bh + bh / 2.f});
        song_buttons.push_back(std::move(b));
        i += 1.f;
    }

    back_button.set_position({200.f, 850.f});

    menu_background.cover_screen(w, h);

    back_button.set_scale({1.f, 1.f});
    back_button.set_rotation(0.f);
    return true;
}

void SongSelect::destroy()
{
    menu_background.destroy();
    for (auto& b : song_buttons) {
        b->destroy();
    }
    song_buttons.clear();
    back_button.destroy();
}

bool SongSelect::update(float) { return true; }

void SongSelect::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    for (auto& b : song_buttons) {
        // Boxes scrolled off the screen are skipped.
        if (is_on_screen(b->get_bounding_box(), screen_height)) {
            b->draw(projection);
        }
    }
    back_button.draw(projection);
}

void SongSelect::on_scroll(GLFWwindow* window, vec2 offset)
{
    for (auto& b : song_buttons) {
        b->set_position({b->position.x, b->position.y + offset.y});
    }
    // The boxes moved under a still cursor: colour the one now beneath it.
    double x = 0.0, y = 0.0;
    glfwGetCursorPos(window, &x, &y);
    on_mouse_move(x, y);
}

void SongSelect::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    for (auto& b : song_buttons) {
        b->set_label_color({1.f, 1.f, 1.f});
    }
    back_button.set_label_color({1.f, 1.f, 1.f});
    for (auto& b : song_buttons) {
        if (b->contains(cursor)) {
            b->set_label_color({0.f, 1.f, 0.f});
        }
    }
    if (back_button.contains(cursor)) {
        back_button.set_label_color({0.f, 1.f, 0.f});
    }
}

void SongSelect::on_mouse_click(vec2 cursor)
{
    for (size_t row = 0; row < song_buttons.size(); ++row) {
        if (!song_buttons[row]->contains(cursor)) {
            continue;
        }
        done = 1;
        context.flow.queue(std::make_unique<SongLevel>(context, context.songs[row]));
        // After the song the player comes back to a new song select.
        context.flow.queue(std::make_unique<SongSelect>(context));
    }
    if (back_button.contains(cursor)) {
        done = 1;
        // What is already queued after this screen comes next; a main menu is queued only when nothing is.
        if (context.flow.is_last()) {
            context.flow.queue(std::make_unique<MainMenu>(context));
        }
    }
}

std::string SongSelect::get_title() { return "Song Select"; }
