#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "render/background.h"
#include "render/text_renderer.h"
#include "screens/button.h"
#include "screens/menu_screen.h"
#include "screens/pad_buttons.h"

// The first screen, and the one every path returns to: a background and a column of four buttons, and
// "Options" at the top right (also opened with the pad's Back button). A button is used with a click, or
// chosen with the arrows, Tab or the pad and used with Enter or the pad's A; the chosen one is green, as
// the one under the cursor is (the cursor chooses too). What a file dropped on it did (a replay refused,
// an archive imported) is said beside the Exit button; what the game has to tell the player about their
// settings file stands above that.
class MainMenu : public MenuScreen {
public:
    using MenuScreen::MenuScreen;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void open_options();
    void draw() override;
    void on_key(int key, int action, int mods) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;
    std::string get_title() override;

    // The buttons in the order hover and clicks test them.
    std::array<Button*, 4> buttons() { return {&play_button, &exit_button, &song_select_button, &leaderboard_button}; }
    // Every button in the order the keys go through them: the column from the top, then Options.
    std::array<Button*, 5> key_order()
    {
        return {&play_button, &song_select_button, &leaderboard_button, &exit_button, &options_button};
    }
    // What the last dropped file did, as the lines drawn beside the Exit button.
    std::vector<std::string> message_lines() const;

    // The button the keys work on (an index into key_order), or -1 before one is chosen.
    int chosen = -1;

    Background menu_background;
    Button play_button;
    Button exit_button;
    Button leaderboard_button;
    Button song_select_button;
    Button options_button;

private:
    // What a click or Enter on a button does.
    void use(const Button& button);
    // Moves the choice `by` buttons along the key order, round from the last to the first.
    void choose_next(int by);
    // The chosen button green, the rest white.
    void colour_labels();

    PadButtons pad;
    std::unique_ptr<TextRenderer> notice_text;
    std::unique_ptr<TextRenderer> message_text;
};
