#pragma once
// The note data of a song: what each voice plays and when, in beats from the song's grid origin. The
// renderer turns it into sound and the charter turns the same notes into hit objects, so every circle
// sits on a sound that was really played.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace compose {

enum class Voice { kick, snare, clap, hat, open_hat, crash, tom, bass, pad, arp, lead, bell, riser, count };
constexpr int voice_count = static_cast<int>(Voice::count);

struct Note {
    double beat = 0.0;   // onset, beats from the grid origin
    double length = 0.0; // beats
    int pitch = 60;      // MIDI number (drums: a tuning hint)
    double velocity = 0.8;
};

// A chord held over a span of beats: its tones (MIDI numbers from C4 up) and the bass note's pitch class.
struct ChordSpan {
    double beat = 0.0;
    double length = 0.0;
    std::string name;
    std::vector<int> tones; // pitch classes, root first
    int bass = 0;           // pitch class
};

// A stretch of the form, used for the chart's density and the beatmap's bookmarks.
struct Section {
    std::string name; // intro, verse, pre, chorus, bridge, outro
    double beat = 0.0;
    double beats = 0.0;
    bool kiai = false;
};

// How a song's instruments sound: each song has its own colour.
struct Palette {
    double kick_top = 160.0, kick_bottom = 48.0, kick_decay = 0.24;
    double snare_tone = 185.0;
    int lead_voices = 1;      // detuned copies of the lead oscillator
    double lead_detune = 0.0; // cents between copies
    double lead_pulse = 0.5;  // pulse width; 0 = saw
    double lead_cutoff = 3500.0;
    double lead_vibrato = 15.0; // cents
    double lead_drive = 1.0;
    double arp_pulse = 0.3;
    double arp_cutoff = 4500.0;
    double pad_cutoff = 1800.0;
    double delay_beats = 0.75; // echo of lead and arp
    double reverb = 0.18;      // send level
    double pump = 0.45;        // sidechain depth under the kick
    // bus levels, in dB
    double drums_db = 0.0, bass_db = -5.5, pad_db = -13.0, arp_db = -16.0, lead_db = -6.0, bell_db = -13.0;
};

struct Song {
    // identity and files
    std::string title; // the song-select label
    std::string artist;
    std::string creator;
    std::string version; // Easy or Normal
    std::string folder;  // under data/songs/
    std::string audio_file;
    std::string background;
    std::string tags;
    int set_id = 0;
    int map_id = 0;
    bool mp3 = false;
    double boss_rate = 1.0; // boss health per second of music

    // time
    double bpm = 120.0;
    int offset_ms = 0;    // where beat 0 falls
    double seconds = 0.0; // audio length

    // difficulty settings written to the beatmap
    double hp = 3, cs = 4, od = 3, ar = 4, slider_multiplier = 1.0;
    double min_gap_beats = 1.0; // closest two objects may be, in beats

    Palette palette;
    uint64_t seed = 1;

    std::array<std::vector<Note>, voice_count> parts;
    std::vector<ChordSpan> chords;
    std::vector<Section> sections;

    std::vector<Note>& part(Voice v) { return parts[static_cast<int>(v)]; }
    const std::vector<Note>& part(Voice v) const { return parts[static_cast<int>(v)]; }
    double beat_ms() const { return 60000.0 / bpm; }
    double ms_at(double beat) const { return offset_ms + beat * beat_ms(); }
    long frame_at(double beat) const; // the sample a note on this beat starts at
    long frames() const;
};

// Writing helpers used by the compositions. Bars are 4 beats; steps are sixteenths.
class Writer {
public:
    explicit Writer(Song& song) : song(song) {}

    // Notes from text: "A4:4 C5:2 r:2 ^F5:4" = pitch and length in sixteenths, r a rest, ^ an
    // accent, _ a soft note. Throws when the text does not fill exactly `bars` bars.
    void melody(Voice v, int bar, int bars, const std::string& text, int transpose = 0, double velocity = 0.8);
    // A copy of the notes of `v` in [from_bar, from_bar + bars) moved diatonically by `steps` degrees of
    // the major scale on `tonic` (pitch class): a harmony line.
    void harmony(Voice from, Voice to, int from_bar, int bars, int tonic, int steps, double velocity);
    // Chord symbols, one per bar unless given a length in beats: "F Dm Bb:2 C:2 C/E".
    void chords(int bar, const std::string& symbols, int transpose = 0);
    // Drum steps: one character per sixteenth, bars joined by '|'. x hit, X accent, o soft, . nothing.
    void drums(Voice v, int bar, int bars, const std::string& pattern, int pitch = 60);
    // Bass from the chords: R root, O octave, F fifth, T third, L the root an octave down, N the next
    // chord's root, a step before it; '-' ties, '.' rests. The pattern repeats every bar.
    void bass(int bar, int bars, const std::string& pattern, int octave = 2, double gate = 0.85);
    // Sustained chord voicings, moving to the nearest inversion.
    void pad(int bar, int bars, double velocity = 0.6);
    // Chord tones broken in sixteenths (`step` sixteenths apart) after `order`: digits index the
    // chord's tones upwards across octaves, '.' rests.
    void arp(int bar, int bars, const std::string& order, int octave = 5, int step = 1, double velocity = 0.6);
    void hit(Voice v, double beat, double velocity = 0.9, int pitch = 60, double length = 0.25);
    void riser(int bar, int bars);
    void section(const std::string& name, int bar, int bars, bool kiai = false);

    static int parse_pitch(const std::string& name);

private:
    const ChordSpan* chord_at(double beat) const;
    Song& song;
    std::vector<int> last_voicing;
};

} // namespace compose
