#include "app/level.h"

// The song levels give these defaults their gameplay; the menus override what they need.
Level::Level(float screen_width, float screen_height) : screen_width(screen_width), screen_height(screen_height) {}

void Level::destroy() {}
bool Level::update(float) { return true; }
void Level::draw() {}
void Level::on_scroll(GLFWwindow*, vec2) {}
void Level::on_key(int, int, int) {}
void Level::on_mouse_move(double, double) {}
void Level::on_mouse_click(vec2) {}
std::string Level::get_title() { return title; }
