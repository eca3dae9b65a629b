/*
 * Handles the keys and dropped files that the menus share. A drop is taken path by path: a replay
 * goes to watch_replay_file() with the screen to return to, anything else to the library as an
 * archive. Each outcome replaces last_import_message, so the last one is what stays.
 */
#include "screens/menu_screen.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <filesystem>

#include "app/screen_flow.h"
#include "player_files/player_library.h"
#include "screens/main_menu.h"
#include "screens/replay_watching.h"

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
    for (const std::string& path : paths) {
        if (is_replay_file_name(path)) {
            // Not in the middle of a run: what is queued after this screen is the run's.
            if (!context.flow.is_last()) {
                last_import_message = "Replays are watched from the main menu or song select";
                continue;
            }
            last_import_message = watch_replay_file(context, path, after_watching());
            // An empty message means the replay was taken: the screen ends and the paths after it
            // are not looked at.
            if (last_import_message.empty()) {
                done = 1;
                return;
            }
            continue;
        }
        // Without a library, archives are passed over and the message stays as it was.
        if (context.library == nullptr) {
            continue;
        }
        const ImportResult result = context.library->import_archive(path);
        std::printf("%s\n", import_report(path, result).c_str());
        // On the screen the archive goes by its file name.
        last_import_message = import_report(std::filesystem::path(path).filename(), result);
    }
}

std::unique_ptr<Level> MenuScreen::after_watching() { return std::make_unique<MainMenu>(context); }
