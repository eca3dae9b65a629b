// The three songs, written out section by section. Melodies are in the Writer's text form: pitch and
// length in sixteenths, '|' between bars. Chords drive the bass, pads and arpeggios.
#include "compose/songs.h"

#include <string>

namespace compose {

namespace {

// Also becomes part of the folder name in marble_soda(), so changing it moves that song's output
// directory, not just its credit.
const std::string artist = "Zyndra Sound Lab";
const std::string creator = "Zyndra Charts";

// A tom run down the kit over the last two beats of a bar.
void tom_fill(Writer& w, int bar, double velocity = 0.8)
{
    // Offsets are in beats from the start of the bar and pair by index with the pitches below, so
    // both arrays need six entries. The spacing tightens from half a beat to a quarter beat at
    // beat 3. For bar 11 the hits run from beat 46.0 to 47.75, just short of bar 12.
    const double at[6] = {2.0, 2.5, 3.0, 3.25, 3.5, 3.75};
    const int pitch[6] = {57, 55, 52, 50, 47, 45};
    for (int i = 0; i < 6; ++i)
        w.hit(Voice::tom, bar * 4.0 + at[i], velocity, pitch[i]);
}

} // namespace

// 1. "Blend S": F major, 125 BPM. Bouncy bass, a square-wave tune, a bell answering it. The easy one.
Song blend_s()
{
    Song s;
    s.title = "Blend S";
    s.artist = artist;
    s.creator = creator;
    s.version = "Easy";
    // make() creates this directory under SONGS_DIR and writes audio_file and the beatmap inside
    // it.
    s.folder = "BlendS";
    s.audio_file = "BlendS.wav";
    s.background = "blends_background.jpg";
    s.tags = "zyndra original electropop bouncy square lead";
    s.set_id = 704211;
    s.map_id = 1590211;
    // Boss health per second of audio. make() multiplies it by the rendered length and truncates,
    // so 100 seconds at 1.0 gives 100 health. main() then fails the run unless ten times the beat
    // count is at least three times that, here 30 beats.
    s.boss_rate = 1.0;
    s.bpm = 125.0;
    s.offset_ms = 250;
    s.hp = 3;
    s.cs = 3.5;
    s.od = 3;
    s.ar = 4;
    s.slider_multiplier = 1.0;
    // Measured in beats, so its real length follows bpm: one beat at 125 BPM is 480 ms. make()
    // separately measures the smallest gap in the finished chart, which main() prints as min_gap.
    s.min_gap_beats = 1.0;
    s.seed = 0xB1E5D5;
    // A reference into s, so these settings travel with the returned Song.
    Palette& p = s.palette;
    p.kick_top = 150.0;
    p.kick_bottom = 50.0;
    p.kick_decay = 0.22;
    p.snare_tone = 190.0;
    p.lead_voices = 1;
    // A half-width pulse is a square wave. The two saw-led songs set 0.0 here and also set a
    // detune, which this song leaves alone because it has a single lead voice.
    p.lead_pulse = 0.5;
    p.lead_cutoff = 2800.0;
    p.lead_vibrato = 14.0;
    p.arp_pulse = 0.25;
    p.arp_cutoff = 3800.0;
    p.pad_cutoff = 1900.0;
    p.delay_beats = 0.75;
    p.reverb = 0.2;
    p.pump = 0.4;

    // Whatever is written through w has to end up in s, because s is all that is returned and all
    // that render() and chart_song() receive.
    Writer w(s);
    // One chord symbol per bar: eight symbols cover the eight bars that the verse passes to pad
    // and bass. Changing a section's length means changing its chord string too.
    const std::string verse_chords = "F Dm Bb C F Dm Bb C";
    const std::string chorus_chords = "Bb C Am Dm Bb C F F";
    // The lengths in each bar add up to 16, for example 4+2+2+4+2+2 in the first. Where a string
    // literal is split inside a bar, the space before the closing quote matters: without it two
    // notes would run together as "E5:4G5:6".
    const std::string verse_a =
        "A4:4 C5:2 A4:2 F5:4 E5:2 C5:2 | D5:6 C5:2 A4:4 r:4 | Bb4:4 D5:2 Bb4:2 F5:4 D5:2 F5:2 | E5:6 D5:2 C5:4 r:4 |"
        "A4:4 C5:2 A4:2 F5:4 G5:2 A5:2 | A5:4 G5:2 F5:2 D5:4 r:2 D5:2 | D5:2 F5:2 G5:4 F5:2 D5:2 Bb4:4 | C5:4 E5:4 "
        "G5:6 r:2";
    // Bars 1, 3 and 5 match verse_a and the others are varied. The last bar has no closing rest,
    // so the tune runs straight into the bridge.
    const std::string verse_b = "A4:4 C5:2 A4:2 F5:4 E5:2 C5:2 | F5:4 E5:2 D5:2 A4:4 r:4 | Bb4:4 D5:2 Bb4:2 F5:4 D5:2 "
                                "F5:2 | G5:4 E5:2 C5:2 D5:4 r:4 |"
                                "A4:4 C5:2 A4:2 F5:4 G5:2 A5:2 | C6:4 A5:2 F5:2 D5:4 r:2 D5:2 | D5:2 F5:2 G5:4 A5:2 "
                                "G5:2 F5:4 | C5:2 D5:2 E5:2 G5:2 Bb5:4 A5:2 G5:2";
    // Holds seven bars, not eight, and ends on a bar line. chorus_at() appends one of the two
    // endings below as the eighth bar, so dropping that final '|' would join two bars.
    const std::string chorus =
        "F5:4 F5:2 G5:2 F5:4 D5:4 | E5:4 E5:2 F5:2 G5:4 C5:4 | C6:4 A5:2 G5:2 E5:4 C5:4 | D5:2 E5:2 F5:4 A5:6 r:2 |"
        "Bb5:4 A5:2 G5:2 F5:4 D5:4 | G5:4 F5:2 E5:2 C5:4 E5:4 | F5:6 G5:2 A5:4 C6:4 |";
    // A5 is the third of the F chord, which leaves the chorus hanging so that another section can
    // follow. The other ending falls to F5, the root, and is kept for the last chorus.
    const std::string open_end = "A5:12 r:4";
    const std::string closed_end = "F5:12 r:4";

    // Each pattern has 16 characters, one per sixteenth of a bar, and covers the given number of
    // bars. The kick marks at positions 0, 6 and 8 therefore fall on beats 0, 1.5 and 2 of the
    // bar.
    auto verse_drums = [&](int bar, int bars) {
        w.drums(Voice::kick, bar, bars, "x.....x.x.......");
        w.drums(Voice::snare, bar, bars, "....x.......x...");
        w.drums(Voice::hat, bar, bars, "o.x.o.x.o.x.o.x.");
    };
    // The clap and snare share beats 1 and 3, counting from zero, and so sound as one layered
    // backbeat. The open hat fills the half-beats between the closed hats.
    auto chorus_drums = [&](int bar, int bars) {
        w.drums(Voice::kick, bar, bars, "X...X...X...X...");
        w.drums(Voice::clap, bar, bars, "....x.......x...");
        w.drums(Voice::snare, bar, bars, "....o.......o...");
        w.drums(Voice::hat, bar, bars, "x...x...x...x...");
        w.drums(Voice::open_hat, bar, bars, "..x...x...x...x.");
    };

    // Intro: pads and a rocking arpeggio, the bell's call, the kick creeping in.
    w.section("intro", 0, 4);
    // Pad, arp and bass calls name no chords of their own, so they depend on the chords laid over
    // the same bars. Each section sets its chords before calling them.
    w.chords(0, "F Dm Bb C");
    w.pad(0, 4, 0.55);
    w.arp(0, 4, "0120", 5, 2, 0.5);
    w.melody(Voice::bell, 0, 4,
             "A5:2 C6:2 F6:4 E6:2 C6:2 r:4 | D6:2 A5:2 F5:4 r:8 | F5:2 Bb5:2 D6:4 C6:2 Bb5:2 r:4 | E5:2 G5:2 C6:4 "
             "Bb5:2 G5:2 r:4");
    w.drums(Voice::kick, 2, 2, "o...o...o...o...");
    w.drums(Voice::hat, 2, 2, "..o...o...o...o.");
    w.bass(2, 2, "R---------------", 2, 0.95);
    // Start plus length gives the bar the riser leads into: 3 + 1 is bar 4, where the verse
    // begins. The other risers are placed the same way, so moving a section means moving its
    // riser.
    w.riser(3, 1);

    // Verse 1.
    w.section("verse", 4, 8);
    w.chords(4, verse_chords);
    // hit() takes an absolute beat, while the section calls take bars. Bar 4 starts at beat 4 * 4
    // = 16, and this number has to be changed by hand if the verse moves.
    w.hit(Voice::crash, 16.0, 0.8);
    w.pad(4, 8, 0.4);
    w.bass(4, 8, "R..R..R.O..R..F.", 2, 0.8);
    // Covers seven of the eight bars. Bar 11 is written out separately below, so that the snare
    // fill replaces the normal pattern instead of sounding on top of it, and the hat drops out on
    // the last beat to make room.
    verse_drums(4, 7);
    w.drums(Voice::kick, 11, 1, "x.....x.x.......");
    w.drums(Voice::snare, 11, 1, "....x...x.x.xxXX");
    w.drums(Voice::hat, 11, 1, "o.x.o.x.o.x.....");
    w.melody(Voice::lead, 4, 8, verse_a);

    // Chorus 1, ending open.
    auto chorus_at = [&](int bar, const std::string& end, bool harmony) {
        w.section("chorus", bar, 8, true);
        w.chords(bar, chorus_chords);
        w.hit(Voice::crash, bar * 4.0, 0.9);
        w.pad(bar, 8, 0.55);
        w.bass(bar, 8, "R.O.R.O.R.O.R.O.", 2, 0.7);
        w.arp(bar, 8, "0123", 5, 1, 0.35);
        chorus_drums(bar, 8);
        // Seven bars of tune plus the one-bar ending fill the eight bars of the section.
        w.melody(Voice::lead, bar, 8, chorus + end);
        // The harmony call has no notes of its own; it names the lead as its source over the same
        // bars, so the lead melody is written first. The 5 is F counted in semitones from C, the
        // key of the song.
        if (harmony)
            w.harmony(Voice::lead, Voice::bell, bar, 8, 5, -2, 0.5);
    };
    // Section positions are written by hand and must meet without gaps: this chorus fills bars 12
    // to 19 and the next verse starts at bar 20. Lengthening one section shifts all the bar and
    // beat numbers after it.
    chorus_at(12, open_end, false);

    // Verse 2: the tune bends its answers, the arpeggio joins.
    w.section("verse", 20, 8);
    w.chords(20, verse_chords);
    w.hit(Voice::crash, 80.0, 0.8);
    w.pad(20, 8, 0.4);
    w.bass(20, 8, "R..R..R.O..R..F.", 2, 0.8);
    w.arp(20, 8, "0121", 5, 2, 0.35);
    // Two bars without the kick: the tune and the bell-like arpeggio on their own for a moment.
    w.drums(Voice::snare, 20, 2, "....x.......x...");
    w.drums(Voice::hat, 20, 2, "o.x.o.x.o.x.o.x.");
    // Bars 22 to 26. With the two kickless bars before and the fill in bar 27 after, the drums add
    // up to the eight bars of the verse.
    verse_drums(22, 5);
    w.drums(Voice::kick, 27, 1, "x.....x.x.......");
    w.drums(Voice::snare, 27, 1, "....x...x.x.xxXX");
    w.drums(Voice::hat, 27, 1, "o.x.o.x.o.x.....");
    w.melody(Voice::lead, 20, 8, verse_b);

    // Bridge: the floor drops out, long notes over the pads, then the snare builds.
    w.section("bridge", 28, 4);
    w.chords(28, "Gm Am Bb C");
    w.hit(Voice::crash, 112.0, 0.9);
    // A single kick to land the downbeat, since the kick pattern stays out until bar 30.
    w.hit(Voice::kick, 112.0, 1.0);
    w.pad(28, 4, 0.6);
    w.bass(28, 2, "R---------------", 2, 0.95);
    w.bass(30, 2, "R.R.R.R.R.R.R.R.", 2, 0.6);
    w.arp(28, 4, "0213", 5, 1, 0.4);
    w.drums(Voice::kick, 30, 2, "x...x...x...x...");
    w.drums(Voice::snare, 30, 1, "........x...x...");
    // The roll doubles its rate halfway through, from eighths to sixteenths, and leads straight
    // into the chorus at bar 32.
    w.drums(Voice::snare, 31, 1, "x.x.x.x.xxxxXXXX");
    w.riser(30, 2);
    w.melody(Voice::lead, 28, 4, "D5:8 Bb4:8 | C5:8 E5:8 | F5:12 D5:4 | E5:4 G5:4 C6:8");

    chorus_at(32, open_end, false);
    // Starts where the previous chorus ends. This one resolves to F5 and adds the bell harmony, so
    // the repeat does not sound like a copy.
    chorus_at(40, closed_end, true);

    // Outro: the first verse line again, thinning out to the last chord.
    w.section("outro", 48, 5);
    w.chords(48, "F Dm Bb C F");
    w.hit(Voice::crash, 192.0, 0.8);
    w.pad(48, 5, 0.45);
    w.bass(48, 4, "R..R..R.O..R..F.", 2, 0.8);
    // The moving bass stops after four bars. The fifth bar has one held note under the final
    // chord, and the drum patterns end at bar 52 as well.
    w.bass(52, 1, "R---------------", 2, 1.0);
    w.arp(48, 4, "0121", 5, 2, 0.35);
    w.drums(Voice::kick, 48, 4, "x.......x.......");
    w.drums(Voice::snare, 48, 4, "....x.......x...");
    w.drums(Voice::hat, 48, 4, "o.x.o.x.o.x.o.x.");
    w.melody(Voice::lead, 48, 5,
             "A4:4 C5:2 A4:2 F5:4 E5:2 C5:2 | D5:6 C5:2 A4:8 | Bb4:4 D5:4 F5:8 | E5:4 G5:4 C6:4 r:4 | F5:16");
    w.hit(Voice::kick, 208.0, 1.0);
    w.hit(Voice::crash, 208.0, 1.0);
    // Beat 208 is the start of bar 52, the last bar. Note number 89 is F6, the root of the closing
    // chord, held for four beats.
    w.hit(Voice::bell, 208.0, 0.7, 89, 4.0);
    // ms_at() gives milliseconds, hence the division. The last bar lasts 4 * 0.48 = 1.92 seconds
    // at 125 BPM, so 3.2 seconds leaves about 1.3 more for the final chord to ring out.
    s.seconds = s.ms_at(208.0) / 1000.0 + 3.2;
    return s;
}

// 2. "Marble Soda": A major, 150 BPM. Fizzing sixteenth arpeggios, a bright detuned-saw lead, a
// pre-chorus that climbs. Busier than the first.
Song marble_soda()
{
    Song s;
    s.title = "Marble Soda";
    s.artist = artist;
    s.creator = creator;
    s.version = "Normal";
    // Set before the folder, whose name is built from it. In the other order the folder would
    // carry whatever number the field held before.
    s.set_id = 704213;
    s.folder = std::to_string(s.set_id) + " " + artist + " - Marble Soda";
    s.audio_file = "Marble Soda.wav";
    s.background = "marblesoda_background.jpg";
    s.tags = "zyndra original synthpop bright arpeggio supersaw";
    s.map_id = 1590213;
    // One and a half health per second: a 100-second track would give the boss 150 health and need
    // at least 45 beats to pass the check in main().
    s.boss_rate = 1.5;
    s.bpm = 150.0;
    s.offset_ms = 180;
    s.hp = 4;
    s.cs = 4;
    s.od = 5;
    s.ar = 6;
    s.slider_multiplier = 1.4;
    // Half a beat at 150 BPM is 200 ms, less than half of the first song's 480 ms.
    s.min_gap_beats = 0.5;
    s.seed = 0x50DA;
    Palette& p = s.palette;
    p.kick_top = 170.0;
    p.kick_bottom = 52.0;
    p.kick_decay = 0.2;
    p.snare_tone = 200.0;
    p.lead_voices = 3;
    p.lead_detune = 14.0;
    p.lead_pulse = 0.0;
    p.lead_cutoff = 4200.0;
    p.lead_vibrato = 10.0;
    p.arp_pulse = 0.2;
    p.arp_cutoff = 6000.0;
    p.pad_cutoff = 2400.0;
    p.delay_beats = 0.75;
    p.reverb = 0.15;
    p.pump = 0.45;
    // The other two songs do not set this field and keep the default arpeggio level.
    p.arp_db = -17.0;

    Writer w(s);
    // E/G# is an E chord with G# in the bass, which makes the bass line step down A, G#, F# over
    // the first three bars.
    const std::string verse_chords = "A E/G# F#m D A E D E";
    const std::string pre_chords = "Bm C#m D E";
    const std::string chorus_chords = "D E C#m F#m D E A A";
    // Groups such as 3+3+2 put notes off the eighth-note grid while still filling half a bar, so a
    // changed length must be made up elsewhere in the same bar.
    const std::string verse_a = "E5:2 E5:2 C#5:2 E5:2 r:2 F#5:2 E5:2 C#5:2 | B4:3 C#5:3 B4:2 G#4:4 r:4 |"
                                "A4:2 C#5:2 F#5:2 E5:2 r:2 C#5:2 E5:2 F#5:2 | A5:3 F#5:3 E5:2 D5:4 r:4 |"
                                "E5:2 E5:2 C#5:2 E5:2 r:2 A5:2 G#5:2 E5:2 | F#5:3 E5:3 B4:2 E5:4 r:4 |"
                                "F#5:2 F#5:2 E5:2 D5:2 C#5:2 D5:2 E5:2 F#5:2 | G#5:4 E5:4 B4:4 r:4";
    // Differs from verse_a in bars 2, 4 and 8; a change to the shared bars has to be made in both
    // strings.
    const std::string verse_b = "E5:2 E5:2 C#5:2 E5:2 r:2 F#5:2 E5:2 C#5:2 | B4:2 C#5:2 E5:2 B4:2 G#4:4 r:4 |"
                                "A4:2 C#5:2 F#5:2 E5:2 r:2 C#5:2 E5:2 F#5:2 | A5:2 A5:2 F#5:2 E5:2 D5:2 E5:2 F#5:4 |"
                                "E5:2 E5:2 C#5:2 E5:2 r:2 A5:2 G#5:2 E5:2 | F#5:3 E5:3 B4:2 E5:4 r:4 |"
                                "F#5:2 F#5:2 E5:2 D5:2 C#5:2 D5:2 E5:2 F#5:2 | G#5:2 A5:2 B5:4 E5:4 r:4";
    const std::string pre = "D5:2 F#5:2 D5:2 B4:2 D5:4 F#5:4 | E5:2 G#5:2 E5:2 C#5:2 E5:4 G#5:4 |"
                            "F#5:2 A5:2 F#5:2 D5:2 F#5:2 A5:2 B5:2 C#6:2 | B5:8 G#5:4 E5:4";
    // Unlike the first song's chorus this holds all eight bars, ending included, and chorus_at()
    // appends nothing.
    const std::string chorus = "F#5:2 A5:2 A5:2 F#5:2 A5:3 B5:3 A5:2 | G#5:2 B5:2 B5:2 G#5:2 E5:4 r:4 |"
                               "E5:2 G#5:2 C#6:3 B5:3 G#5:2 E5:2 G#5:2 | A5:4 F#5:2 E5:2 C#5:4 r:4 |"
                               "F#5:2 A5:2 A5:2 F#5:2 A5:3 B5:3 C#6:2 | B5:3 G#5:3 E5:2 B5:4 E6:4 |"
                               "C#6:4 B5:2 A5:2 E5:2 C#5:2 E5:2 A5:2 | A5:12 r:4";

    // The second verse (with the arpeggio) drops the kick for its first two bars.
    auto verse_at = [&](int bar, const std::string& tune, bool second) {
        w.section("verse", bar, 8);
        w.chords(bar, verse_chords);
        w.hit(Voice::crash, bar * 4.0, 0.8);
        w.pad(bar, 8, 0.35);
        w.bass(bar, 8, "R..R..R.R.OR.RF.", 2, 0.8);
        if (second)
            w.arp(bar, 8, "02130213", 5, 1, 0.3);
        // Moves the start and shortens the length by the same amount, so the kick still ends with
        // the section. For the second verse at bar 24 it runs from bar 26 for 6 bars, up to bar
        // 32; the snare and hat play all eight.
        const int kickless = second ? 2 : 0;
        w.drums(Voice::kick, bar + kickless, 8 - kickless, "x..x..x...x..x..");
        w.drums(Voice::snare, bar, 8, "....x.......x...");
        w.drums(Voice::hat, bar, 8, "xoxoxoxoxoxoxoxo");
        w.melody(Voice::lead, bar, 8, tune);
    };
    auto pre_at = [&](int bar) {
        w.section("pre", bar, 4);
        w.chords(bar, pre_chords);
        w.pad(bar, 4, 0.5);
        w.bass(bar, 4, "R.R.R.R.R.R.R.R.", 2, 0.6);
        w.arp(bar, 4, "0123", 5, 1, 0.35);
        w.drums(Voice::kick, bar, 4, "x...x...x...x...");
        w.drums(Voice::snare, bar, 3, "....x.......x...");
        // The roll takes the fourth bar alone. The backbeat above and the open hat below stop
        // after three bars to leave it clear.
        w.drums(Voice::snare, bar + 3, 1, "x.x.x.x.xxxxXXXX");
        w.drums(Voice::open_hat, bar, 3, "..x...x...x...x.");
        w.riser(bar + 2, 2);
        w.melody(Voice::lead, bar, 4, pre);
    };
    auto chorus_at = [&](int bar, bool harmony) {
        w.section("chorus", bar, 8, true);
        w.chords(bar, chorus_chords);
        w.hit(Voice::crash, bar * 4.0, 0.9);
        w.pad(bar, 8, 0.5);
        w.bass(bar, 8, "R.O.R.O.R.O.R.ON", 2, 0.7);
        w.arp(bar, 8, "01232123", 6, 1, 0.3);
        w.drums(Voice::kick, bar, 8, "X...X...X...X...");
        w.drums(Voice::clap, bar, 8, "....x.......x...");
        w.drums(Voice::snare, bar, 8, "....o.......o...");
        w.drums(Voice::hat, bar, 8, "xoxoxoxoxoxoxoxo");
        w.drums(Voice::open_hat, bar, 8, "..x...x...x...x.");
        w.melody(Voice::lead, bar, 8, chorus);
        // The key is 9 here, which is A counted in semitones from C.
        if (harmony)
            w.harmony(Voice::lead, Voice::bell, bar, 8, 9, -2, 0.45);
    };

    // Intro: the arpeggio fizzes up alone, the bell rings the hook's outline, then the beat.
    w.section("intro", 0, 4);
    w.chords(0, "A E F#m D");
    w.pad(0, 4, 0.5);
    w.arp(0, 4, "0123", 5, 1, 0.45);
    w.melody(Voice::bell, 0, 4,
             "E6:2 C#6:2 A5:2 C#6:2 E6:4 r:4 | B5:2 G#5:2 E5:2 G#5:2 B5:4 r:4 |"
             "C#6:2 A5:2 F#5:2 A5:2 C#6:4 r:4 | D6:2 A5:2 F#5:2 A5:2 D6:2 E6:2 F#6:4");
    w.drums(Voice::hat, 0, 2, "..o...o...o...o.");
    w.drums(Voice::kick, 2, 2, "x...x...x...x...");
    w.drums(Voice::hat, 2, 2, "o.o.o.o.o.o.o.o.");
    w.bass(2, 2, "R.R.R.R.R.R.R.R.", 2, 0.5);
    w.riser(3, 1);

    // Each call starts where the one before it ends: 4 + 8 is 12, 12 + 4 is 16, 16 + 8 is 24. A
    // pre-chorus takes four bars, a verse or chorus eight.
    verse_at(4, verse_a, false);
    pre_at(12);
    chorus_at(16, false);
    verse_at(24, verse_b, true);
    pre_at(32);
    chorus_at(36, false);

    // Bridge: half time, long notes, the arpeggio thinned to a sparkle; the last two bars build.
    w.section("bridge", 44, 8);
    w.chords(44, "F#m D A E F#m D A E");
    w.hit(Voice::crash, 176.0, 0.9);
    w.pad(44, 8, 0.6);
    w.bass(44, 6, "R-------R---O---", 2, 0.9);
    w.bass(50, 2, "R.R.R.R.R.R.R.R.", 2, 0.6);
    // The dots leave gaps in the pattern, so half as many notes sound as in the full sixteenth
    // arpeggio.
    w.arp(44, 6, "0.2.1.3.", 6, 1, 0.3);
    w.drums(Voice::kick, 44, 6, "x.........x.....");
    // One snare per bar, in the middle, instead of the usual two. That is what makes the bridge
    // feel half as fast although the tempo is unchanged.
    w.drums(Voice::snare, 44, 6, "........x.......");
    w.drums(Voice::hat, 44, 6, "x...x...x...x...");
    w.drums(Voice::kick, 50, 2, "x...x...x...x...");
    // Starts the build in quarter notes and moves to eighths halfway. The next bar carries on in
    // eighths and ends in sixteenths.
    w.drums(Voice::snare, 50, 1, "x...x...x.x.x.x.");
    w.drums(Voice::snare, 51, 1, "x.x.x.x.xxxxXXXX");
    w.riser(50, 2);
    w.melody(Voice::lead, 44, 8,
             "C#5:8 A4:4 C#5:4 | F#5:12 E5:4 | E5:8 C#5:4 E5:4 | B4:16 |"
             "F#5:8 E5:4 C#5:4 | D5:8 F#5:4 A5:4 | C#6:8 B5:4 A5:4 | G#5:4 B5:4 E6:8");

    chorus_at(52, true);

    // Outro and the last chord.
    w.section("outro", 60, 5);
    w.chords(60, "A E D E A");
    w.hit(Voice::crash, 240.0, 0.8);
    w.pad(60, 5, 0.4);
    w.bass(60, 4, "R..R..R.R.OR.RF.", 2, 0.8);
    w.bass(64, 1, "R---------------", 2, 1.0);
    w.arp(60, 4, "0123", 5, 1, 0.3);
    w.drums(Voice::kick, 60, 4, "x...x...x...x...");
    w.drums(Voice::snare, 60, 4, "....x.......x...");
    w.drums(Voice::hat, 60, 4, "x.x.x.x.x.x.x.x.");
    w.melody(Voice::lead, 60, 5,
             "E5:2 E5:2 C#5:2 E5:2 r:2 F#5:2 E5:2 C#5:2 | B4:3 C#5:3 B4:2 G#4:4 r:4 |"
             "F#5:4 E5:4 D5:4 F#5:4 | E5:8 G#5:4 B5:4 | A5:16");
    w.hit(Voice::kick, 256.0, 1.0);
    w.hit(Voice::crash, 256.0, 1.0);
    // Note number 93 is A6, the root of the last chord, on the first beat of bar 64.
    w.hit(Voice::bell, 256.0, 0.7, 93, 4.0);
    s.seconds = s.ms_at(256.0) / 1000.0 + 3.0;
    return s;
}

// 3. "Pokemon Theme": D minor, 160 BPM, the finale. Galloping octave bass, tom fills, a driven saw
// lead, and a last chorus that lifts a whole tone into E minor.
Song pokemon_theme()
{
    Song s;
    s.title = "Pokemon Theme";
    s.artist = artist;
    s.creator = creator;
    s.version = "Normal";
    s.folder = "PokemonTheme";
    s.audio_file = "00_poketv1open.mp3";
    s.background = "pokemon_background.jpg";
    s.tags = "zyndra original finale driving rock synth";
    // write_audio() picks the encoder from this flag and not from the file name, so it has to
    // agree with the extension of audio_file.
    s.mp3 = true;
    s.set_id = 704214;
    s.map_id = 1590214;
    s.boss_rate = 2.0;
    s.bpm = 160.0;
    s.offset_ms = 120;
    s.hp = 5;
    s.cs = 4;
    s.od = 6;
    s.ar = 7;
    s.slider_multiplier = 1.6;
    // Half a beat at 160 BPM is 187.5 ms, so the same setting as in the second song comes out
    // slightly tighter here.
    s.min_gap_beats = 0.5;
    s.seed = 0xF17A1E;
    Palette& p = s.palette;
    p.kick_top = 180.0;
    p.kick_bottom = 46.0;
    p.kick_decay = 0.2;
    p.snare_tone = 175.0;
    p.lead_voices = 2;
    p.lead_detune = 8.0;
    p.lead_pulse = 0.0;
    p.lead_cutoff = 3600.0;
    p.lead_vibrato = 18.0;
    p.lead_drive = 1.8;
    p.arp_pulse = 0.35;
    p.arp_cutoff = 3500.0;
    p.pad_cutoff = 1600.0;
    p.delay_beats = 0.75;
    p.reverb = 0.2;
    p.pump = 0.5;

    Writer w(s);
    const std::string verse_chords = "Dm C Bb A Dm C Bb A";
    const std::string chorus_chords = "Bb C Dm F Bb C A A";
    const std::string verse_a = "D5:2 D5:2 F5:2 A5:2 G5:2 F5:2 E5:2 F5:2 | E5:4 C5:2 E5:2 G5:4 E5:4 |"
                                "F5:2 F5:2 D5:2 F5:2 Bb5:4 A5:2 G5:2 | A5:6 E5:2 C#5:4 r:4 |"
                                "D5:2 D5:2 F5:2 A5:2 D6:4 C6:2 A5:2 | G5:2 G5:2 E5:2 G5:2 C6:4 Bb5:2 G5:2 |"
                                "F5:2 G5:2 A5:2 Bb5:2 A5:2 G5:2 F5:2 D5:2 | E5:4 C#5:4 A4:4 r:4";
    // As in the second song, bars 2, 4 and 8 are the ones that differ from verse_a.
    const std::string verse_b = "D5:2 D5:2 F5:2 A5:2 G5:2 F5:2 E5:2 F5:2 | E5:2 E5:2 C5:2 E5:2 G5:2 A5:2 G5:4 |"
                                "F5:2 F5:2 D5:2 F5:2 Bb5:4 A5:2 G5:2 | A5:4 G5:2 F5:2 E5:4 r:4 |"
                                "D5:2 D5:2 F5:2 A5:2 D6:4 C6:2 A5:2 | G5:2 G5:2 E5:2 G5:2 C6:4 Bb5:2 G5:2 |"
                                "F5:2 G5:2 A5:2 Bb5:2 A5:2 G5:2 F5:2 D5:2 | E5:2 F5:2 G5:2 E5:2 C#5:4 r:4";
    const std::string chorus =
        "D5:4 F5:4 Bb5:6 A5:2 | G5:4 E5:4 C6:6 Bb5:2 | A5:4 F5:2 D5:2 A5:4 D6:4 | C6:6 A5:2 F5:4 r:4 |"
        "D6:4 C6:2 Bb5:2 F5:4 D5:4 | E5:2 G5:2 C6:4 E6:4 D6:4 | C#6:6 A5:2 E5:4 A5:4 | A5:12 r:4";

    // The second verse holds the kick back to the downbeats for its first two bars.
    auto verse_at = [&](int bar, const std::string& tune, bool second) {
        w.section("verse", bar, 8);
        w.chords(bar, verse_chords);
        w.hit(Voice::crash, bar * 4.0, 0.8);
        w.pad(bar, 8, 0.35);
        w.bass(bar, 8, "R.O.R.O.R.O.R.O.", 2, 0.7);
        w.arp(bar, 8, "0102", 5, 1, 0.28);
        // For the second verse at bar 20, bars 20 and 21 get one kick each and the full pattern
        // runs for 6 bars from bar 22. In the first verse this is zero, and the test below skips
        // the sparse pattern instead of asking for zero bars.
        const int held_back = second ? 2 : 0;
        if (second)
            w.drums(Voice::kick, bar, held_back, "x...............");
        w.drums(Voice::kick, bar + held_back, 8 - held_back, "x...x...x...x...");
        w.drums(Voice::snare, bar, 8, "....x.......x...");
        w.drums(Voice::hat, bar, 8, "x.x.x.x.x.x.x.x.");
        tom_fill(w, bar + 7);
        w.melody(Voice::lead, bar, 8, tune);
    };
    // The key is a shift in semitones and must reach the chords, the melody and the harmony alike,
    // or they would clash. Bass, pad and arpeggio need no shift of their own because they follow
    // the chords. With a key of 2, the opening Bb chord becomes C and the tune's first D5 becomes
    // E5.
    auto chorus_at = [&](int bar, int key, bool harmony) {
        w.section("chorus", bar, 8, true);
        w.chords(bar, chorus_chords, key);
        w.hit(Voice::crash, bar * 4.0, 0.9);
        // Sixteen beats are four bars, so this softer crash marks the middle of the chorus.
        w.hit(Voice::crash, bar * 4.0 + 16.0, 0.7);
        w.pad(bar, 8, 0.5);
        w.bass(bar, 8, "R.ROR.ROR.ROR.RO", 2, 0.7);
        w.arp(bar, 8, "0123", 5, 1, 0.33);
        w.drums(Voice::kick, bar, 8, "X...X...X...X.x.");
        w.drums(Voice::clap, bar, 8, "....x.......x...");
        w.drums(Voice::snare, bar, 8, "....x.......x...");
        w.drums(Voice::hat, bar, 8, "xoxoxoxoxoxoxoxo");
        w.drums(Voice::open_hat, bar, 8, "..x...x...x...x.");
        w.melody(Voice::lead, bar, 8, chorus, key);
        // The 5 stands for F major, which has the same notes as D minor. Shifted by 2 it becomes
        // 7, G major, which matches E minor in the same way.
        if (harmony)
            w.harmony(Voice::lead, Voice::bell, bar, 8, 5 + key, -2, 0.45);
    };

    // Intro: toms and a pulsing arpeggio on D minor, then the kit and a fanfare.
    w.section("intro", 0, 4);
    w.chords(0, "Dm Dm Bb A");
    w.pad(0, 4, 0.55);
    w.arp(0, 4, "0120", 5, 1, 0.4);
    // Pitch 45 is the lowest tom of tom_fill(), so the intro stays at the bottom of the kit.
    w.drums(Voice::tom, 0, 2, "x...x...x...x.x.", 45);
    w.bass(0, 2, "R---------------", 2, 0.95);
    w.bass(2, 2, "R.R.R.R.R.R.R.R.", 2, 0.6);
    w.drums(Voice::kick, 2, 2, "x...x...x...x...");
    w.drums(Voice::hat, 2, 2, "x.x.x.x.x.x.x.x.");
    w.drums(Voice::snare, 2, 1, "....x.......x...");
    w.drums(Voice::snare, 3, 1, "x.x.x.x.xxxxXXXX");
    w.riser(2, 2);
    // The 0 is the key shift, written out so that the argument after it can be given.
    w.melody(Voice::lead, 2, 2, "D5:4 F5:4 Bb5:8 | A5:4 C#6:4 E6:8", 0, 0.7);

    verse_at(4, verse_a, false);
    chorus_at(12, 0, false);
    verse_at(20, verse_b, true);
    chorus_at(28, 0, false);

    // Bridge: half time under long notes, then a snare roll into the key change.
    w.section("bridge", 36, 8);
    w.chords(36, "Gm Dm Bb A Gm Dm Bb A");
    w.hit(Voice::crash, 144.0, 0.9);
    w.pad(36, 8, 0.6);
    w.bass(36, 6, "R-------R-------", 2, 0.9);
    w.bass(42, 2, "R.R.R.R.R.R.R.R.", 2, 0.6);
    w.arp(36, 6, "0213", 5, 2, 0.4);
    w.drums(Voice::kick, 36, 6, "x.......x.x.....");
    w.drums(Voice::snare, 36, 6, "........x.......");
    w.drums(Voice::hat, 36, 6, "x...x...x...x...");
    w.drums(Voice::kick, 42, 2, "x...x...x...x...");
    w.drums(Voice::snare, 42, 1, "x.x.x.x.x.x.x.x.");
    // Sixteenths for the whole bar, twice the rate of the bar before, leading into bar 44.
    w.drums(Voice::snare, 43, 1, "xxxxxxxxXXXXXXXX");
    w.riser(42, 2);
    // Still written in D minor. The last bar repeats the end of the intro fanfare over the A
    // chord, and the new key arrives with the chorus that follows.
    w.melody(Voice::lead, 36, 8,
             "Bb5:8 G5:8 | A5:8 F5:4 D5:4 | F5:8 D5:4 F5:4 | E5:16 |"
             "D6:8 Bb5:8 | A5:8 D6:8 | F6:8 D6:4 Bb5:4 | A5:4 C#6:4 E6:8");

    chorus_at(44, 2, true);

    // Outro in the new key, and the last chord.
    w.section("outro", 52, 5);
    // These chords and the melody below are already spelled in E minor and take no key shift. If
    // the last chorus were moved to another key, both would have to be rewritten to match.
    w.chords(52, "Em C D B Em");
    w.hit(Voice::crash, 208.0, 0.8);
    w.pad(52, 5, 0.45);
    w.bass(52, 4, "R.O.R.O.R.O.R.O.", 2, 0.7);
    w.bass(56, 1, "R---------------", 2, 1.0);
    w.arp(52, 4, "0123", 5, 1, 0.3);
    w.drums(Voice::kick, 52, 4, "x...x...x...x...");
    w.drums(Voice::snare, 52, 4, "....x.......x...");
    w.drums(Voice::hat, 52, 4, "x.x.x.x.x.x.x.x.");
    // Runs from beat 222.0 to 223.75, right before the final hits at beat 224, and is louder than
    // the default used in the verses.
    tom_fill(w, 55, 0.9);
    w.melody(Voice::lead, 52, 5, "E5:4 G5:4 B5:8 | C6:8 G5:8 | A5:4 D6:4 F#5:8 | D#6:4 F#6:4 B5:8 | E5:16");
    w.hit(Voice::kick, 224.0, 1.0);
    w.hit(Voice::crash, 224.0, 1.0);
    // Note number 88 is E6, the root of E minor, and has to follow the outro's key if that
    // changes.
    w.hit(Voice::bell, 224.0, 0.7, 88, 4.0);
    // The last bar lasts 1.5 seconds at 160 BPM, which leaves 1.7 seconds of tail after it.
    s.seconds = s.ms_at(224.0) / 1000.0 + 3.2;
    return s;
}

} // namespace compose
