#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_system.h"

// The music of the song selected in song select, played from its preview point and started again there
// when it ends. It has an audio system of its own, opened with the first preview; without an output the
// previews are silent and the screen works as ever.
class SongPreview {
public:
    SongPreview() = default;
    SongPreview(const SongPreview&) = delete;
    SongPreview& operator=(const SongPreview&) = delete;
    ~SongPreview();

    // How loud the previews play, 0..1 (the player's master and music volumes together).
    void set_volume(float volume);
    // Plays a song's audio from `from_ms` (a negative one: from 40 % of its length), replacing any other.
    // False only when the file cannot be decoded (no output to play on is not the file's fault).
    bool play(const std::string& audio_path, int from_ms);
    void stop();
    // Each step of the screen: keeps the output mixing and starts the preview again when it ended.
    void update();
    bool is_playing();
    // Plays this and the next previews at `tempo` times their pace, their pitch kept.
    void set_tempo(float tempo);
    // Where in its song the preview is heard now (ms); none while nothing plays.
    std::optional<int> heard_ms();
    // The previewed song's length (ms; 0 while nothing plays).
    int length_ms();
    // Moves the preview that far on (or back, when negative) in its song, held within it.
    void move_by(int ms);
    // The file being previewed (empty: none).
    const std::string& audio_path() const { return path; }
    // The preview's own audio system (null before the first preview), for tests to render its mix.
    FMOD::System* audio_system() { return system; }

private:
    void start_playback();

    FMOD::System* system = nullptr;
    bool system_failed = false;
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    std::string path;
    unsigned int start_ms = 0;
    float volume = 1.f;
    float tempo = 1.f;
};

// Where a beatmap's preview starts (its PreviewTime), -1 when it gives none or cannot be read.
int preview_start_of(const std::string& beatmap_path);
