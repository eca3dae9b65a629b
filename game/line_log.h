#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// A text file that the game appends lines to as things happen, for players and tools that watch its
// timing. Each line is written whole and flushed at once, so a reader following the file sees whole lines
// as they come. Opened when an environment variable names the file (appended to, created when missing); a
// file that cannot be opened is reported on standard error and the game plays on without it.
class LineLog {
public:
    // The file `variable` names, or none.
    static LineLog from_environment(const char* variable);
    LineLog() = default;
    // Appends to `path`; an empty path writes nothing. `variable` names the log in complaints.
    LineLog(const std::string& path, const char* variable);

    void write(std::string_view line);
    bool is_open() const { return file != nullptr; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
};
