#include "screens/menu_screen.h"

#include <GLFW/glfw3.h>

void MenuScreen::on_key(int key, int action, int)
{
    if (action != GLFW_PRESS) {
        return;
    }
    if (key == GLFW_KEY_H) {
        context.run.score += 250;
        done = 1;
    } else if (key == GLFW_KEY_P) {
        context.settings.show_hitboxes = !context.settings.show_hitboxes;
    }
}
