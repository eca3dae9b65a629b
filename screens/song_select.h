#pragma once
#include <memory>
#include <vector>

#include "screens/menu_screen.h"
#include "render/background.h"
#include "screens/button.h"
#include "screens/song_button.h"

// One song on its own: a scrollable column of song boxes at the right edge and a "Back" button. A
// chosen song is followed by a fresh song select, so the player comes back here after it.
class SongSelect : public MenuScreen {
public:
    using MenuScreen::MenuScreen;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_scroll(GLFWwindow* window, vec2 offset) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;
    std::string get_title() override;

    Background menu_background;
    // One box per row of the song table, in its order.
    std::vector<std::unique_ptr<SongButton>> song_buttons;
    Button back_button;
};

// Whether some part of a box lies between the top and the bottom of the screen.
bool is_on_screen(const BoundingBox& box, float screen_height);
