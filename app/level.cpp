/*
 * Puts catalogue pictures on the shared game objects as a screen is built, and passes cursor moves
 * on to the player; scrolls and clicks do nothing unless a screen overrides them. The application
 * makes the catalogue before its first screen.
 */
#include "app/level.h"

#include "game/gameplay_globals.h"

Level::Level(float screen_width, float screen_height)
    : texture_catalogue(TextureCatalogue::instance()), screen_width(screen_width), screen_height(screen_height)
{
    // Every screen does this; each song level's setup then builds these objects afresh.
    player.set_texture(texture_catalogue->get("character"));
    boss.set_texture(texture_catalogue->get("boss0"));
    boss_health_bar.set_texture(texture_catalogue->get("boss_health_bar"));
}

Level::~Level() = default;

void Level::on_scroll(GLFWwindow*, vec2) {}
void Level::on_mouse_click(vec2) {}
void Level::on_mouse_move(double x, double y)
{
    player.set_cursor_position({static_cast<float>(x), static_cast<float>(y)});
}
std::string Level::get_title() { return title; }
