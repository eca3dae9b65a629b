#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The real zyndra binary started in the run directory, its standard output and error collected.
class GameProcess {
public:
    // Environment variables named in `unset` are removed from the game's environment. The game runs in
    // the run directory unless another working directory (holding the game's files) is given.
    explicit GameProcess(const std::vector<std::string>& args = {}, const std::vector<std::string>& unset = {},
                         const std::string& working_dir = ZYNDRA_RUN_DIR);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    int pid() const { return child; }
    // Everything written so far.
    const std::string& out();
    const std::string& err();
    // Waits until standard output holds the text.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);
    // The exit status, or nothing if the process is still running at the timeout (or was killed).
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

private:
    void drain();
    int child = -1;
    int out_fd = -1;
    int err_fd = -1;
    bool reaped = false;
    std::string out_text;
    std::string err_text;
};
