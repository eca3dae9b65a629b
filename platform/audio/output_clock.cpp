// The output's clock: the silent output is mixed up to the present on demand, so that its voices move and
// end in real time; the manual output (tests') moves only as far as it is rendered.
#include <algorithm>
#include <cstddef>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

// render tops the streams up before each piece of this many frames, less than a stream's queue.
constexpr int render_chunk_frames = OutputDevice::frequency / pieces_per_second;

} // namespace

void SystemCore::keep_time()
{
    // The silent output mixes what is due a chunk at a time, and the streams are topped up before each:
    // after a long frame it mixes much at once.
    for (int64_t due = output->frames_due(); due > 0;) {
        const int chunk = static_cast<int>(std::min<int64_t>(due, OutputDevice::scratch_frames));
        feed_streams();
        output->mix_silently(chunk);
        due -= chunk;
    }
}

void SystemCore::mix_up_to_now()
{
    // Before a playback is looked at, so that one that ended meanwhile is seen to have ended. The caller
    // holds the lock; a closed system has no output to mix.
    if (initialised) {
        output->make_current();
        keep_time();
    }
}

void SystemCore::render(float* stereo, int frames)
{
    for (int done = 0; done < frames;) {
        const int chunk = std::min(frames - done, render_chunk_frames);
        feed_streams();
        output->render(stereo + static_cast<ptrdiff_t>(done) * 2, chunk);
        done += chunk;
    }
}

} // namespace FMOD
