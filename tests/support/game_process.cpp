/*
 * Runs a program as a child process and collects its standard output and error through two pipes.
 * The constructor sets up the pipes, environment and folder, then spawns. Afterwards drain() moves
 * whatever has arrived into the two texts, and the accessors and both waits call it as they poll.
 * The reaped flag, set by wait_exit(), tells the destructor whether there is still a child to
 * kill.
 */
#include "support/game_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& unset, const std::string& working_dir,
                           const std::vector<std::string>& extra_env)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // Overridden names are dropped from the inherited environment too, so LANG=C in extra_env does
    // not end up beside an older LANG.
    std::vector<std::string> removed = unset;
    for (const std::string& entry : extra_env) {
        removed.push_back(entry.substr(0, entry.find('=')));
    }
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        bool keep = true;
        for (const std::string& name : removed) {
            // The "=" keeps a name from matching longer ones: PATH must not remove PATH_EXTRA.
            keep = keep && std::string(*e).rfind(name + "=", 0) != 0;
        }
        if (keep) {
            env.push_back(*e);
        }
    }
    for (const std::string& entry : extra_env) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);
    const int result = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held these writing ends, reading would never reach end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    // Non-blocking reads let drain() return once a pipe is empty, even with the child still
    // running.
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
    fcntl(err_fd, F_SETFL, O_NONBLOCK);
    // A throwing constructor runs no destructor, so the reading ends are closed here.
    if (result != 0) {
        close(out_fd);
        close(err_fd);
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::~ChildProcess()
{
    // A reaped child's number may already belong to another process, so it must not be signalled.
    if (!reaped && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(out_fd);
    close(err_fd);
}

void ChildProcess::drain()
{
    char buffer[4096];
    for (auto [fd, text] : {std::pair{out_fd, &out_text}, std::pair{err_fd, &err_text}}) {
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
}

const std::string& ChildProcess::out()
{
    drain();
    return out_text;
}

const std::string& ChildProcess::err()
{
    drain();
    return err_text;
}

// Searches everything since the start, so text printed before the call counts as well.
bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) {
            reaped = true;
            // Output written just before the exit is still in the pipes and is picked up here.
            drain();
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            // A child ended by a signal has no exit code and gives nothing, as a timeout does.
            return std::nullopt;
        }
        // A child blocked on a full pipe could never exit, so the pipes are emptied while waiting.
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}
