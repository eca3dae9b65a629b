#include "screens/menu_screen.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <filesystem>

#include "player_files/player_library.h"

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

void MenuScreen::on_drop(const std::vector<std::string>& paths)
{
    if (context.library == nullptr) {
        return;
    }
    for (const std::string& path : paths) {
        const ImportResult result = context.library->import_archive(path);
        std::printf("%s\n", import_report(path, result).c_str());
        // On the screen the archive goes by its file name.
        last_import_message = import_report(std::filesystem::path(path).filename(), result);
    }
}
