#include "screens/song_select.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>

#include "app/screen_flow.h"
#include "game/library_song.h"
#include "game/song_level.h"
#include "game/song_library.h"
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

    // The library's rows follow the built-in ones in the same column; boxes for as many as fit on the
    // screen at once, reused as it scrolls.
    if (context.library != nullptr && !context.library->entries.empty()) {
        // At scale 1 a box is its picture's size.
        const Texture* box_picture = catalogue->get("song_box");
        box_width = box_picture != nullptr ? static_cast<float>(box_picture->width) : 0.f;
        box_height = box_picture != nullptr ? static_cast<float>(box_picture->height) : 0.f;
        const size_t fitting = box_height > 0.f ? static_cast<size_t>(h / box_height) + 2 : 0;
        for (size_t k = 0; k < std::min(fitting, context.library->entries.size()); ++k) {
            auto box = std::make_unique<Button>();
            box->set_texture(catalogue->get("song_box"));
            box->init("Exo2-Light.ttf", "");
            box->set_scale({1.f, 1.f});
            box->set_rotation(0.f);
            library_boxes.push_back(std::move(box));
        }
        lay_out_library_rows();
    }

    menu_background.cover_screen(w, h);

    back_button.set_scale({1.f, 1.f});
    back_button.set_rotation(0.f);
    return true;
}

std::string SongSelect::library_label(size_t row, const SongLibrary& library)
{
    const LibraryEntry& entry = library.entries[row];
    const BeatmapSummary& s = entry.summary;
    std::string title = s.title.empty() ? entry.beatmap_path.stem().string() : s.title;
    if (!s.difficulty_name.empty()) {
        title += " [" + s.difficulty_name + "]";
    }
    if (!entry.playable()) {
        return title + ": " + entry.problem;
    }
    const int seconds = s.length_ms / 1000;
    char details[64];
    std::snprintf(details, sizeof details, "  %d:%02d  %d objects", seconds / 60, seconds % 60, s.object_count);
    return title + details;
}

void SongSelect::lay_out_library_rows()
{
    if (context.library == nullptr || library_boxes.empty() || box_height <= 0.f) {
        return;
    }
    const size_t rows = context.library->entries.size();
    const float first_top = static_cast<float>(song_buttons.size()) * box_height + scroll;
    // The first library row whose box reaches below the top of the screen.
    const float above = std::floor(-first_top / box_height);
    const size_t first = above > 0.f ? static_cast<size_t>(above) : 0;
    for (size_t k = 0; k < library_boxes.size(); ++k) {
        Button& box = *library_boxes[k];
        const size_t row = first + k;
        if (row >= rows) {
            box.set_label("");
            box.set_position({-10000.f, -10000.f});
            continue;
        }
        box.set_label(library_label(row, *context.library));
        box.set_position({screen_width - 16.f - box_width / 2.f,
                          first_top + static_cast<float>(row) * box_height + box_height / 2.f});
        const bool playable = context.library->entries[row].playable();
        box.set_label_color(playable ? vec3{1.f, 1.f, 1.f} : vec3{0.5f, 0.5f, 0.5f});
    }
}

int SongSelect::library_row_at(vec2 point) const
{
    if (context.library == nullptr || box_height <= 0.f || point.x < screen_width - 16.f - box_width ||
        point.x > screen_width - 16.f) {
        return -1;
    }
    const float first_top = static_cast<float>(song_buttons.size()) * box_height + scroll;
    const float offset = point.y - first_top;
    if (offset < 0.f) {
        return -1;
    }
    const auto row = static_cast<size_t>(offset / box_height);
    return row < context.library->entries.size() ? static_cast<int>(row) : -1;
}

void SongSelect::destroy()
{
    menu_background.destroy();
    for (auto& box : library_boxes) {
        box->destroy();
    }
    library_boxes.clear();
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
    for (auto& box : library_boxes) {
        if (!box->get_label().empty() && is_on_screen(box->get_bounding_box(), screen_height)) {
            box->draw(projection);
        }
    }
    back_button.draw(projection);
}

void SongSelect::on_scroll(GLFWwindow* window, vec2 offset)
{
    for (auto& b : song_buttons) {
        b->set_position({b->position.x, b->position.y + offset.y});
    }
    scroll += offset.y;
    lay_out_library_rows();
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
    const int row = library_row_at(cursor);
    if (row >= 0 && context.library->entries[static_cast<size_t>(row)].playable()) {
        done = 1;
        context.flow.queue(std::make_unique<SongLevel>(context, song_for(context.library->entries[static_cast<size_t>(row)])));
        context.flow.queue(std::make_unique<SongSelect>(context));
        return;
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
