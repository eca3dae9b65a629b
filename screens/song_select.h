#pragma once
#include <memory>
#include <vector>

#include "screens/menu_screen.h"
#include "render/background.h"
#include "screens/button.h"
#include "screens/song_button.h"

// One song on its own: a scrollable column of song boxes at the right edge and a "Back" button. A
// chosen song is followed by a fresh song select, so the player comes back here after it. Below the
// built-in songs come the player's library songs, a box per difficulty ("title [difficulty]  m:ss  N
// objects", or why it cannot be played, dimmed); only the boxes on the screen exist, whatever the
// library's size.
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

    // How far the column has been scrolled (positive: down).
    float scroll = 0.f;
    // Boxes for the library rows on the screen, reused as the column scrolls.
    std::vector<std::unique_ptr<Button>> library_boxes;
    // The library row under a point, or -1.
    int library_row_at(vec2 point) const;
    // What a library row's box says.
    static std::string library_label(size_t row, const SongLibrary& library);

private:
    float box_width = 0.f;
    float box_height = 0.f;
    // Places the pooled boxes on the library rows now on the screen.
    void lay_out_library_rows();
};

// Whether some part of a box lies between the top and the bottom of the screen.
bool is_on_screen(const BoundingBox& box, float screen_height);
