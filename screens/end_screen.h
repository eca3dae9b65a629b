#pragma once
#include <cstddef>

#include "render/background.h"
#include "screens/button.h"
#include "screens/menu_screen.h"

// After the last song of a run: the player types a name, and "Continue" (or Enter) saves the name and
// the run's score to the leaderboard file and hands over to the leaderboard.
class EndScreen : public MenuScreen {
public:
    using MenuScreen::MenuScreen;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_key(int key, int action, int mods) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;

    // Saves "name||score", resets the run's score and ends the screen.
    void submit();

    // An arcade-length name: the leading space and fifteen letters or digits. It also keeps every saved
    // line far below the length the leaderboard can read.
    static constexpr size_t max_name_length = 16;

    Background menu_background;
    Button name_field;
    Button continue_button;
    Button name_prompt;

private:
    void show_name(std::string text);
};
