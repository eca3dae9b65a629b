#include "platform/audio/audio_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include "platform/audio/audio_system_internal.h"

namespace FMOD {

namespace {

bool manual_rendering = false;

int live_voices = 0;

constexpr size_t handles_per_block = 4096;

std::atomic<bool> refills_held = false;

// How often the feeder looks at the streams: a heard buffer is refilled at most this much later.
constexpr auto feed_interval = std::chrono::milliseconds(50);

// Frames a file holds when it does not say: it is decoded through once to count them.
uint64_t count_frames(const char* path)
{
    SoundFileReader reader;
    if (reader.open(path) != DecodeStatus::ok) {
        return 0;
    }
    std::vector<float> chunk(4096 * 2);
    uint64_t frames = 0;
    for (size_t read; (read = reader.read(chunk.data(), 4096)) > 0;) {
        frames += read;
    }
    return frames;
}

// Each source has two effect sends: enough for the distortion and the reverb of the music group.
constexpr int sends_per_voice = 2;

float unit(float value) { return std::clamp(value, 0.f, 1.f); }

// render tops the streams up before each piece of this many frames, less than a stream's queue.
constexpr int render_chunk_frames = OutputDevice::frequency / pieces_per_second;

} // namespace

void setManualRendering(bool on) { manual_rendering = on; }

// ---------------------------------------------------------------------------------------------------
// System

System::System() : core(std::make_unique<SystemCore>()) {}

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
    core->output = OutputDevice::open(manual_rendering);
    if (core->output == nullptr) {
        return FMOD_ERR_OUTPUT_INIT;
    }
    core->create_voices(max_channels);
    if (alGetError() != AL_NO_ERROR) {
        close();
        return FMOD_ERR_OUTPUT_INIT;
    }
    core->groups.push_back(std::make_unique<ChannelGroupState>());
    core->master = core->groups.back().get();
    core->master->core = core.get();
    core->prepare_channel_handles();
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
    const auto held = core->guard();
    core->groups.push_back(std::make_unique<ChannelGroupState>());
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
    const size_t bytes = decoded.samples.size() * sizeof(float);
    if (bytes > static_cast<size_t>(INT32_MAX)) {
        return FMOD_ERR_FORMAT;
    }

    const OutputGuard held(*core);
    auto created = std::make_unique<SoundState>();
    created->core = core.get();
    created->frames = decoded.frames();
    created->sample_rate = decoded.sample_rate;
    alGetError();
    alGenBuffers(1, &created->buffer);
    alBufferData(created->buffer, decoded.channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32,
                 decoded.samples.data(), static_cast<ALsizei>(bytes), decoded.sample_rate);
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
    core->keep_time();
    core->feed_streams();
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    if (!core->initialised && core->output == nullptr) {
        return FMOD_ERR_UNINITIALIZED;
    }
    // The feeder first (it needs the lock to finish its round), so nothing refills what is taken down.
    if (core->feeder.joinable()) {
        core->feeder.request_stop();
        core->feeder.join();
    }
    const OutputGuard held(*core);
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
    core->output.reset();
    core->initialised = false;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    if (core->initialised) {
        close();
    }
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
    return static_cast<int>(
        std::count_if(core->voices.begin(), core->voices.end(), [&](Voice& v) { return !core->voice_done(v); }));
}

// ---------------------------------------------------------------------------------------------------
// Sound

void SoundState::delete_buffers()
{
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

FMOD_RESULT Sound::release()
{
    SoundState& self = state_of(*this);
    SystemCore* owner = self.core;
    if (owner == nullptr || !owner->initialised) {
        return FMOD_ERR_UNINITIALIZED;
    }
    const OutputGuard held(*owner);
    owner->end_voices_of(self);
    self.delete_buffers();
    // Last: this frees the sound itself.
    std::erase_if(owner->sounds, [&self](const std::unique_ptr<SoundState>& s) { return s.get() == &self; });
    return FMOD_OK;
}

int live_voice_count() { return live_voices; }

// ---------------------------------------------------------------------------------------------------
// Voices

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
    // A stream's source counts from the oldest buffer still queued.
    const uint64_t before_queue = voice.sound->stream != nullptr ? voice.sound->stream->played_frames : 0;
    return before_queue + static_cast<uint64_t>(std::max(offset, 0));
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
    // A stream's source counts from the oldest buffer still queued.
    const Stream* stream = v->sound->stream.get();
    const double before_queue =
        stream != nullptr ? static_cast<double>(stream->played_frames) / v->sound->sample_rate : 0.0;
    if (alIsExtensionPresent("AL_SOFT_source_latency") == AL_TRUE) {
        ALdouble values[2] = {0.0, 0.0};
        alGetSourcedvSOFT(v->source, AL_SEC_OFFSET_LATENCY_SOFT, values);
        *position_seconds = before_queue + values[0];
        *latency_seconds = self.core->output->latency_after_mix(values[1]);
    } else {
        ALfloat offset = 0.f;
        alGetSourcef(v->source, AL_SEC_OFFSET, &offset);
        *position_seconds = before_queue + offset;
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

// ---------------------------------------------------------------------------------------------------
// Streams

void holdStreamRefills(bool on) { refills_held = on; }

std::optional<Stream::Piece> Stream::decode_piece()
{
    if (at_end || idle.empty()) {
        return std::nullopt;
    }
    const size_t frames = reader.read(scratch.data(), piece_frames);
    if (frames == 0) {
        at_end = true;
        return std::nullopt;
    }
    const Piece piece{idle.back(), frames};
    idle.pop_back();
    const size_t bytes = frames * static_cast<size_t>(reader.channels()) * sizeof(float);
    alBufferData(piece.buffer, format(), scratch.data(), static_cast<ALsizei>(bytes), reader.sample_rate());
    decoded_frames += frames;
    return piece;
}

void Stream::fill_from_start()
{
    for (const Piece& piece : ready) {
        idle.push_back(piece.buffer);
    }
    ready.clear();
    if (decoded_frames > 0) {
        decoded_frames = 0;
        at_end = !reader.rewind(); // a file that cannot go back plays no more
    }
    while (const auto piece = decode_piece()) {
        ready.push_back(*piece);
    }
}

int Stream::format() const { return reader.channels() == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32; }

FMOD_RESULT SystemCore::create_stream(const char* path, Sound** sound)
{
    auto stream = std::make_unique<Stream>();
    switch (stream->reader.open(path)) {
    case DecodeStatus::not_found: return FMOD_ERR_FILE_NOTFOUND;
    case DecodeStatus::bad_format: return FMOD_ERR_FORMAT;
    case DecodeStatus::ok: break;
    }
    uint64_t declared = stream->reader.declared_frames();
    if (declared == 0) {
        declared = count_frames(path);
    }
    stream->piece_frames = static_cast<size_t>(std::max(1, stream->reader.sample_rate() / pieces_per_second));
    stream->scratch.resize(stream->piece_frames * static_cast<size_t>(stream->reader.channels()));

    const OutputGuard held(*this);
    alGetError();
    alGenBuffers(stream_buffers, stream->buffers.data());
    stream->idle.assign(stream->buffers.begin(), stream->buffers.end());
    // The first second now: it proves the file holds audio, and the first playback starts at once.
    stream->fill_from_start();
    if (alGetError() != AL_NO_ERROR || stream->ready.empty()) {
        alDeleteBuffers(stream_buffers, stream->buffers.data());
        return FMOD_ERR_FORMAT;
    }
    auto created = std::make_unique<SoundState>();
    created->core = this;
    created->sample_rate = stream->reader.sample_rate();
    created->frames = stream->at_end ? stream->decoded_frames : declared;
    created->stream = std::move(stream);
    *sound = created.get();
    sounds.push_back(std::move(created));
    if (!output->manual() && !feeder.joinable()) {
        feeder = std::jthread([this](std::stop_token stop) { feeder_loop(stop); });
    }
    return FMOD_OK;
}

void SystemCore::queue_stream_start(Voice& voice)
{
    SoundState& sound = *voice.sound;
    Stream& stream = *sound.stream;
    if (stream.ready.empty()) {
        stream.fill_from_start(); // the start is not still waiting from when the sound was made
    }
    for (const Stream::Piece& piece : stream.ready) {
        alSourceQueueBuffers(voice.source, 1, &piece.buffer);
    }
    stream.queued = std::move(stream.ready);
    stream.ready.clear();
    stream.played_frames = 0;
    if (stream.at_end) {
        sound.frames = stream.decoded_frames;
    }
}

FMOD_RESULT SystemCore::seek_stream(Voice& voice, uint64_t frame)
{
    Stream& stream = *voice.sound->stream;
    const auto held = guard();
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    alSourceStop(voice.source);
    alSourcei(voice.source, AL_BUFFER, 0);
    for (const Stream::Piece& piece : stream.queued) {
        stream.idle.push_back(piece.buffer);
    }
    stream.queued.clear();
    if (!stream.reader.seek(frame)) {
        end_voice(voice);
        return FMOD_ERR_FORMAT;
    }
    stream.at_end = false;
    stream.decoded_frames = frame;
    stream.played_frames = frame;
    while (const auto piece = stream.decode_piece()) {
        alSourceQueueBuffers(voice.source, 1, &piece->buffer);
        stream.queued.push_back(*piece);
    }
    alSourceRewind(voice.source);
    if (voice.paused_by_group || state == AL_PAUSED || voice.group->effectively_paused()) {
        voice.paused_by_group = true; // goes on when its group resumes
    } else {
        alSourcePlay(voice.source);
    }
    return FMOD_OK;
}

void SystemCore::feed_streams()
{
    for (Voice& voice : voices) {
        if (voice.active && voice.sound->stream != nullptr) {
            feed(voice);
        }
    }
}

void SystemCore::feed(Voice& voice)
{
    if (refills_held) {
        return;
    }
    Stream& stream = *voice.sound->stream;
    // Take back what has been heard...
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    const auto take_back_oldest = [&] {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice.source, 1, &buffer);
        stream.played_frames += stream.queued.front().frames;
        stream.idle.push_back(stream.queued.front().buffer);
        stream.queued.pop_front();
    };
    for (; processed > 0 && !stream.queued.empty(); --processed) {
        take_back_oldest();
    }
    // ...and queue what comes next in its place.
    const size_t heard_before = stream.queued.size();
    while (const auto piece = stream.decode_piece()) {
        alSourceQueueBuffers(voice.source, 1, &piece->buffer);
        stream.queued.push_back(*piece);
    }
    if (stream.at_end) {
        voice.sound->frames = stream.decoded_frames;
    }

    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) {
        return;
    }
    // The source stopped at the end of its queue: all it held before this call was heard, the pieces
    // just queued were not. At the file's end nothing was queued and the playback is over; otherwise it
    // ran dry (the refilling was held up too long), which is no end: it goes on from the new pieces.
    for (size_t i = 0; i < heard_before; ++i) {
        take_back_oldest();
    }
    if (stream.queued.empty()) {
        return;
    }
    if (voice.group->effectively_paused()) {
        alSourceRewind(voice.source); // waits for its group, as a playback started paused does
        voice.paused_by_group = true;
    } else {
        alSourcePlay(voice.source);
    }
}

void SystemCore::feeder_loop(std::stop_token stop)
{
    auto held = guard();
    // OpenAL calls go to the context current on the calling thread.
    output->make_current_on_this_thread();
    while (!stop.stop_requested()) {
        feed_streams();
        // Lets go of the lock while it waits.
        feeder_wake.wait_for(held, stop, feed_interval, [] { return false; });
    }
    OutputDevice::leave_this_thread();
}

// ---------------------------------------------------------------------------------------------------
// Routing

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

// ---------------------------------------------------------------------------------------------------
// Output clock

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

FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (system == nullptr) {
        return FMOD_ERR_INVALID_PARAM;
    }
    *system = new FMOD::System();
    return FMOD_OK;
}
