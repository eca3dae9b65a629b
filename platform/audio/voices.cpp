// Voices: the OpenAL sources playbacks run on, taken for a new playback and ended with it, and the
// channel handles that name a playback while it lasts.
#include <algorithm>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

int live_voices = 0;

constexpr size_t handles_per_block = 4096;

} // namespace

int live_voice_count() { return live_voices; }

void SystemCore::create_voices(int count)
{
    voices.resize(static_cast<size_t>(count));
    for (Voice& voice : voices) {
        alGenSources(1, &voice.source);
        live_voices += voice.source != 0 ? 1 : 0;
        alGenFilters(1, &voice.direct_filter);
        alFilteri(voice.direct_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        // Sounds play as they are, not placed in space.
        alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(voice.source, AL_POSITION, 0.f, 0.f, 0.f);
    }
}

void SystemCore::delete_voices()
{
    for (Voice& voice : voices) {
        alSourceStop(voice.source);
        alSourcei(voice.source, AL_BUFFER, 0);
        alDeleteSources(1, &voice.source);
        live_voices -= voice.source != 0 ? 1 : 0;
        voice.source = 0;
        alDeleteFilters(1, &voice.direct_filter);
        ++voice.generation;
        voice.active = false;
    }
}

ChannelState* SystemCore::start_playback(SoundState& sound, ChannelGroupState& group)
{
    if (sound.stream != nullptr) {
        // One playback of a stream at a time: a new one restarts it.
        end_voices_of(sound);
    }
    Voice& voice = *take_voice();
    voice.sound = &sound;
    voice.group = &group;
    voice.active = true;
    voice.paused_by_group = false;
    if (sound.stream != nullptr) {
        queue_stream_start(voice);
    } else {
        alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(sound.buffer));
    }
    // Back to the initial state: a stopped source would count as finished before it starts.
    alSourceRewind(voice.source);
    apply_routing(voice);
    if (voice.group->effectively_paused()) {
        voice.paused_by_group = true; // starts when its group resumes
    } else {
        alSourcePlay(voice.source);
    }
    return next_channel_handle(voice);
}

bool SystemCore::voice_done(Voice& voice)
{
    if (!voice.active) {
        return true;
    }
    if (voice.sound->stream != nullptr) {
        feed(voice); // a stream that ran dry before its end goes on
    }
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        end_voice(voice);
        return true;
    }
    return false;
}

void SystemCore::end_voice(Voice& voice)
{
    alSourceStop(voice.source);
    // Also takes a stream's queued buffers back.
    alSourcei(voice.source, AL_BUFFER, 0);
    if (voice.sound != nullptr && voice.sound->stream != nullptr) {
        Stream& stream = *voice.sound->stream;
        for (const Stream::Piece& piece : stream.queued) {
            stream.idle.push_back(piece.buffer);
        }
        stream.queued.clear();
    }
    voice.active = false;
    voice.paused_by_group = false;
    voice.sound = nullptr;
    voice.group = nullptr;
    ++voice.generation; // every handle to this playback is now stale
}

void SystemCore::end_voices_of(const SoundState& sound)
{
    for (Voice& voice : voices) {
        if (voice.active && voice.sound == &sound) {
            end_voice(voice);
        }
    }
}

Voice* SystemCore::take_voice()
{
    for (Voice& voice : voices) {
        if (voice_done(voice)) {
            return &voice;
        }
    }
    // All busy: take the one nearest its end, which a player misses least (seldom the music).
    Voice* nearest = &voices.front();
    double least_left = -1.0;
    for (Voice& voice : voices) {
        const auto frames_left = static_cast<double>(voice.sound->frames) - static_cast<double>(voice_position(voice));
        const double left = std::max(frames_left, 0.0) / voice.sound->sample_rate;
        if (least_left < 0.0 || left < least_left) {
            least_left = left;
            nearest = &voice;
        }
    }
    end_voice(*nearest);
    return nearest;
}

uint64_t SystemCore::voice_position(Voice& voice)
{
    ALint offset = 0;
    alGetSourcei(voice.source, AL_SAMPLE_OFFSET, &offset);
    // A stream's source counts from the oldest buffer still queued, in frames played (as many of the
    // sound, or `tempo` times as many when stretched).
    const Stream* stream = voice.sound->stream.get();
    if (stream == nullptr) {
        return static_cast<uint64_t>(std::max(offset, 0));
    }
    return static_cast<uint64_t>(stream->played_frames + stream->tempo * std::max(offset, 0));
}

void SystemCore::prepare_channel_handles()
{
    handle_blocks.push_back(std::make_unique<ChannelState[]>(handles_per_block));
    handles_used = 0;
}

ChannelState* SystemCore::next_channel_handle(Voice& voice)
{
    if (handles_used == handle_blocks.size() * handles_per_block) {
        handle_blocks.push_back(std::make_unique<ChannelState[]>(handles_per_block));
    }
    ChannelState* handle = &handle_blocks[handles_used / handles_per_block][handles_used % handles_per_block];
    ++handles_used;
    handle->core = this;
    handle->voice = &voice;
    handle->generation = voice.generation;
    return handle;
}

// ---------------------------------------------------------------------------------------------------
// Channel

Voice* ChannelState::live_voice()
{
    if (core == nullptr || voice == nullptr || !core->initialised || voice->generation != generation) {
        return nullptr;
    }
    core->output->make_current();
    return core->voice_done(*voice) ? nullptr : voice;
}

FMOD_RESULT Channel::isPlaying(bool* playing)
{
    ChannelState& self = state_of(*this);
    if (self.core == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    const auto held = self.core->guard();
    const bool live = self.live_voice() != nullptr;
    if (playing != nullptr) {
        *playing = live;
    }
    return live ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT Channel::getPositionAndLatency(double* position_seconds, double* latency_seconds)
{
    if (position_seconds == nullptr || latency_seconds == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    ChannelState& self = state_of(*this);
    if (self.core == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    const auto held = self.core->guard();
    self.core->mix_up_to_now();
    Voice* v = self.live_voice();
    if (v == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    if (self.core->output->manual()) {
        return FMOD_ERR_UNSUPPORTED;
    }
    // A stream's source counts from the oldest buffer still queued; a stretched one's seconds played are
    // `tempo` seconds of the sound each, and so are those still on their way out.
    const Stream* stream = v->sound->stream.get();
    const double before_queue = stream != nullptr ? stream->played_frames / v->sound->sample_rate : 0.0;
    const double tempo = stream != nullptr ? stream->tempo : 1.0;
    if (alIsExtensionPresent("AL_SOFT_source_latency") == AL_TRUE) {
        ALdouble values[2] = {0.0, 0.0};
        alGetSourcedvSOFT(v->source, AL_SEC_OFFSET_LATENCY_SOFT, values);
        *position_seconds = before_queue + tempo * values[0];
        *latency_seconds = tempo * self.core->output->latency_after_mix(values[1]);
    } else {
        ALfloat offset = 0.f;
        alGetSourcef(v->source, AL_SEC_OFFSET, &offset);
        *position_seconds = before_queue + tempo * offset;
        *latency_seconds = 0.0;
    }
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT time_unit)
{
    if (position == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (time_unit != FMOD_TIMEUNIT_MS && time_unit != FMOD_TIMEUNIT_PCM) {
        return FMOD_ERR_UNSUPPORTED;
    }
    ChannelState& self = state_of(*this);
    if (self.core == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    const auto held = self.core->guard();
    self.core->mix_up_to_now();
    Voice* v = self.live_voice();
    if (v == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    const uint64_t frames = self.core->voice_position(*v);
    const uint64_t value =
        time_unit == FMOD_TIMEUNIT_MS ? frames * 1000 / static_cast<uint64_t>(v->sound->sample_rate) : frames;
    *position = static_cast<unsigned int>(std::min<uint64_t>(value, UINT32_MAX));
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    ChannelState& self = state_of(*this);
    if (self.core == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    const auto held = self.core->guard();
    Voice* v = self.live_voice();
    if (v == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    ChannelGroupState* into = state_of(group);
    if (into != nullptr && into->core != self.core) {
        return FMOD_ERR_INVALID_PARAM;
    }
    v->group = into != nullptr ? into : self.core->master;
    self.core->apply_routing(*v);
    self.core->apply_pause(*v);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT unit)
{
    ChannelState& self = state_of(*this);
    if (self.core == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    // Finding the voice may refill its stream, which the feeder thread does too.
    const auto held = self.core->guard();
    Voice* v = self.live_voice();
    if (v == nullptr) {
        return FMOD_ERR_INVALID_HANDLE;
    }
    uint64_t frame = 0;
    if (unit == FMOD_TIMEUNIT_MS) {
        frame = uint64_t{position} * static_cast<uint64_t>(v->sound->sample_rate) / 1000;
    } else if (unit == FMOD_TIMEUNIT_PCM) {
        frame = position;
    } else {
        return FMOD_ERR_UNSUPPORTED;
    }
    if (frame >= v->sound->frames) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (v->sound->stream == nullptr) {
        alSourcei(v->source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
        return FMOD_OK;
    }
    return self.core->seek_stream(*v, frame);
}

} // namespace FMOD
