#pragma once
#include <string>
#include <utility>

#include "game/line_log.h"

// One line per judged press, for the player who wants to see their timing and for the tools that measure
// the game's: "<song time of the press> <hit time of the circle> <error> <grade>", times in milliseconds,
// the error positive when the press was late. Written only when ZYNDRA_JUDGEMENT_LOG names a file.
class JudgementLog {
public:
    // The file ZYNDRA_JUDGEMENT_LOG names, or none.
    static JudgementLog from_environment();
    // Appends to `path`; an empty path writes nothing.
    explicit JudgementLog(const std::string& path = {});

    void record(float press_ms, float hit_ms, const char* grade);
    bool is_open() const { return log.is_open(); }

private:
    explicit JudgementLog(LineLog log) : log(std::move(log)) {}
    LineLog log;
};
