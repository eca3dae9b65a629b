#pragma once
#include <cstdio>
#include <memory>
#include <string>

// One line per judged press, for the player who wants to see their timing and for the tools that measure
// the game's: "<song time of the press> <hit time of the circle> <error> <grade>", times in milliseconds,
// the error positive when the press was late. Written only when ZYNDRA_JUDGEMENT_LOG names a file, which
// is appended to (and created when missing); a file that cannot be opened is reported on standard error
// and the game plays on.
class JudgementLog {
public:
    // The file ZYNDRA_JUDGEMENT_LOG names, or none.
    static JudgementLog from_environment();
    // Appends to `path`; an empty path writes nothing.
    explicit JudgementLog(const std::string& path = {});

    void record(float press_ms, float hit_ms, const char* grade);
    bool is_open() const { return file != nullptr; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
};
