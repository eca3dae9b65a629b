/*
 * Collects a name from key presses and stores it with the run's score. The name has no variable of
 * its own: the label of the name field is the text being edited, and submitting reads it from
 * there. Enter and the button both end in submit, which also leaves any save problem in the run
 * for the leaderboard to show.
 */
#include "screens/end_screen.h"

#include <GLFW/glfw3.h>

#include "player_files/leaderboard_file.h"
#include "render/texture_catalogue.h"

bool EndScreen::init()
{
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    menu_background.set_texture(catalogue->get("mainmenu"));
    continue_button.set_texture(catalogue->get("button"));
    name_field.set_texture(catalogue->get("button"));
    name_prompt.set_texture(catalogue->get("button"));
    menu_background.init();

    // The init calls build the label renderers that scaling and positioning use, so they come
    // before both.
    continue_button.init("Exo2-Light.ttf", "Continue");
    name_field.init("Exo2-Light.ttf", " ");
    name_prompt.init("Exo2-Light.ttf", "Enter Name:");

    continue_button.set_scale({1.f, 1.f});
    continue_button.set_rotation(0.f);
    continue_button.set_position({200.f, 850.f});

    name_field.set_scale({1.f, 1.f});
    name_field.set_rotation(0.f);
    name_field.set_position({w / 2.f, h / 2.f});

    // The prompt is squashed to 70 % height, label included.
    name_prompt.set_scale({1.f, 0.7f});
    name_prompt.set_rotation(0.f);
    name_prompt.set_position({w / 2.f, h / 2.f - 150.f});

    menu_background.cover_screen(w, h);
    return true;
}

void EndScreen::destroy()
{
    menu_background.destroy();
    continue_button.destroy();
    name_field.destroy();
    name_prompt.destroy();
}

// Nothing moves by itself; every change comes from a key or the mouse.
bool EndScreen::update(float) { return true; }

void EndScreen::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    continue_button.draw(projection);
    name_field.draw(projection);
    name_prompt.draw(projection);
}

void EndScreen::show_name(std::string text)
{
    name_field.set_label(std::move(text));
    // Centres the new text on the box.
    name_field.set_position({screen_width / 2.f, screen_height / 2.f});
}

void EndScreen::on_key(int key, int action, int)
{
    // Only presses: a held key types one character.
    if (action != GLFW_PRESS) {
        return;
    }
    std::string name = name_field.get_label();
    if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)) {
        // The space the field starts with counts too: with it in place, fifteen typed characters
        // reach the limit of 16.
        if (name.size() >= max_name_length) {
            return;
        }
        // GLFW numbers these keys as their ASCII characters, so the code is the character itself:
        // key 65 gives 'A'. Letters are therefore upper case with or without Shift.
        name += static_cast<char>(key);
        show_name(std::move(name));
    } else if (key == GLFW_KEY_BACKSPACE) {
        // Taking a character off an empty string is undefined, so an empty name is left alone.
        if (!name.empty()) {
            name.pop_back();
        }
        show_name(std::move(name));
    } else if (key == GLFW_KEY_ENTER) {
        submit();
    }
}

void EndScreen::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    continue_button.set_label_color(continue_button.contains(cursor) ? vec3{0.f, 1.f, 0.f} : vec3{1.f, 1.f, 1.f});
}

void EndScreen::on_mouse_click(vec2 cursor)
{
    if (continue_button.contains(cursor)) {
        submit();
    }
}

void EndScreen::submit()
{
    // A failed save is reported inside; the run goes on to the leaderboard all the same.
    context.run.name = name_field.get_label();
    std::string error;
    // Cleared before the attempt, so a message from an earlier save cannot pass for this one's.
    context.run.save_problem.clear();
    if (!append_leaderboard_entry(context.run.name, static_cast<uint32_t>(context.run.score),
                                  context.settings.leaderboard_file.string(), &error)) {
        context.run.save_problem = "Your score could not be saved: " + error;
    }
    // Must follow the append, which reads the score.
    context.run.score = 0;
    done = 1;
}
