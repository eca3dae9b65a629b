#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program started as a child process, its standard output and error collected.
class ChildProcess {
public:
    // Environment variables named in `unset` are removed from the inherited environment, and the
    // "NAME=value" entries of `extra_env` are added (replacing an inherited variable of the same name).
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& unset, const std::string& working_dir,
                 const std::vector<std::string>& extra_env = {});
    // A child still running is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return child; }
    // Everything written so far.
    const std::string& out();
    const std::string& err();
    // Waits until standard output holds the text.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);
    // The exit status, or nothing if the process is still running at the timeout (or was killed).
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // Whether the process has ended and been waited for.
    bool exited() const { return reaped; }

private:
    void drain();
    int child = -1;
    int out_fd = -1;
    int err_fd = -1;
    bool reaped = false;
    std::string out_text;
    std::string err_text;
};

// The real zyndra binary, started in the run directory unless another working directory (holding the
// game's files) is given.
class GameProcess : public ChildProcess {
public:
    explicit GameProcess(const std::vector<std::string>& args = {}, const std::vector<std::string>& unset = {},
                         const std::string& working_dir = ZYNDRA_RUN_DIR,
                         const std::vector<std::string>& extra_env = {})
        : ChildProcess(std::string(ZYNDRA_RUN_DIR) + "/zyndra", args, unset, working_dir, extra_env)
    {
    }
};
