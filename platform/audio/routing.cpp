// Routing: the tree of channel groups a playback mixes through, the effects (OpenAL EFX) on its way, and
// how a group's pause, volume and effects reach the voices playing through it.
#include <algorithm>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

// Each source has two effect sends: enough for the distortion and the reverb of the music group.
constexpr int sends_per_voice = 2;

float unit(float value) { return std::clamp(value, 0.f, 1.f); }

} // namespace

FMOD_RESULT SystemCore::create_dsp(FMOD_DSP_TYPE type, DSP** dsp)
{
    const OutputGuard held(*this);
    alGetError();
    auto created = std::make_unique<DSPState>();
    created->core = this;
    alGenEffects(1, &created->effect);
    if (type == FMOD_DSP_TYPE_DISTORTION) {
        alEffecti(created->effect, AL_EFFECT_TYPE, AL_EFFECT_DISTORTION);
        // OpenAL's default output gain (0.05) is nearly silent: half level, half drive, like a stomp box
        // at noon.
        alEffectf(created->effect, AL_DISTORTION_EDGE, 0.5f);
        alEffectf(created->effect, AL_DISTORTION_GAIN, 0.5f);
    } else {
        alEffecti(created->effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    }
    alGenAuxiliaryEffectSlots(1, &created->slot);
    alAuxiliaryEffectSloti(created->slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(created->effect));
    alGenFilters(1, &created->send_filter);
    alFilteri(created->send_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(created->send_filter, AL_LOWPASS_GAINHF, 1.f);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteFilters(1, &created->send_filter);
        alDeleteAuxiliaryEffectSlots(1, &created->slot);
        alDeleteEffects(1, &created->effect);
        return FMOD_ERR_UNSUPPORTED;
    }
    created->setWetDryMix(1.f, 1.f, 1.f);
    *dsp = created.get();
    dsps.push_back(std::move(created));
    return FMOD_OK;
}

void SystemCore::apply_routing(Voice& voice)
{
    // The effects on the way to the output: the voice's group first, then each group above it.
    DSPState* chain[sends_per_voice] = {nullptr, nullptr};
    int found = 0;
    for (const ChannelGroupState* g = voice.group; g != nullptr && found < sends_per_voice; g = g->parent) {
        for (DSPState* dsp : g->dsps) {
            if (found < sends_per_voice) {
                chain[found++] = dsp;
            }
        }
    }
    // Each effect runs on a send of its own; the untouched signal is what every effect lets through dry.
    float direct = 1.f;
    for (int send = 0; send < sends_per_voice; ++send) {
        const DSPState* dsp = chain[send];
        if (dsp == nullptr || dsp->bypass) {
            alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
            continue;
        }
        alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(dsp->slot), send,
                   static_cast<ALint>(dsp->send_filter));
        direct *= dsp->dry;
    }
    alFilterf(voice.direct_filter, AL_LOWPASS_GAIN, unit(direct));
    alFilterf(voice.direct_filter, AL_LOWPASS_GAINHF, 1.f);
    // The groups' volumes scale the voice as a whole, what goes to the effects included.
    alSourcef(voice.source, AL_GAIN, voice.group->effective_volume());
    // Filters are copied when attached: attach again after every change.
    alSourcei(voice.source, AL_DIRECT_FILTER, static_cast<ALint>(voice.direct_filter));
}

void SystemCore::apply_pause(Voice& voice)
{
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (voice.group->effectively_paused()) {
        if (state == AL_PLAYING) {
            alSourcePause(voice.source);
            voice.paused_by_group = true;
        }
    } else if (voice.paused_by_group) {
        // Only what the pause stopped starts again.
        if (state == AL_PAUSED || state == AL_INITIAL) {
            alSourcePlay(voice.source);
        }
        voice.paused_by_group = false;
    }
}

void SystemCore::reroute_group(const ChannelGroupState* group)
{
    for (Voice& voice : voices) {
        if (!voice_done(voice) && voice.group->routes_through(group)) {
            apply_routing(voice);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// ChannelGroup

bool ChannelGroupState::effectively_paused() const
{
    for (const ChannelGroupState* g = this; g != nullptr; g = g->parent) {
        if (g->paused) {
            return true;
        }
    }
    return false;
}

bool ChannelGroupState::routes_through(const ChannelGroupState* group) const
{
    for (const ChannelGroupState* g = this; g != nullptr; g = g->parent) {
        if (g == group) {
            return true;
        }
    }
    return false;
}

float ChannelGroupState::effective_volume() const
{
    float product = 1.f;
    for (const ChannelGroupState* g = this; g != nullptr; g = g->parent) {
        product *= g->volume;
    }
    return product;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group, bool, void*)
{
    ChannelGroupState& self = state_of(*this);
    ChannelGroupState* child = state_of(group);
    if (child == nullptr || child->core != self.core || self.routes_through(child)) {
        return FMOD_ERR_INVALID_PARAM; // null, foreign, or it would make a loop
    }
    const OutputGuard held(*self.core);
    child->parent = &self;
    for (Voice& voice : self.core->voices) {
        if (!self.core->voice_done(voice) && voice.group->routes_through(child)) {
            self.core->apply_routing(voice);
            self.core->apply_pause(voice);
        }
    }
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addDSP(int index, DSP* dsp)
{
    ChannelGroupState& self = state_of(*this);
    DSPState* effect = state_of(dsp);
    if (effect == nullptr || effect->core != self.core || index < 0 || static_cast<size_t>(index) > self.dsps.size()) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (effect->group != nullptr) {
        return FMOD_ERR_DSP_INUSE;
    }
    const OutputGuard held(*self.core);
    self.dsps.insert(self.dsps.begin() + index, effect);
    effect->group = &self;
    self.core->reroute_group(&self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::removeDSP(DSP* dsp)
{
    ChannelGroupState& self = state_of(*this);
    const auto held = self.core->guard();
    DSPState* effect = state_of(dsp);
    const auto found = std::find(self.dsps.begin(), self.dsps.end(), effect);
    if (effect == nullptr || found == self.dsps.end()) {
        return FMOD_ERR_DSP_NOTFOUND;
    }
    self.core->output->make_current();
    self.dsps.erase(found);
    effect->group = nullptr;
    self.core->reroute_group(&self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool pause)
{
    ChannelGroupState& self = state_of(*this);
    const OutputGuard held(*self.core);
    // The silent output mixes only when asked, so it first mixes the time that passed before this call:
    // a pause stops the music where it is now, not where it was last mixed, and the time a pause lasted,
    // mixed later, is not played as if the music had gone on through it.
    self.core->mix_up_to_now();
    self.paused = pause;
    for (Voice& voice : self.core->voices) {
        if (!self.core->voice_done(voice) && voice.group->routes_through(&self)) {
            self.core->apply_pause(voice);
        }
    }
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* result)
{
    if (result == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *result = state_of(*this).paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float level)
{
    if (!(level >= 0.f)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    ChannelGroupState& self = state_of(*this);
    const OutputGuard held(*self.core);
    self.volume = level;
    self.core->reroute_group(&self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* result)
{
    if (result == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *result = state_of(*this).volume;
    return FMOD_OK;
}

// ---------------------------------------------------------------------------------------------------
// DSP

void DSPState::delete_objects()
{
    alDeleteAuxiliaryEffectSlots(1, &slot);
    alDeleteEffects(1, &effect);
    alDeleteFilters(1, &send_filter);
}

FMOD_RESULT DSP::setBypass(bool value)
{
    DSPState& self = state_of(*this);
    const auto held = self.core->guard();
    self.bypass = value;
    if (self.group != nullptr) {
        self.core->output->make_current();
        self.core->reroute_group(self.group);
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* value)
{
    if (value == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *value = state_of(*this).bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setWetDryMix(float pre, float post, float dry_level)
{
    DSPState& self = state_of(*this);
    const OutputGuard held(*self.core);
    self.prewet = unit(pre);
    self.postwet = unit(post);
    self.dry = unit(dry_level);
    alFilterf(self.send_filter, AL_LOWPASS_GAIN, self.prewet);
    alAuxiliaryEffectSlotf(self.slot, AL_EFFECTSLOT_GAIN, self.postwet);
    if (self.group != nullptr) {
        self.core->reroute_group(self.group);
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getWetDryMix(float* pre, float* post, float* dry_level)
{
    if (pre == nullptr || post == nullptr || dry_level == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    const DSPState& self = state_of(*this);
    *pre = self.prewet;
    *post = self.postwet;
    *dry_level = self.dry;
    return FMOD_OK;
}

FMOD_RESULT DSP::release()
{
    DSPState& self = state_of(*this);
    SystemCore* owner = self.core;
    if (owner == nullptr || !owner->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    const OutputGuard held(*owner);
    if (self.group != nullptr) {
        self.group->removeDSP(this);
    }
    self.delete_objects();
    // Last: this frees the effect itself.
    std::erase_if(owner->dsps, [&self](const std::unique_ptr<DSPState>& d) { return d.get() == &self; });
    return FMOD_OK;
}

} // namespace FMOD
