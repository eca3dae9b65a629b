#include "main/game_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/screen_size.h"
#include "game/fight_forecasts.h"
#include "game/game_context.h"
#include "main/command_line.h"
#include "main/game_files.h"
#include "main/simulate_command.h"
#include "main/verify_replay_command.h"
#include "player_files/atomic_file.h"
#include "player_files/osz_import.h"
#include "player_files/player_library.h"
#include "player_files/settings_file.h"
#include "presence/rich_presence.h"
#include "rules/song_table.h"
#include "screens/main_menu.h"
#include "screens/replay_watching.h"

namespace {

// zyndra --import FILE.osz...: unpacks each archive into the player's songs folder, a line for each, with
// no window. Non-zero when one was refused.
int import_archives(int count, char** archives)
{
    if (count == 0) {
        std::fprintf(stderr, "usage: zyndra --import FILE.osz...\n");
        return 2;
    }
    const std::filesystem::path songs = PlayerLibrary::default_places().songs_dir;
    if (songs.empty()) {
        std::fprintf(stderr, "No folder for songs: neither XDG_DATA_HOME nor HOME is an absolute path\n");
        return 1;
    }
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const ImportResult result = import_osz(archives[i], songs);
        std::printf("%s\n", import_report(archives[i], result).c_str());
        refused += result.imported ? 0 : 1;
    }
    return refused == 0 ? 0 : 1;
}
} // namespace

int game_main(int argc, char** argv)
{
    // Progress lines reach a terminal or a log file as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    if (argc >= 2 && std::string_view(argv[1]) == "--import") {
        return import_archives(argc - 2, argv + 2);
    }
    // The map to simulate, or the replay to verify or watch, is named from where the game was started.
    std::string named_file;
    const bool headless =
        argc >= 3 && (std::string_view(argv[1]) == "--simulate" || std::string_view(argv[1]) == "--verify-replay");
    const int named_at = headless ? 2 : 1;
    if (headless || (argc >= 2 && is_replay_file_name(argv[1]))) {
        std::error_code unresolved;
        named_file = std::filesystem::absolute(argv[named_at], unresolved).string();
        if (!unresolved) {
            argv[named_at] = named_file.data();
        }
    }
    // The game's own files are found from where it was started or where it is installed; it works in
    // their folder. A simulation measures with the pictures of the game that runs it, wherever it starts.
    const std::filesystem::path executable = running_executable();
    const GameFiles files =
        locate_game_files(executable, headless ? executable.parent_path() : std::filesystem::current_path());
    std::error_code moved;
    if (files.root != std::filesystem::current_path()) {
        std::filesystem::current_path(files.root, moved);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--simulate") {
        return simulate_command(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--verify-replay") {
        return verify_replay_command(argc - 2, argv + 2);
    }
    echo_first_argument(argc, argv);
    // The player's options; what is wrong in their file is said on standard error, and the game starts.
    PlaySettings settings;
    // One seed for every song's fight, to play a fight again.
    settings.fight_seed = seed_argument(argc, argv);
    std::vector<std::string> complaints;
    settings.settings_file = settings_path();
    if (!settings.settings_file.empty()) {
        // What a save of the options cut short by a crash left beside them.
        remove_interrupted_saves(settings.settings_file.parent_path(), {settings.settings_file.filename().string()});
    }
    settings.leaderboard_file = files.leaderboard;
    const SettingsRead read = read_settings_file(settings.settings_file, &complaints);
    settings.options = read.options;
    settings.options_in_file = settings.options;
    if (!read.unreadable.empty()) {
        settings.settings_notice = unreadable_settings_notice(settings.settings_file, read.unreadable);
    }
    for (const std::string& complaint : complaints) {
        std::fprintf(stderr, "%s\n", complaint.c_str());
    }
    // -F starts this game fullscreen whatever the file says (and the options screen shows it so); the file
    // keeps the player's own choice.
    settings.fullscreen_in_file = settings.options.display.fullscreen;
    const bool fullscreen = wants_fullscreen(argc, argv) || settings.options.display.fullscreen;
    settings.options.display.fullscreen = fullscreen;

    // What the screens share while the game runs. Locals of this function: the ways out of the game that
    // end the process at once ("Exit", the last screen finishing) leave them, and the GL objects the
    // screens hold, to the system, as they must not be freed after the window is gone.
    Run run;
    // The player's own songs, from their songs folder (what was read before comes from the index).
    PlayerLibrary library(PlayerLibrary::default_places());
    // Plays waiting for another program's hold on the scores are written, or said lost, however the game
    // ends: the ways out that end the process at once run this too.
    // Returning from here does it as the library goes.
    static PlayerLibrary* library_to_finish = nullptr;
    library_to_finish = &library;
    std::atexit([] {
        if (library_to_finish != nullptr) {
            library_to_finish->finish_scores();
        }
    });
    // The fights song select tells of, measured on a thread of their own, which stops before the process
    // ends however it ends.
    FightForecasts forecasts(settings.fight_seed.value_or(1));
    static FightForecasts* forecasts_to_stop = nullptr;
    forecasts_to_stop = &forecasts;
    std::atexit([] {
        if (forecasts_to_stop != nullptr) {
            forecasts_to_stop->stop();
        }
    });
    struct ForgetAtReturn {
        ~ForgetAtReturn()
        {
            library_to_finish = nullptr;
            forecasts_to_stop = nullptr;
        }
    } forget_at_return;
    Application application;
    application.options = &settings.options.display;
    const auto main_menu = [&](ScreenFlow& flow, TextureCatalogue& catalogue) -> std::unique_ptr<Level> {
        return std::make_unique<MainMenu>(
            GameContext{flow, catalogue, run, settings, built_in_songs(), logical_screen_size, &library, &forecasts});
    };
    if (!application.init(logical_screen_size, fullscreen, main_menu)) {
        std::printf("Press any key to exit\n");
        std::getchar();
        return 1;
    }
    // zyndra FILE.zrp: the replay is watched first, then the main menu.
    if (argc >= 2 && is_replay_file_name(argv[1])) {
        const GameContext context{application.flow, *application.catalogue, run,      settings,
                                  built_in_songs(), logical_screen_size,    &library, &forecasts};
        if (watch_replay_file(context, argv[1], std::make_unique<MainMenu>(context)).empty()) {
            application.current().done = 1;
        }
    }
    presence_init();

    application.run(presence_run_callbacks);

    // Only the window's close ends here: "Exit" and the end of the screen list leave the process at once.
    application.destroy();
    presence_shutdown();
    return 0;
}
