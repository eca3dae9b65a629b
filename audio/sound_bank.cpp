/*
 * Runs one audio system through its whole life: groups and effects are built, sounds loaded, music
 * and effect sounds played, and everything taken down again. init() comes first, since the loading
 * steps call through the system it makes; init_effects() also needs its music group, and
 * play_music() plays what load_music() stored. Music and effect sounds run through sibling groups
 * under the master group, so volume, pause, distortion and reverb can act on one without the
 * other. Setup steps report through check(), which keeps the latest code in the shared result, and
 * release() copes with a setup that stopped halfway.
 */
#include "audio/sound_bank.h"

#include <algorithm>
#include <cstdio>

// The message serves as a printf format with the code as its one argument, so it must hold exactly
// one %d and no other conversion.
bool SoundBank::check(FMOD_RESULT call_result, const char* message)
{
    result = call_result;
    if (result != FMOD_OK) {
        std::printf(message, result);
        return false;
    }
    return true;
}

// Stops at the first failure; what was made by then stays in its member for release() to take
// down.
bool SoundBank::init()
{
    if (!check(FMOD_System_Create(&system), "FMOD error! (%d) creation of FMOD system failure\n")) {
        return false;
    }
    // Remembered apart from the return value: when a group fails further down, the system has
    // still started and release() has to close it.
    system_initialised =
        check(system->init(32, FMOD_INIT_NORMAL, nullptr), "FMOD error! (%d) initialization of FMOD system failure\n");
    // The && chain fixes the order: both groups must exist before they can be hung under the
    // master group.
    return system_initialised &&
           check(system->createChannelGroup(nullptr, &music_channel_group),
                 "FMOD error! (%d) music_channel_group group error\n") &&
           check(system->createChannelGroup(nullptr, &effects_channel_group),
                 "FMOD error! (%d) effects_channel_group group error\n") &&
           check(system->getMasterChannelGroup(&master_channel_group),
                 "FMOD error! (%d) master_channel_group group error\n") &&
           check(master_channel_group->addGroup(music_channel_group, true, nullptr),
                 "FMOD error! (%d) master_channel_group group error\n") &&
           check(master_channel_group->addGroup(effects_channel_group, true, nullptr),
                 "FMOD error! (%d) master_channel_group group error\n");
}

bool SoundBank::load_sounds()
{
    struct Effect {
        const char* path;
        FMOD::Sound** sound;
        const char* message;
    };
    // Four of the effects share one file, yet each gets a sound object of its own, so release()
    // can release every pointer in its list once.
    const Effect effects[] = {
        {"data/audio/134768_player_hit.wav", &sound_player_hit,
         "FMOD error! (%d) creating sound_player_hit FMOD failure\n"},
        {"data/audio/345551_enemy_Spawn.wav", &sound_boss_hit,
         "FMOD error! (%d) creating sound_boss_hit FMOD failure\n"},
        {"data/audio/345551_enemy_Spawn.wav", &sound_boss_death,
         "FMOD error! (%d) creating sound_boss_death FMOD failure\n"},
        {"data/audio/player_death_106595_119456.wav", &sound_player_death,
         "FMOD error! (%d) creating sound_player_death FMOD failure\n"},
        {"data/audio/345551_enemy_Spawn.wav", &sound_enemy_hit,
         "FMOD error! (%d) creating sound_enemy_hit FMOD failure\n"},
        {"data/audio/345551_enemy_Spawn.wav", &sound_structure_death,
         "FMOD error! (%d) creating sound_structure_death FMOD failure\n"},
        {"data/audio/13750_198850_perfect_timing.wav", &sound_perfect_timing,
         "FMOD error! (%d) creating sound_perfect_timing FMOD failure\n"},
        {"data/audio/13750_good_timing.aif", &sound_good_timing,
         "FMOD error! (%d) creating sound_good_timing FMOD failure\n"},
        {"data/audio/13750__bad_timing.wav", &sound_bad_timing,
         "FMOD error! (%d) creating sound_bad_timing FMOD failure\n"},
    };
    for (const Effect& effect : effects) {
        // The first file that fails ends the loading; the pointers after it stay null, which
        // release() skips.
        if (!check(system->createSound(effect.path, FMOD_DEFAULT, nullptr, effect.sound), effect.message)) {
            return false;
        }
    }
    return true;
}

bool SoundBank::load_music(std::string path, bool stream)
{
    return check(system->createSound(path.c_str(), stream ? FMOD_CREATESTREAM : FMOD_DEFAULT, nullptr, &music),
                 "FMOD error! (%d) creating sound FMOD failure\n");
}

bool SoundBank::init_effects()
{
    // Both effects go in at index 0, so the reverb, added second, takes that place and moves the
    // distortion one further along.
    if (!check(system->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &dsp_distortion),
               "FMOD error! (%d) creation of DSP distortion of FMOD system failure\n") ||
        !check(system->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &dsp_reverb),
               "FMOD error! (%d) creation of DSP reverb of FMOD system failure\n") ||
        !check(music_channel_group->addDSP(0, dsp_distortion),
               "FMOD error! (%d) addition of DSP distortion to music channel\n") ||
        !check(music_channel_group->addDSP(0, dsp_reverb),
               "FMOD error! (%d) addition of DSP reverb to music channel\n")) {
        return false;
    }
    // Both start bypassed, which leaves the music unchanged until set_effects_bypass(false). These
    // two codes land in result but do not alter the answer.
    result = dsp_distortion->setBypass(true);
    result = dsp_reverb->setBypass(true);
    return true;
}

void SoundBank::update() { system->update(); }

void SoundBank::play_music()
{
    FMOD::Channel* channel = nullptr;
    // Started without a group, the channel plays under the master group; the move to the music
    // group below is what puts it under the music volume, the pause and the two effects.
    result = system->playSound(music, nullptr, false, &channel);
    if (result != FMOD_OK) {
        // Standard output carries the game's progress lines only; this failure is an error.
        std::fprintf(stderr, "FMOD error! (%d) playing music\n", result);
        // Null tells move_music_to() and music_heard_ms() that there is no music to act on.
        music_channel = nullptr;
        return;
    }
    music_channel = channel;
    music_channel->setChannelGroup(music_channel_group);
}

bool SoundBank::set_music_tempo(float tempo)
{
    return check(music->setTempo(tempo), "FMOD error! (%d) setting the music's tempo\n");
}

void SoundBank::move_music_to(double ms)
{
    // A channel that has played to its end cannot be moved, so a new playback is started first and
    // then sent to the wanted point.
    if (!is_playing(music_channel)) {
        play_music();
        if (music_channel == nullptr) {
            return;
        }
    }
    unsigned int length = 0;
    music->getLength(&length, FMOD_TIMEUNIT_MS);
    // The target is held between 0 and the last millisecond: in a song of 10000 ms, 12000 becomes
    // 9999 and -50 becomes 0. With a length of 0 both bounds are 0, which keeps the clamp valid.
    const double at = std::clamp(ms, 0.0, length > 0 ? length - 1.0 : 0.0);
    music_channel->setPosition(static_cast<unsigned int>(at), FMOD_TIMEUNIT_MS);
}

// The result code is the answer, not the flag the call fills in: a channel counts as live while
// its handle is still accepted.
bool SoundBank::is_playing(FMOD::Channel* channel)
{
    // A channel that was never started is not live.
    return channel != nullptr && channel->isPlaying(&playing_flag) == FMOD_OK;
}

void SoundBank::set_effects_bypass(bool bypass)
{
    dsp_distortion->setBypass(bypass);
    dsp_reverb->setBypass(bypass);
}

void SoundBank::set_effects_mix(float strength)
{
    // A strength of 0.6 gives pre-wet 0.2, post-wet 0.6 and dry 0.4; at 0 only the dry signal is
    // left. The mix is set whether or not the effects are bypassed.
    dsp_distortion->setWetDryMix(strength / 3.f, strength, 1.f - strength);
    dsp_reverb->setWetDryMix(strength / 3.f, strength, 1.f - strength);
}

// Pausing the group rather than the channel leaves the effect sounds running, as they have their
// own group.
void SoundBank::set_music_paused(bool paused) { music_channel_group->setPaused(paused); }

void SoundBank::get_music_length(unsigned int* length, FMOD_TIMEUNIT time_unit) { music->getLength(length, time_unit); }

// Every event starts a new playback through the master group and stops nothing.
// Effects play through their own group (which carries nothing but its volume) under the master group.
void SoundBank::play_effect(FMOD::Sound* sound)
{
    system->playSound(sound, effects_channel_group, false, &effects_channel);
}

void SoundBank::set_volumes(int master_percent, int music_percent, int effects_percent)
{
    // init() fetches the master group after making the other two, so this one test covers all
    // three groups.
    if (system == nullptr || master_channel_group == nullptr) {
        return;
    }
    // Percentages outside 0 to 100 are held to that range: 35 gives 0.35, 150 gives 1.
    const auto fraction = [](int percent) { return static_cast<float>(std::clamp(percent, 0, 100)) / 100.f; };
    master_channel_group->setVolume(fraction(master_percent));
    music_channel_group->setVolume(fraction(music_percent));
    effects_channel_group->setVolume(fraction(effects_percent));
}

// These differ only in the sound they pass on. The boss hit, enemy hit, boss death and structure
// death sound alike, since load_sounds() reads them from the same file.
void SoundBank::play_player_hit() { play_effect(sound_player_hit); }
void SoundBank::play_boss_hit() { play_effect(sound_boss_hit); }
void SoundBank::play_enemy_hit() { play_effect(sound_enemy_hit); }
void SoundBank::play_boss_death() { play_effect(sound_boss_death); }
void SoundBank::play_player_death() { play_effect(sound_player_death); }
void SoundBank::play_structure_death() { play_effect(sound_structure_death); }
void SoundBank::play_perfect_timing() { play_effect(sound_perfect_timing); }
void SoundBank::play_good_timing() { play_effect(sound_good_timing); }
void SoundBank::play_bad_timing() { play_effect(sound_bad_timing); }

// Goes from the dependent objects to the system: effects, then sounds, then the system that made
// them. Released pointers are set to null, so they are not released twice.
bool SoundBank::release()
{
    // After a failed start some objects were never made: only what exists is released.
    if (music_channel_group != nullptr) {
        // An effect leaves the group before its own release, because FMOD refuses to release one
        // that is still attached.
        if (dsp_distortion != nullptr) {
            result = music_channel_group->removeDSP(dsp_distortion);
        }
        if (dsp_reverb != nullptr) {
            result = music_channel_group->removeDSP(dsp_reverb);
        }
    }
    if (dsp_distortion != nullptr) {
        result = dsp_distortion->release();
        dsp_distortion = nullptr;
    }
    if (dsp_reverb != nullptr) {
        result = dsp_reverb->release();
        dsp_reverb = nullptr;
    }

    struct Release {
        FMOD::Sound** sound;
        const char* message;
    };
    const Release sounds[] = {
        {&music, "FMOD error! (%d) error releasing music\n"},
        {&sound_player_hit, "FMOD error! (%d) error releasing sound_player_hit\n"},
        {&sound_boss_hit, "FMOD error! (%d) error releasing sound_boss_hit\n"},
        {&sound_enemy_hit, "FMOD error! (%d) error releasing sound_enemy_hit\n"},
        {&sound_boss_death, "FMOD error! (%d) error releasing sound_boss_death\n"},
        {&sound_player_death, "FMOD error! (%d) error releasing sound_player_death\n"},
        {&sound_structure_death, "FMOD error! (%d) error releasing sound_structure_death\n"},
        {&sound_perfect_timing, "FMOD error! (%d) error releasing sound_perfect_timing\n"},
        {&sound_good_timing, "FMOD error! (%d) error releasing sound_good_timing\n"},
        {&sound_bad_timing, "FMOD error! (%d) error releasing sound_bad_timing\n"},
    };
    for (const Release& r : sounds) {
        if (*r.sound == nullptr) {
            continue;
        }
        // A failure returns with this pointer still set and the earlier ones null, so another call
        // takes up again at the same sound.
        if (!check((*r.sound)->release(), r.message)) {
            return false;
        }
        *r.sound = nullptr;
    }

    if (system != nullptr) {
        // A system whose start failed has nothing to close, and is released all the same.
        const bool closed = !system_initialised || check(system->close(), "FMOD error! (%d) error closing system\n");
        // Runs even when closing failed; both outcomes are looked at only after the members have
        // been reset.
        const bool released = check(system->release(), "FMOD error! (%d) error releasing system\n");
        system = nullptr;
        system_initialised = false;
        if (!closed || !released) {
            return false;
        }
    }
    // The handles belonged to the system.
    music_channel = effects_channel = nullptr;
    music_channel_group = effects_channel_group = master_channel_group = nullptr;
    return true;
}

std::optional<double> SoundBank::music_heard_ms()
{
    double position = 0.0, latency = 0.0;
    if (music_channel == nullptr || music_channel->getPositionAndLatency(&position, &latency) != FMOD_OK) {
        return std::nullopt;
    }
    // Both values are in seconds: position 12.5 and latency 0.04 give 12460 ms. Right after the
    // start the latency can exceed the position, and the answer is then negative.
    return (position - latency) * 1000.0;
}
