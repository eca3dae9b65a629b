#pragma once
#include <array>

#include "render/background.h"
#include "screens/button.h"
#include "screens/menu_screen.h"
#include "screens/pad_buttons.h"

// The first screen, and the one every path returns to: a background and a column of four buttons, and
// "Options" at the top right (also opened with the pad's Back button).
class MainMenu : public MenuScreen {
public:
    using MenuScreen::MenuScreen;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void open_options();
    void draw() override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;
    std::string get_title() override;

    // The buttons in the order hover and clicks test them.
    std::array<Button*, 4> buttons() { return {&play_button, &exit_button, &song_select_button, &leaderboard_button}; }

    Background menu_background;
    Button play_button;
    Button exit_button;
    Button leaderboard_button;
    Button song_select_button;
    Button options_button;

private:
    PadButtons pad;
};
