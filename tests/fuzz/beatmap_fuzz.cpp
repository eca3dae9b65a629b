// libFuzzer target for the .osu reader: any bytes must either parse, or raise one of the two errors the
// reader documents (std::invalid_argument, std::out_of_range). Every other exception, a sanitizer report
// or a broken timeline is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "beatmap/beat_timeline.h"
#include "beatmap/beatmap_reader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader echoes the lines it skips to standard output; libFuzzer reports on standard error.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const Beatmap beatmap = parse_beatmap(stream);
        const BeatTimeline timeline(beatmap);

        // One beat per hit object, in file order, each on one of the four sides.
        if (timeline.beats.size() != beatmap.hitObjects.size()) {
            std::abort();
        }
        for (size_t i = 0; i < timeline.beats.size(); ++i) {
            const Beat& beat = timeline.beats[i];
            const HitObject& object = beatmap.hitObjects[i];
            if (beat.x != object.x || beat.y != object.y || beat.time != static_cast<float>(object.time) ||
                beat.spawned || beat.direction < 1 || beat.direction > 4) {
                std::abort();
            }
        }
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
