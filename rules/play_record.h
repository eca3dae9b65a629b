#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// How a press was judged: by how far it was from its circle's beat.
enum class Grade { perfect, good, bad };
// "perfect", "good", "bad".
const char* grade_name(Grade grade);

// One judged press: its circle's beat and how far from it the press came (positive: late).
struct JudgedPress {
    float beat_ms = 0.f;
    float error_ms = 0.f;
    Grade grade = Grade::perfect;
};

// What a song's play did, kept as it happens, for its results and its scores: every judged press, every
// circle let go, the best combo, a pause within the song and when the fight ended. It only records: the
// rules never read it back.
struct PlayRecord {
    std::vector<JudgedPress> presses;
    // The beats of the circles that passed the bad window unpressed, in the order they went.
    std::vector<float> missed_beats_ms;
    int32_t best_combo = 0;
    // Paused between the first circle's beat and the last's.
    bool paused = false;
    // The song time (ms) the fight was won or lost at; none while it goes on, or when it was left unfinished.
    std::optional<float> ended_at_ms;

    // Room for a song of that many circles, so that recording allocates nothing as it plays.
    void reserve(size_t circles);
    void judged(float beat_ms, float pressed_at_ms, Grade grade);
    void missed(float beat_ms) { missed_beats_ms.push_back(beat_ms); }
    void combo_reached(int32_t combo) { best_combo = combo > best_combo ? combo : best_combo; }
    // A pause at that song time marks the play only strictly between the first circle's beat and the last's:
    // a pause in the lead-in or after the last circle changes no judgement. Once marked it stays marked.
    void mark_paused(float song_time_ms, float first_beat_ms, float last_beat_ms);
    // The first end counts: nothing moves the fight on after it.
    void ended(float song_time_ms);
};
