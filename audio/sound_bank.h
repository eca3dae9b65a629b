#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/audio/audio_system.h"

// The audio of one song level: its own audio system, nine effect sounds, the music, and a distortion
// and a reverb on the music (bypassed until the level turns them on when the ship is badly hurt).
class SoundBank {
public:
    SoundBank() = default;
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    bool init();
    bool load_sounds();
    // A streamed song is read as it plays (a player's long song), else it is decoded whole first.
    bool load_music(std::string path, bool stream = false);
    bool init_effects();
    void update();

    void play_music();
    // The music at `tempo` times its pace, its pitch kept (a streamed song only); false when it cannot be.
    bool set_music_tempo(float tempo);
    // The music from that point (ms) on, started again when it had played to its end.
    void move_music_to(double ms);
    FMOD::Channel* get_music_channel() { return music_channel; }
    bool is_playing(FMOD::Channel* channel);
    void set_effects_bypass(bool bypass);
    // Strength s: pre-wet s / 3, post-wet s, dry 1 - s, on both effects.
    void set_effects_mix(float strength);
    void set_music_paused(bool paused);
    // The player's volumes, in percent: the master group, the music's, the effects'.
    void set_volumes(int master_percent, int music_percent, int effects_percent);
    void get_music_length(unsigned int* length, FMOD_TIMEUNIT time_unit);
    // Where in the music the player hears it now (ms): its playback position less the output's latency.
    // None while the music is not playing, or when the output cannot say (tests' hand-rendered mix).
    std::optional<double> music_heard_ms();

    void play_player_hit();
    void play_boss_hit();
    void play_enemy_hit();
    void play_boss_death();
    void play_player_death();
    void play_structure_death();
    void play_perfect_timing();
    void play_good_timing();
    void play_bad_timing();

    bool release();

    FMOD_RESULT result = FMOD_OK;
    // Where isPlaying writes its answer; nothing reads it.
    bool playing_flag = false;
    FMOD::Channel* music_channel = nullptr;
    // The most recent effect's channel.
    FMOD::Channel* effects_channel = nullptr;
    FMOD::Sound* sound_player_hit = nullptr;
    FMOD::Sound* music = nullptr;
    FMOD::Sound* sound_boss_hit = nullptr;
    FMOD::Sound* sound_enemy_hit = nullptr;
    FMOD::Sound* sound_boss_death = nullptr;
    FMOD::Sound* sound_player_death = nullptr;
    FMOD::Sound* sound_structure_death = nullptr;
    FMOD::Sound* sound_perfect_timing = nullptr;
    FMOD::Sound* sound_good_timing = nullptr;
    FMOD::Sound* sound_bad_timing = nullptr;
    FMOD::System* system = nullptr;
    FMOD::DSP* dsp_distortion = nullptr;
    FMOD::DSP* dsp_reverb = nullptr;
    FMOD::ChannelGroup* music_channel_group = nullptr;
    // Made and attached under the master group; the effects play through it.
    FMOD::ChannelGroup* effects_channel_group = nullptr;
    FMOD::ChannelGroup* master_channel_group = nullptr;

private:
    // Whether the system started: only a started system is closed before it is released.
    bool system_initialised = false;
    // Stores the result; on a failure prints the message (with the code) and answers false.
    bool check(FMOD_RESULT call_result, const char* message);
    void play_effect(FMOD::Sound* sound);
};
