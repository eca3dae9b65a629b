/*
 * Turns the lines of the leaderboard file into rows, sorts them once by score and stacks them at
 * the right edge. After init the rows change only by scrolling, which shifts each of them, while
 * the title and the button stay in place. A save problem left in the run by the name screen is
 * drawn under the title and cleared as this screen is destroyed.
 */
#include "screens/leaderboard.h"

#include <algorithm>

#include "app/screen_flow.h"
#include "player_files/leaderboard_file.h"
#include "render/texture_catalogue.h"
#include "screens/main_menu.h"
#include "screens/song_select.h"

bool Leaderboard::init()
{
    const float w = screen_width;
    const float h = screen_height;
    TextureCatalogue* catalogue = &context.catalogue;

    // Read once: later changes to the file are not seen by this screen.
    const std::vector<std::string> names = read_leaderboard_lines(context.settings.leaderboard_file.string());

    title_renderer = std::make_unique<TextRenderer>("Exo2-Light.ttf", 48);
    problem_text = std::make_unique<TextRenderer>("Exo2-Light.ttf", 26);
    problem_text->set_color({1.f, 0.85f, 0.25f});
    title_renderer->set_position({w / 33.f, 50.f});

    menu_background.set_texture(catalogue->get("mainmenu"));
    back_button.set_texture(catalogue->get("button"));
    menu_background.init();
    back_button.init("Exo2-Light.ttf", "Back");
    back_button.set_scale({1.f, 1.f});
    back_button.set_rotation(0.f);
    back_button.set_position({200.f, 850.f});

    menu_background.cover_screen(w, h);

    // Each line is shown whole, separator and score included.
    entries.reserve(names.size());
    for (const std::string& line : names) {
        auto entry = std::make_unique<LeaderboardEntry>();
        entry->set_texture(catalogue->get("button"));
        // Read once here, so that sorting compares numbers and need not parse the line again.
        entry->score = parse_score(line);
        entry->init("Exo2-Light.ttf", line);
        entry->set_scale({1.f, 1.f});
        entry->set_rotation(0.f);
        entries.push_back(std::move(entry));
    }
    // Equal scores may come out in either order, as std::sort is not stable. The comparison must
    // stay strict: with >= equal entries would break what std::sort requires.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->score > b->score; });
    // Positions follow list order, so the sort has to come first.
    stack_entries();
    return true;
}

void Leaderboard::stack_entries()
{
    // The best score at the top, each next entry directly below, right edges 16 units in.
    float i = 0.f;
    for (auto& entry : entries) {
        entry->set_position({0.f, 0.f});
        const BoundingBox bb = entry->get_bounding_box();
        const float bw = bb.max_x - bb.min_x;
        const float bh = bb.max_y - bb.min_y;
        // The position is the row's centre. On a screen 1600 wide, rows of 300 by 100 get x = 1600
        // - 16 - 150 = 1434, with y = 50 for the first and 150 for the second. The rows touch
        // without overlapping because they share one picture and scale.
        entry->set_position({screen_width - 16.f - bw / 2.f, i * bh + bh / 2.f});
        i += 1.f;
    }
}

void Leaderboard::destroy()
{
    back_button.destroy();
    for (auto& entry : entries) {
        entry->destroy();
    }
    entries.clear();
    title_renderer.reset();
    problem_text.reset();
    // Said once, for the run it was about.
    context.run.save_problem.clear();
    menu_background.destroy();
}

bool Leaderboard::update(float) { return true; }

void Leaderboard::draw()
{
    const mat3 projection = projection_2D(screen_width, screen_height);
    menu_background.draw(projection);
    back_button.draw(projection);
    for (auto& entry : entries) {
        // Rows scrolled out of view are skipped; they keep their positions and are drawn again
        // when scrolled back.
        if (is_on_screen(entry->get_bounding_box(), screen_height)) {
            entry->draw(projection);
        }
    }
    title_renderer->draw_text(projection, "Leaderboard");
    if (!context.run.save_problem.empty()) {
        problem_text->set_position({screen_width / 33.f, 100.f});
        problem_text->draw_text(projection, context.run.save_problem);
    }
}

void Leaderboard::on_scroll(GLFWwindow*, vec2 offset)
{
    for (auto& entry : entries) {
        // Going through set_position carries the label along with the box.
        entry->set_position({entry->position.x, entry->position.y + offset.y});
    }
}

void Leaderboard::on_mouse_move(double x, double y)
{
    const vec2 cursor{static_cast<float>(x), static_cast<float>(y)};
    back_button.set_label_color(back_button.contains(cursor) ? vec3{0.f, 1.f, 0.f} : vec3{1.f, 1.f, 1.f});
}

void Leaderboard::on_mouse_click(vec2 cursor)
{
    if (back_button.contains(cursor)) {
        // At the end of a run the run's own main menu is already queued next: that is where "Back" goes.
        if (context.flow.is_last()) {
            // Opened on its own, the board has no screen waiting after it, so a main menu is
            // queued before this one ends.
            context.flow.queue(std::make_unique<MainMenu>(context));
        }
        done = 1;
    }
}
