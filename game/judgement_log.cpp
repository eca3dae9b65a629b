/*
 * Turns a judged press into one line of text, the error worked out as press minus hit (1010
 * against 1000 gives 10.000), and skips the formatting while no file is open.
 */
#include "game/judgement_log.h"

#include <cstdio>

namespace {
constexpr const char* variable = "ZYNDRA_JUDGEMENT_LOG";
}

JudgementLog JudgementLog::from_environment() { return JudgementLog(LineLog::from_environment(variable)); }

JudgementLog::JudgementLog(const std::string& path) : log(path, variable) {}

void JudgementLog::record(float press_ms, float hit_ms, const char* grade)
{
    if (!log.is_open()) {
        return;
    }
    char line[128];
    const int length =
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f %s\n", press_ms, hit_ms, press_ms - hit_ms, grade);
    if (length > 0) {
        log.write({line, static_cast<size_t>(length)});
    }
}
