#pragma once
#include <memory>
#include <vector>

#include "render/background.h"
#include "render/text_renderer.h"
#include "screens/button.h"
#include "screens/leaderboard_entry.h"
#include "screens/menu_screen.h"

// Every line of the leaderboard file, best score at the top, in a scrollable column at the right
// edge, with the title at the top left and a "Back" button.
class Leaderboard : public MenuScreen {
public:
    using MenuScreen::MenuScreen;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_scroll(GLFWwindow* window, vec2 offset) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;

    Background menu_background;
    Button back_button;
    std::unique_ptr<TextRenderer> title_renderer;
    // Why the run's score was not saved, under the title (see Run::save_problem).
    std::unique_ptr<TextRenderer> problem_text;
    std::vector<std::unique_ptr<LeaderboardEntry>> entries;

private:
    // Stacks the entries from the top of the screen in list order.
    void stack_entries();
};
