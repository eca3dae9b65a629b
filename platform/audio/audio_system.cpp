// The public calls of System and Sound: they check their arguments, hold the system's lock, and leave the
// work to the voices, the streams, the routing and the output's clock (audio_system_internal.h).
#include "platform/audio/audio_system.h"

#include <algorithm>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

// Read by init alone, so a system already open keeps the kind of output it was opened with.
bool manual_rendering = false;

} // namespace

void setManualRendering(bool on) { manual_rendering = on; }

// ---------------------------------------------------------------------------------------------------
// System

System::System() : core(std::make_unique<SystemCore>()) {}

// A system destroyed while open is closed first, so its OpenAL objects are deleted while the
// output still exists.
System::~System()
{
    if (core->initialised) {
        close();
    }
}

FMOD_RESULT System::init(int max_channels, FMOD_INITFLAGS, void*)
{
    if (core->initialised) {
        return FMOD_ERR_INITIALIZED;
    }
    if (max_channels <= 0) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // The output comes first because the voices are OpenAL objects made on it.
    core->output = OutputDevice::open(manual_rendering);
    if (core->output == nullptr) {
        return FMOD_ERR_OUTPUT_INIT;
    }
    core->create_voices(max_channels);
    // close() works here although initialised is still false: it also accepts a system that only
    // has an output, and so undoes a half-finished init.
    if (alGetError() != AL_NO_ERROR) {
        close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    // The master group is the one group init makes. Its parent stays null, which makes it the root
    // that new groups mix into.
    core->groups.push_back(std::make_unique<ChannelGroupState>());
    core->master = core->groups.back().get();
    core->master->core = core.get();
    core->prepare_channel_handles();
    // Set last, so the other calls answer FMOD_ERR_UNINITIALIZED until everything they use is in
    // place.
    core->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char*, ChannelGroup** group)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    if (group == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // The lock alone is enough, as making a group calls no OpenAL function.
    const auto held = core->guard();
    core->groups.push_back(std::make_unique<ChannelGroupState>());
    // The vector owns pointers, not the groups themselves, so this address stays good when the
    // vector grows.
    ChannelGroupState* created = core->groups.back().get();
    created->core = core.get();
    // A new group mixes into the master group until it is added elsewhere.
    created->parent = core->master;
    *group = created;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    if (group == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *group = core->master;
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* path, FMOD_MODE mode, void*, Sound** sound)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    if (path == nullptr || sound == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if ((mode & FMOD_CREATESTREAM) != 0) {
        return core->create_stream(path, sound);
    }
    // Decoded before the lock is taken: a long sound takes a while, and the feeder must go on.
    DecodedSound decoded;
    switch (decode_sound_file(path, decoded)) {
    case DecodeStatus::not_found: return FMOD_ERR_FILE_NOTFOUND;
    case DecodeStatus::bad_format: return FMOD_ERR_FORMAT;
    case DecodeStatus::ok: break;
    }
    // alBufferData takes its size as a signed 32-bit number. Stereo floats at 44100 Hz use 352800
    // bytes a second, so the limit is reached after about 101 minutes; a longer sound has to be
    // streamed.
    const size_t bytes = decoded.samples.size() * sizeof(float);
    if (bytes > static_cast<size_t>(INT32_MAX)) {
        return FMOD_ERR_FORMAT;
    }

    const OutputGuard held(*core);
    auto created = std::make_unique<SoundState>();
    created->core = core.get();
    created->frames = decoded.frames();
    created->sample_rate = decoded.sample_rate;
    // OpenAL keeps an error until it is read. Reading it here drops an old one, so the check below
    // judges only the two calls that follow.
    alGetError();
    alGenBuffers(1, &created->buffer);
    alBufferData(created->buffer, decoded.channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
                 decoded.samples.data(), static_cast<ALsizei>(bytes), decoded.sample_rate);
    // On failure the caller's pointer is left unwritten and the sound's state is freed on return,
    // but the OpenAL buffer must be deleted by hand.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &created->buffer);
        return FMOD_ERR_FORMAT;
    }
    *sound = created.get();
    core->sounds.push_back(std::move(created));
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    if (dsp == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (type != FMOD_DSP_TYPE_DISTORTION && type != FMOD_DSP_TYPE_SFXREVERB) {
        return FMOD_ERR_DSP_TYPE;
    }
    return core->create_dsp(type, dsp);
}

FMOD_RESULT System::playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    SoundState* played = state_of(sound);
    ChannelGroupState* into = state_of(group);
    // state_of only casts, so a null stays null and can be tested here. A null sound is refused
    // while a null group is allowed, and both must belong to this system.
    if (played == nullptr || played->core != core.get() || (into != nullptr && into->core != core.get())) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (paused) {
        // A playback that starts paused could never be resumed: channels offer no pause of their own.
        return FMOD_ERR_UNSUPPORTED;
    }
    const OutputGuard held(*core);
    // The silent output first mixes the time that passed before this call, so a new playback starts now
    // rather than that much into its sound.
    core->keep_time();
    Channel* handle = core->start_playback(*played, into != nullptr ? *into : *core->master);
    // A caller that does not need to follow the playback may pass null; the playback has started
    // either way.
    if (channel != nullptr) {
        *channel = handle;
    }
    return FMOD_OK;
}

FMOD_RESULT System::update()
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    const OutputGuard held(*core);
    // Time first, then the streams: mixing uses up queued pieces, and the feeding that follows can
    // refill them in the same call.
    core->keep_time();
    core->feed_streams();
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    // Refused only when there is nothing to take down; an output without initialised is what a
    // failed init leaves.
    if (!core->initialised && core->output == nullptr) {
        return FMOD_ERR_UNINITIALIZED;
    }
    // The feeder first (it needs the lock to finish its round), so nothing refills what is taken down.
    if (core->feeder.joinable()) {
        core->feeder.request_stop();
        core->feeder.join();
    }
    // Taken only after the join: holding it while joining would leave this thread and the feeder
    // waiting for each other.
    const OutputGuard held(*core);
    // Voices go before buffers and effects, because OpenAL refuses to delete a buffer or an effect
    // slot that a source still uses.
    core->delete_voices();
    for (const auto& sound : core->sounds) {
        sound->delete_buffers();
    }
    for (const auto& dsp : core->dsps) {
        dsp->delete_objects();
    }
    // Handles given out stay readable (they answer "invalid") until the system itself is released.
    core->sounds.clear();
    core->dsps.clear();
    core->groups.clear();
    core->master = nullptr;
    // The output goes after every OpenAL object made on it. The guard still held only has the
    // mutex left to unlock, and that lives in the core.
    core->output.reset();
    core->initialised = false;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    if (core->initialised) {
        close();
    }
    // The system must have been made with new, as FMOD_System_Create does, and the caller's
    // pointer is dead after this call.
    delete this;
    return FMOD_OK;
}

FMOD_RESULT System::renderMix(float* stereo, int frames)
{
    if (!core->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    if (stereo == nullptr || frames < 0) {
        return FMOD_ERR_INVALID_PARAM;
    }
    // An output that advances by itself cannot also be rendered by hand.
    if (!core->output->manual()) {
        return FMOD_ERR_UNSUPPORTED;
    }
    const OutputGuard held(*core);
    core->render(stereo, frames);
    return FMOD_OK;
}

int System::playingVoices()
{
    if (!core->initialised) {
        return 0;
    }
    const OutputGuard held(*core);
    // No running count is kept: voice_done is asked about each voice, under the lock because the
    // feeder works on the same voices.
    return static_cast<int>(
        std::count_if(core->voices.begin(), core->voices.end(), [&](Voice& v) { return !core->voice_done(v); }));
}

// ---------------------------------------------------------------------------------------------------
// Sound

void SoundState::delete_buffers()
{
    // OpenAL ignores buffer name 0, so a sound that has no buffer of its own passes through
    // harmlessly. No source may still hold these buffers.
    alDeleteBuffers(1, &buffer);
    if (stream != nullptr) {
        alDeleteBuffers(stream_buffers, stream->buffers.data());
    }
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT time_unit)
{
    if (length == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    const SoundState& self = state_of(*this);
    const auto held = self.core->guard(); // a stream's length is settled as it plays
    uint64_t value = 0;
    if (time_unit == FMOD_TIMEUNIT_MS) {
        // Multiplying first keeps the fraction of a second: 66150 frames at 44100 Hz give 1500 ms,
        // where dividing first would give 1000. The result is rounded down.
        value = self.frames * 1000 / static_cast<uint64_t>(self.sample_rate);
    } else if (time_unit == FMOD_TIMEUNIT_PCM) {
        value = self.frames;
    } else {
        return FMOD_ERR_UNSUPPORTED;
    }
    *length = static_cast<unsigned int>(std::min<uint64_t>(value, UINT32_MAX));
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *mode = state_of(*this).stream != nullptr ? FMOD_CREATESTREAM : FMOD_DEFAULT;
    return FMOD_OK;
}

FMOD_RESULT Sound::setTempo(float tempo)
{
    SoundState& self = state_of(*this);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(tempo >= 0.25f && tempo <= 4.f)) {
        return FMOD_ERR_INVALID_PARAM;
    }
    if (self.stream == nullptr) {
        return FMOD_ERR_UNSUPPORTED;
    }
    const OutputGuard held(*self.core);
    // Setting the same tempo again must not throw away what is already decoded and queued.
    if (self.stream->tempo == tempo) {
        return FMOD_OK;
    }
    for (Voice& voice : self.core->voices) {
        // A streamed sound plays on one voice at a time, so the first match is the only one and
        // the loop can return from it.
        if (voice.active && voice.sound == &self) {
            // What is queued was stretched at the old tempo: it is decoded again from where it is heard.
            const uint64_t at = self.core->voice_position(voice);
            self.stream->set_tempo(tempo);
            // Keeps the target inside the sound: with 1000 frames, a position of 1000 becomes 999.
            // A length of 0 gives 0, as subtracting 1 from it would wrap to a huge number.
            return self.core->seek_stream(voice, std::min(at, self.frames > 0 ? self.frames - 1 : 0));
        }
    }
    // Nothing is playing, so the pieces waiting for the next playback are made again from the
    // start at the new tempo.
    self.stream->set_tempo(tempo);
    self.stream->fill_from_start();
    return FMOD_OK;
}

FMOD_RESULT Sound::release()
{
    SoundState& self = state_of(*this);
    SystemCore* owner = self.core;
    if (owner == nullptr || !owner->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    const OutputGuard held(*owner);
    // Playbacks end before the buffers are deleted, since a source still holding one would make
    // the deletion fail.
    owner->end_voices_of(self);
    self.delete_buffers();
    // Last: this frees the sound itself.
    std::erase_if(owner->sounds, [&self](const std::unique_ptr<SoundState>& s) { return s.get() == &self; });
    return FMOD_OK;
}

} // namespace FMOD

// The new system is not yet initialised: the caller must call init before using it, and free it
// with release().
FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (system == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *system = new FMOD::System();
    return FMOD_OK;
}
