#pragma once
// The audio system the sound bank talks to: a system that mixes voices, sounds (decoded whole into
// memory, or streamed: decoded as they play), channels (one per started playback), channel groups that
// can be paused and carry effects, and two effects (distortion and reverb) with bypass and a wet/dry mix.
// Objects are created by the system and freed with their release() call; every call returns FMOD_OK or a
// failure code. Calls come from one thread (the game's); the system's own feeder thread only refills
// streams, under the system's lock.
//
// Built on OpenAL Soft (voices, mixing, EFX effects, output) and libsndfile (decoding). Without a sound
// card the system runs on a silent output that keeps real time, so voices still end when they should.

#include <memory>

using FMOD_RESULT = int;
enum : FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM = 1,  // a null pointer or a value out of range
    FMOD_ERR_INVALID_HANDLE = 2, // a channel whose playback has ended or was taken by a newer one
    FMOD_ERR_FILE_NOTFOUND = 3,  // the sound file cannot be opened
    FMOD_ERR_FORMAT = 4,         // the sound file cannot be decoded, or holds no audio
    FMOD_ERR_UNINITIALIZED = 5,  // the system has not been initialised (or was closed)
    FMOD_ERR_INITIALIZED = 6,    // init called twice
    FMOD_ERR_OUTPUT_INIT = 7,    // no output could be opened at all, not even the silent one
    FMOD_ERR_DSP_INUSE = 8,      // the effect is already in a group's chain
    FMOD_ERR_DSP_NOTFOUND = 9,   // the effect is not in this group's chain
    FMOD_ERR_DSP_TYPE = 10,      // an effect type the system does not offer
    FMOD_ERR_UNSUPPORTED = 11,   // a time unit or an operation the system does not offer
};

using FMOD_INITFLAGS = unsigned int;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

using FMOD_MODE = unsigned int;
// Sounds are decoded whole into memory and play once.
constexpr FMOD_MODE FMOD_DEFAULT = 0;
// The sound is read as it plays: createSound opens the file and decodes its first second (so a file that
// holds no audio is refused then), and a playback keeps a second of it queued, refilled as it is heard.
// A long song then costs well under a megabyte rather than 21 MB a minute of stereo, and starts at once.
// A streamed sound plays on one voice at a time: playing it again restarts it from its start, and the
// earlier playback ends (its channel answers FMOD_ERR_INVALID_HANDLE).
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;

using FMOD_TIMEUNIT = unsigned int;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 1;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 2;

enum FMOD_DSP_TYPE {
    FMOD_DSP_TYPE_DISTORTION = 9,
    FMOD_DSP_TYPE_SFXREVERB = 19,
};

namespace FMOD {

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;

// Tests and benchmarks render the mix themselves: while this is on, systems initialised afterwards
// output to a loopback device that advances only through System::renderMix.
void setManualRendering(bool on);

// Tests: while this is on, no stream is refilled, so a playback runs dry as it would on a machine held up
// for longer than its queue lasts.
void holdStreamRefills(bool on);

// Voices (OpenAL sources) held by every open system of the process: 32 while a song level's system is
// open, 0 once it is closed.
int live_voice_count();

} // namespace FMOD

FMOD_RESULT FMOD_System_Create(FMOD::System** system);

namespace FMOD {

// The system's state, and that of the objects it hands out, are private to platform/audio
// (audio_system_internal.h).
struct SystemCore;

class Sound {
public:
    // A streamed sound's length is the count its file declares until its playback has decoded the
    // whole file, then the count decoded (they differ only for an MP3 whose count is an estimate).
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT unit);
    // FMOD_CREATESTREAM for a streamed sound, FMOD_DEFAULT for one decoded whole.
    FMOD_RESULT getMode(FMOD_MODE* mode);
    // A streamed sound plays `tempo` times as fast (0.25..4) with its pitch kept, its playback in progress
    // from where it is heard; positions stay in the sound's own time. Unsupported for a sound decoded whole.
    FMOD_RESULT setTempo(float tempo);
    FMOD_RESULT release();

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

protected:
    // Made and freed by a System only.
    Sound() = default;
    ~Sound() = default;
};

// A handle to one playback. It stays valid while that playback lasts (paused counts), and answers
// FMOD_ERR_INVALID_HANDLE once it has ended, was stopped or its voice was taken for a newer playback.
class Channel {
public:
    // A stream plays until its file's end: running dry (its refilling held up for longer than its queue
    // lasts) is no end, it goes on from where it stopped.
    FMOD_RESULT isPlaying(bool* playing);
    // Where the playback is in its sound (a stream's too: in the whole sound, not in its queue), and how
    // much of the sound the output has yet to make heard (both in seconds of the sound, which a
    // stretched stream plays faster or slower than real time), as the output reports them
    // together; the silent output is mixed up to now first, and it and the wave writer have no latency.
    // Unsupported on an output that renders only when told to (tests'), whose position moves only with
    // their rendering.
    FMOD_RESULT getPositionAndLatency(double* position_seconds, double* latency_seconds);
    // Where the playback is in its sound as mixed so far, on any output (tests' included).
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT unit);
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    // Moves the playback to that point of its sound (a stream is read on from there).
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT unit);

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

protected:
    // Made and freed by a System only.
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup {
public:
    FMOD_RESULT addGroup(ChannelGroup* group, bool propagate_dsp_clock = true, void* connection = nullptr);
    // Inserts the effect into the group's chain at `index` (0 is the head of the chain).
    FMOD_RESULT addDSP(int index, DSP* dsp);
    FMOD_RESULT removeDSP(DSP* dsp);
    // Pauses exactly the playbacks routed through this group (and the groups under it); resuming
    // resumes only those the pause stopped.
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    // Scales what is played through this group (and the groups under it): 1 as it is, 0 silent. The
    // volumes of a group and of the groups above it multiply.
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);

    ChannelGroup(const ChannelGroup&) = delete;
    ChannelGroup& operator=(const ChannelGroup&) = delete;

protected:
    // Made and freed by a System only.
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP {
public:
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    // prewet scales what goes into the effect, postwet what comes out of it, dry the untouched signal.
    FMOD_RESULT setWetDryMix(float prewet, float postwet, float dry);
    FMOD_RESULT getWetDryMix(float* prewet, float* postwet, float* dry);
    FMOD_RESULT release();

    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;

protected:
    // Made and freed by a System only.
    DSP() = default;
    ~DSP() = default;
};

class System {
public:
    FMOD_RESULT init(int max_channels, FMOD_INITFLAGS flags, void* extra_driver_data);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    FMOD_RESULT createSound(const char* path, FMOD_MODE mode, void* extra_info, Sound** sound);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // Starts a new playback on a free voice (or the one nearest its end when all 32 are busy); a null
    // group means the master group.
    FMOD_RESULT playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel);
    // Each step of the screen that plays: on the silent output, mixes the time that has passed so that
    // voices end on time; tops up the streams (which the feeder thread does anyway, whatever the frame rate).
    FMOD_RESULT update();
    // Also stops and joins the feeder thread.
    FMOD_RESULT close();
    FMOD_RESULT release();

    // Renders frames of stereo float mix (only while manual rendering is on). Streams are topped up
    // before every quarter second rendered, so a streamed sound renders exactly as the same sound
    // decoded whole.
    FMOD_RESULT renderMix(float* stereo, int frames);
    // Playbacks in progress.
    int playingVoices();

    System();
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

private:
    std::unique_ptr<SystemCore> core;
};

} // namespace FMOD
