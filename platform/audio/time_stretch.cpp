/*
 * Passes calls on to one SoundTouch instance, which holds the queue between put and take; finish
 * pushes out the tail that put alone leaves inside.
 */
#include "platform/audio/time_stretch.h"

#include <SoundTouch.h>

namespace FMOD {

TimeStretch::TimeStretch(int channels, int sample_rate) : touch(std::make_unique<soundtouch::SoundTouch>())
{
    touch->setChannels(static_cast<unsigned int>(channels));
    touch->setSampleRate(static_cast<unsigned int>(sample_rate));
    // Through set_tempo, so that speed and SoundTouch's own tempo start out equal.
    set_tempo(1.0);
}

// Defined here because unique_ptr needs the complete SoundTouch type to delete it.
TimeStretch::~TimeStretch() = default;

void TimeStretch::set_tempo(double tempo)
{
    speed = tempo;
    touch->setTempo(tempo);
}

void TimeStretch::reset() { touch->clear(); }

void TimeStretch::put(const float* frames, size_t count)
{
    touch->putSamples(frames, static_cast<unsigned int>(count));
}

void TimeStretch::finish() { touch->flush(); }

size_t TimeStretch::take(float* out, size_t count)
{
    return touch->receiveSamples(out, static_cast<unsigned int>(count));
}

size_t TimeStretch::ready() const { return touch->numSamples(); }

} // namespace FMOD
