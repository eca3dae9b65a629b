// Private to the audio system: only the sources in platform/audio include this header.
#pragma once
// What lies behind the classes of audio_system.h. A System keeps its state in a SystemCore; the objects
// it hands out (sounds, channels, groups, effects) are made as the *State types below, which derive from
// the public classes, so the system's own code reaches any of them through state_of().
//
// The sources split the work by job:
//   audio_system.cpp  the System and Sound calls: opening and closing the system, making and freeing sounds
//   voices.cpp        taking, starting and ending voices, where they are; the Channel calls
//   streams.cpp       streamed sounds: decoding pieces, queueing them, the feeder thread
//   routing.cpp       groups and effects: the ChannelGroup and DSP calls, pause and volume propagation
//   output_clock.cpp  mixing the output up to now, rendering it when told to

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/output_device.h"
#include "platform/audio/sound_file.h"
#include "platform/audio/time_stretch.h"

namespace FMOD {

struct SoundState;
struct ChannelState;
struct ChannelGroupState;
struct DSPState;

// A streamed playback keeps four buffers of a quarter second queued, a second ahead of what is heard.
// Three stay queued while the fourth is refilled, so the refilling may be held up for three quarters of
// a second (a busy machine's scheduler, a long call of the game's holding the lock) before the music
// starves. A quarter second decodes in well under a millisecond, short enough to do under the lock.
constexpr int stream_buffers = 4;
constexpr int pieces_per_second = 4;

// A streamed sound: its open file and the OpenAL buffers its playback cycles through.
struct Stream {
    struct Piece {
        uint32_t buffer = 0;
        uint64_t frames = 0;
        // The frames of the sound they stand for: as many, or `tempo` times as many when stretched.
        double sound_frames = 0.0;
    };

    // Decodes the next piece into a free buffer; none when no buffer is free or the file has ended.
    std::optional<Piece> decode_piece();
    // Fills every free buffer, from the file's start, for the next playback.
    void fill_from_start();
    // The OpenAL format of the file's samples.
    int format() const;
    // Plays on at `tempo` times the file's pace, its pitch kept; what is already decoded is not changed.
    void set_tempo(double to);
    // The next pieces are decoded from the reader's place afresh (after a seek or a rewind).
    void restart_decoding();

    SoundFileReader reader;
    std::array<uint32_t, stream_buffers> buffers{};
    std::vector<uint32_t> idle; // free for the next piece
    std::deque<Piece> ready;    // decoded from the file's start, waiting for a playback
    std::deque<Piece> queued;   // on the playback's source, oldest first
    std::vector<float> scratch; // a piece as decoded, before OpenAL copies it
    size_t piece_frames = 0;
    // The sound's frames that this playback's pieces taken back from the source stood for (fractional when
    // stretched), counted from the sound's start.
    double played_frames = 0.0;
    uint64_t decoded_frames = 0; // from the file's start
    bool at_end = false;         // the file has nothing more to decode
    double tempo = 1.0;
    // Made with the first tempo other than 1; the reader's frames pass through it before OpenAL's buffers.
    std::unique_ptr<TimeStretch> stretch;
    std::vector<float> unstretched; // frames as the reader decoded them, on their way into the stretch
    bool reader_ended = false;      // the stretch has been given all the file had
};

// One OpenAL source and what it is playing.
struct Voice {
    uint32_t source = 0;
    uint32_t direct_filter = 0;
    SoundState* sound = nullptr;
    ChannelGroupState* group = nullptr;
    uint64_t generation = 0;
    bool active = false;
    bool paused_by_group = false;
};

struct SoundState : Sound {
    // Frees its OpenAL buffers (a streamed sound's included).
    void delete_buffers();

    SystemCore* core = nullptr;
    uint32_t buffer = 0;            // OpenAL buffer of a sound decoded whole
    std::unique_ptr<Stream> stream; // the open file and the buffers of a streamed sound
    uint64_t frames = 0;
    int sample_rate = 0;
};

struct ChannelState : Channel {
    // The voice while it still plays this handle's playback, null once that has ended.
    Voice* live_voice();

    SystemCore* core = nullptr;
    Voice* voice = nullptr;
    uint64_t generation = 0;
};

struct ChannelGroupState : ChannelGroup {
    bool effectively_paused() const;
    float effective_volume() const;
    // This group, or one above it, is `group`.
    bool routes_through(const ChannelGroupState* group) const;

    SystemCore* core = nullptr;
    ChannelGroupState* parent = nullptr;
    std::vector<DSPState*> dsps;
    bool paused = false;
    float volume = 1.f;
};

struct DSPState : DSP {
    // Frees its OpenAL effect, slot and send filter.
    void delete_objects();

    SystemCore* core = nullptr;
    ChannelGroupState* group = nullptr;
    uint32_t effect = 0; // OpenAL EFX effect
    uint32_t slot = 0;   // OpenAL auxiliary effect slot
    uint32_t send_filter = 0;
    bool bypass = false;
    float prewet = 1.f;
    float postwet = 1.f;
    float dry = 1.f;
};

// Every Sound, Channel, ChannelGroup and DSP a caller holds was made by a system as its state type.
inline SoundState& state_of(Sound& sound) { return static_cast<SoundState&>(sound); }
inline SoundState* state_of(Sound* sound) { return static_cast<SoundState*>(sound); }
inline ChannelState& state_of(Channel& channel) { return static_cast<ChannelState&>(channel); }
inline ChannelGroupState& state_of(ChannelGroup& group) { return static_cast<ChannelGroupState&>(group); }
inline ChannelGroupState* state_of(ChannelGroup* group) { return static_cast<ChannelGroupState*>(group); }
inline DSPState& state_of(DSP& dsp) { return static_cast<DSPState&>(dsp); }
inline DSPState* state_of(DSP* dsp) { return static_cast<DSPState*>(dsp); }

// A System's state and the work its calls share.
struct SystemCore {
    // The lock alone, for a call that makes no OpenAL call or makes the output current only when it needs
    // to (OutputGuard, below, does both).
    std::unique_lock<std::recursive_mutex> guard() { return std::unique_lock(lock); }

    // voices.cpp
    // Makes `count` voices on the output (the caller checks OpenAL's error state afterwards).
    void create_voices(int count);
    void delete_voices();
    // Starts a playback of the sound through the group on a voice taken for it; the handle names it.
    ChannelState* start_playback(SoundState& sound, ChannelGroupState& group);
    Voice* take_voice();
    void end_voice(Voice& voice);
    // Ends every playback of the sound.
    void end_voices_of(const SoundState& sound);
    bool voice_done(Voice& voice);
    // Frames of its sound the voice has played.
    uint64_t voice_position(Voice& voice);
    // Makes the first block of channel handles.
    void prepare_channel_handles();
    ChannelState* next_channel_handle(Voice& voice);

    // streams.cpp
    FMOD_RESULT create_stream(const char* path, Sound** sound);
    // Queues the stream's first second on the voice, which is about to start it.
    void queue_stream_start(Voice& voice);
    // Moves the voice's stream to that frame (a frame of the sound): drops what it has queued and reads on
    // from there.
    FMOD_RESULT seek_stream(Voice& voice, uint64_t frame);
    void feed_streams();
    void feed(Voice& voice);
    void feeder_loop(std::stop_token stop);

    // routing.cpp
    FMOD_RESULT create_dsp(FMOD_DSP_TYPE type, DSP** dsp);
    void apply_routing(Voice& voice);
    void apply_pause(Voice& voice);
    void reroute_group(const ChannelGroupState* group);

    // output_clock.cpp
    void keep_time();
    void mix_up_to_now();
    // Renders frames of the manual output's mix, topping the streams up as it goes.
    void render(float* stereo, int frames);

    bool initialised = false;
    std::unique_ptr<OutputDevice> output;
    std::vector<Voice> voices;
    std::vector<std::unique_ptr<SoundState>> sounds;
    std::vector<std::unique_ptr<ChannelGroupState>> groups;
    std::vector<std::unique_ptr<DSPState>> dsps;
    ChannelGroupState* master = nullptr;
    // Channel handles are never reused within a system, so a stale one can never name a newer
    // playback; they come from blocks made ahead of need.
    std::vector<std::unique_ptr<ChannelState[]>> handle_blocks;
    size_t handles_used = 0;

    // Held by every call, and by the feeder thread while it refills: OpenAL itself is safe to call
    // from two threads, the voices and the streams' queues are not.
    std::recursive_mutex lock;
    std::condition_variable_any feeder_wake; // wakes the feeder to stop
    // Refills the streams as they play, started with the first streamed sound (not on an output that
    // renders only when told to, where renderMix refills). Declared last: stopped before the rest goes.
    std::jthread feeder;
};

// How a call that touches OpenAL opens: it holds the system's lock for as long as it lasts, and makes the
// system's output the current OpenAL context, which every OpenAL call of the system goes to.
class OutputGuard {
public:
    explicit OutputGuard(SystemCore& core) : held(core.lock) { core.output->make_current(); }

private:
    std::lock_guard<std::recursive_mutex> held;
};

} // namespace FMOD
