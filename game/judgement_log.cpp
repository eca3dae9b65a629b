#include "game/judgement_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

JudgementLog JudgementLog::from_environment()
{
    const char* path = std::getenv("ZYNDRA_JUDGEMENT_LOG");
    return JudgementLog(path != nullptr ? path : "");
}

JudgementLog::JudgementLog(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    // "e": not handed to child processes.
    file.reset(std::fopen(path.c_str(), "ae"));
    if (file == nullptr) {
        std::fprintf(stderr, "ZYNDRA_JUDGEMENT_LOG: %s cannot be opened: %s\n", path.c_str(), std::strerror(errno));
    }
}

void JudgementLog::record(float press_ms, float hit_ms, const char* grade)
{
    if (file == nullptr) {
        return;
    }
    // One write per line, flushed at once: a reader following the file sees whole lines as they come.
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%.3f %.3f %.3f %s\n", press_ms, hit_ms, press_ms - hit_ms, grade);
    if (length > 0) {
        std::fwrite(line, 1, static_cast<size_t>(length), file.get());
        std::fflush(file.get());
    }
}
