/*
 * Parses short text patterns into timed notes and chord spans, which are appended to one shared
 * Song. Bars and sixteenths become beats here, four beats to a bar, and the Song converts beats to
 * sample positions. Chord spans come first: the bass, pad and arpeggio writers look them up by
 * beat, so the chords for a bar must be in place before those writers run over it, just as a
 * harmony needs its source notes. The pad writer also remembers its last voicing from call to
 * call, so the order of its calls shapes the result. Text that doesn't parse ends in an exception.
 */
#include "compose/score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "compose/dsp.h"

namespace compose {

namespace {

// Words separated by white space; '|' (a bar line, for the reader's eye) counts as white space.
std::vector<std::string> words(std::string text)
{
    std::replace(text.begin(), text.end(), '|', ' ');
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Reads a letter and an optional # or b starting at `at`, and leaves `at` on the first unread
// character. Callers parse the octave or the chord quality from there.
int pitch_class(const std::string& name, size_t& at)
{
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (at >= name.size() || name[at] < 'A' || name[at] > 'G') {
        throw std::invalid_argument("not a note name: " + name);
    }
    int pc = letters[name[at] - 'A'];
    ++at;
    if (at < name.size() && name[at] == '#') {
        ++pc;
        ++at;
    } else if (at < name.size() && name[at] == 'b') {
        --pc;
        ++at;
    }
    // Wraps the two edges: Cb gives -1 and becomes 11, B# gives 12 and becomes 0.
    return (pc + 12) % 12;
}

} // namespace

// Each position is computed from the grid origin, so rounding error doesn't build up over the
// song. At 120 bpm with an offset of 500 ms, beat 4 falls at 0.5 + 2.0 = 2.5 seconds, times the
// sample rate.
long Song::frame_at(double beat) const { return std::lround((offset_ms / 1000.0 + beat * 60.0 / bpm) * rate); }

long Song::frames() const { return std::lround(seconds * rate); }

int Writer::parse_pitch(const std::string& name)
{
    size_t at = 0;
    const int pc = pitch_class(name, at);
    if (at >= name.size())
        throw std::invalid_argument("note without octave: " + name);
    const int octave = std::stoi(name.substr(at));
    // Octave -1 starts at MIDI 0, hence the + 1: A4 is 12 * 5 + 9 = 69.
    return 12 * (octave + 1) + pc;
}

void Writer::melody(Voice v, int bar, int bars, const std::string& text, int transpose, double velocity)
{
    double beat = bar * 4.0;
    int steps = 0;
    for (const std::string& word : words(text)) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("no length in \"" + word + "\"");
        std::string name = word.substr(0, colon);
        const int sixteenths = std::stoi(word.substr(colon + 1));
        double vel = velocity;
        if (!name.empty() && name[0] == '^') {
            // Capped at full level: the default 0.8 becomes 1.0, and so does anything louder. The
            // prefix is then erased so that the rest of the word parses as a plain note or rest.
            vel = std::min(1.0, velocity + 0.2);
            name.erase(0, 1);
        } else if (!name.empty() && name[0] == '_') {
            vel = velocity * 0.7;
            name.erase(0, 1);
        }
        if (name != "r") {
            song.part(v).push_back({beat, sixteenths / 4.0, parse_pitch(name) + transpose, vel});
        }
        beat += sixteenths / 4.0;
        steps += sixteenths;
    }
    // Lengths are summed as whole sixteenths beside the fractional beat, so this comparison is
    // exact. Rests count too, so a short phrase has to be padded with r.
    if (steps != bars * 16) {
        throw std::invalid_argument("melody at bar " + std::to_string(bar) + " lasts " + std::to_string(steps) +
                                    " sixteenths, not " + std::to_string(bars * 16) + ": " + text);
    }
}

void Writer::harmony(Voice from, Voice to, int from_bar, int bars, int tonic, int steps, double velocity)
{
    static const int scale[7] = {0, 2, 4, 5, 7, 9, 11};
    const double begin = from_bar * 4.0;
    const double end = begin + bars * 4.0;
    // Collected apart from the part being read: if `from` and `to` are the same voice, appending
    // inside the loop would invalidate its iterators.
    std::vector<Note> added;
    for (const Note& n : song.part(from)) {
        if (n.beat < begin || n.beat >= end)
            continue;
        const int rel = n.pitch - tonic;
        // Floor rather than integer division, so that notes below the tonic keep pc within 0 to
        // 11: rel -1 gives octave -1 and pc 11.
        const int octave = static_cast<int>(std::floor(rel / 12.0));
        const int pc = rel - 12 * octave;
        int degree = 0;
        for (int d = 0; d < 7; ++d) {
            if (scale[d] <= pc)
                degree = d;
        }
        const int moved = degree + steps;
        // The same flooring carries a move below the tonic into the octave beneath. With tonic 0,
        // E4 (64) is octave 5, degree 2; three steps down give degree -1, which becomes octave 4,
        // degree 6, so the pitch is 48 + 11 = 59.
        const int moved_octave = octave + static_cast<int>(std::floor(moved / 7.0));
        const int moved_degree = moved - 7 * static_cast<int>(std::floor(moved / 7.0));
        Note h = n;
        // A note outside the scale (the raised leading tone over a major V) is harmonised from the
        // scale degree below it, which lands on a chord tone of that V.
        h.pitch = tonic + 12 * moved_octave + scale[moved_degree];
        h.velocity = velocity;
        added.push_back(h);
    }
    auto& part = song.part(to);
    part.insert(part.end(), added.begin(), added.end());
}

void Writer::chords(int bar, const std::string& symbols, int transpose)
{
    double beat = bar * 4.0;
    for (const std::string& word : words(symbols)) {
        std::string symbol = word;
        double length = 4.0;
        // The length comes off before the slash is looked for, because it stands last in the word:
        // C/E:2 must yield 2 beats, then bass E over C. Splitting at the slash first would take
        // the length away with the bass name.
        if (const size_t colon = symbol.find(':'); colon != std::string::npos) {
            length = std::stod(symbol.substr(colon + 1));
            symbol.erase(colon);
        }
        std::string over;
        if (const size_t slash = symbol.find('/'); slash != std::string::npos) {
            over = symbol.substr(slash + 1);
            symbol.erase(slash);
        }
        size_t at = 0;
        // The + 12 keeps the remainder from going negative for transpositions down to -12.
        const int root = (pitch_class(symbol, at) + transpose + 12) % 12;
        const std::string quality = symbol.substr(at);
        std::vector<int> intervals;
        if (quality.empty())
            intervals = {0, 4, 7};
        else if (quality == "m")
            intervals = {0, 3, 7};
        else if (quality == "7")
            intervals = {0, 4, 7, 10};
        else if (quality == "m7")
            intervals = {0, 3, 7, 10};
        else if (quality == "maj7")
            intervals = {0, 4, 7, 11};
        else if (quality == "sus2")
            intervals = {0, 2, 7};
        else if (quality == "sus4")
            intervals = {0, 5, 7};
        else if (quality == "add9")
            intervals = {0, 4, 7, 14};
        else if (quality == "madd9")
            intervals = {0, 3, 7, 14};
        else
            throw std::invalid_argument("unknown chord " + word);
        ChordSpan span;
        span.beat = beat;
        span.length = length;
        span.name = word;
        // Tones aren't wrapped to one octave, so they ascend from the root: Aadd9 gives 9, 13, 16,
        // 23. The arpeggio relies on these distances, and the bass and pad reduce the tones modulo
        // 12 themselves.
        for (int i : intervals)
            span.tones.push_back(root + i);
        span.bass = root;
        if (!over.empty()) {
            size_t o = 0;
            span.bass = (pitch_class(over, o) + transpose + 12) % 12;
        }
        song.chords.push_back(span);
        beat += length;
    }
}

// Finds the first span covering the beat, or null when there is none. The pointer refers into
// song.chords, so it must not be kept across a call that adds chords.
const ChordSpan* Writer::chord_at(double beat) const
{
    for (const ChordSpan& c : song.chords) {
        // The start is inclusive and the end exclusive, so a beat on a boundary belongs to the
        // chord that begins there. Shifting both edges by the same tiny amount keeps that true
        // when the beat is off by a rounding error.
        if (beat >= c.beat - 1e-9 && beat < c.beat + c.length - 1e-9)
            return &c;
    }
    return nullptr;
}

void Writer::drums(Voice v, int bar, int bars, const std::string& pattern, int pitch)
{
    std::string steps;
    for (char c : pattern) {
        if (c != '|')
            steps += c;
    }
    if (steps.size() != 16 && steps.size() != static_cast<size_t>(16 * bars)) {
        throw std::invalid_argument("drum pattern of " + std::to_string(steps.size()) + " steps: " + pattern);
    }
    for (int s = 0; s < 16 * bars; ++s) {
        // A single bar of 16 steps repeats through the modulo, while a full-length pattern is read
        // once.
        const char c = steps[static_cast<size_t>(s) % steps.size()];
        double vel = 0.0;
        if (c == 'x')
            vel = 0.85;
        else if (c == 'X')
            vel = 1.0;
        else if (c == 'o')
            vel = 0.5;
        else if (c != '.')
            throw std::invalid_argument(std::string("drum step '") + c + "'");
        if (vel > 0.0)
            hit(v, bar * 4.0 + s / 4.0, vel, pitch);
    }
}

void Writer::bass(int bar, int bars, const std::string& pattern, int octave, double gate)
{
    if (pattern.size() != 16)
        throw std::invalid_argument("bass pattern must have 16 steps: " + pattern);
    // Folds a pitch class into the twelve semitones from 4 below the octave's C to 7 above it,
    // which keeps roots in a low register. For octave 2 that is 32 to 43: E lands on 40, while A
    // would be 45 and drops to 33.
    auto place = [&](int pc) {
        int p = 12 * (octave + 1) + ((pc % 12) + 12) % 12;
        if (p > 12 * (octave + 1) + 7)
            p -= 12;
        return p;
    };
    for (int b = 0; b < bars; ++b) {
        for (int s = 0; s < 16; ++s) {
            const char c = pattern[static_cast<size_t>(s)];
            // A '-' that follows a note was already counted in that note's length, so it is passed
            // over here. One with no note before it in the bar is silent, since ties don't cross
            // the bar line.
            if (c == '.' || c == '-')
                continue;
            int len = 1;
            while (s + len < 16 && pattern[static_cast<size_t>(s + len)] == '-')
                ++len;
            const double beat = (bar + b) * 4.0 + s / 4.0;
            const ChordSpan* chord = chord_at(beat);
            if (!chord)
                throw std::invalid_argument("bass without a chord at bar " + std::to_string(bar + b));
            const int root = place(chord->bass);
            int pitch = root;
            switch (c) {
            case 'R': break;
            case 'O': pitch = root + 12; break;
            case 'L': pitch = root - 12; break;
            case 'F':
                // Built on the chord's root, not on a slash bass. Folding can put it below the
                // bass note, so it is lifted again: over E at 40, B folds to 35 and becomes 47.
                pitch = place(chord->tones[0] + 7);
                if (pitch < root)
                    pitch += 12;
                break;
            case 'T':
                // The second chord tone, whatever the quality: a sus2 chord gives its second here
                // and a sus4 its fourth.
                pitch = place(chord->tones[1]);
                if (pitch < root)
                    pitch += 12;
                break;
            case 'N': {
                // The end of this chord is the start of the next, so looking up that beat finds
                // it. After the last chord, or before a gap, the current root is played instead.
                const ChordSpan* next = chord_at(chord->beat + chord->length);
                pitch = next ? place(next->bass) : root;
                break;
            }
            default: throw std::invalid_argument(std::string("bass step '") + c + "'");
            }
            const double vel = (s % 4 == 0) ? 0.9 : 0.75;
            song.part(Voice::bass).push_back({beat, len / 4.0 * gate, pitch, vel});
        }
    }
}

void Writer::pad(int bar, int bars, double velocity)
{
    const double begin = bar * 4.0;
    const double end = begin + bars * 4.0;
    for (const ChordSpan& c : song.chords) {
        // Chords are chosen by where they start, and each one keeps its full length even if it
        // rings past the last bar.
        if (c.beat < begin - 1e-9 || c.beat >= end - 1e-9)
            continue;
        // Close-position candidates, one per rotation, the lowest tone between E3 and D#4.
        std::vector<int> best;
        double best_cost = 1e9;
        const size_t n = c.tones.size();
        for (size_t r = 0; r < n; ++r) {
            std::vector<int> v;
            int p = 52 + ((c.tones[r] - 52) % 12 + 12) % 12;
            v.push_back(p);
            for (size_t i = 1; i < n; ++i) {
                // Each further tone goes to the nearest octave above the one before, so the
                // voicing ascends. C major gives 60 64 67, 52 55 60 and 55 60 64.
                int q = c.tones[(r + i) % n] % 12;
                while (q <= v.back())
                    q += 12;
                v.push_back(q);
            }
            double cost = 0.0;
            // The cost is the total distance the voices travel, paired from the bottom up. From C
            // at 60 64 67 to F, the candidates 53 57 60, 57 60 65 and 60 65 69 cost 21, 9 and 3,
            // so the last wins.
            if (last_voicing.size() == v.size()) {
                for (size_t i = 0; i < v.size(); ++i)
                    cost += std::abs(v[i] - last_voicing[i]);
            } else {
                // With no earlier voicing, or one with a different number of tones, voices can't
                // be paired, so the candidate whose average lies closest to 64 is taken.
                double mean = 0.0;
                for (int q : v)
                    mean += q;
                cost = std::abs(mean / static_cast<double>(v.size()) - 64.0) * 3.0;
            }
            if (cost < best_cost) {
                best_cost = cost;
                best = v;
            }
        }
        last_voicing = best;
        for (int p : best)
            song.part(Voice::pad).push_back({c.beat, c.length, p, velocity});
    }
}

void Writer::arp(int bar, int bars, const std::string& order, int octave, int step, double velocity)
{
    const double begin = bar * 4.0;
    int k = 0;
    // k advances on rests as well, so the order string stays locked to the steps. `step` must be
    // positive for the loop to end, and `order` must not be empty, since its size is the divisor
    // below.
    for (double beat = begin; beat < begin + bars * 4.0 - 1e-9; beat += step / 4.0, ++k) {
        const char c = order[static_cast<size_t>(k) % order.size()];
        if (c == '.')
            continue;
        const ChordSpan* chord = chord_at(beat);
        if (!chord)
            throw std::invalid_argument("arp without a chord at bar " + std::to_string(bar));
        const int index = c - '0';
        const int n = static_cast<int>(chord->tones.size());
        // Digits beyond the chord's size wrap to its first tones an octave higher. For a C triad
        // at octave 5, digit 4 is tone 1 plus one octave: 72 + 0 + 4 + 12 = 88.
        const int pitch = 12 * (octave + 1) + (chord->tones[0] % 12) +
                          (chord->tones[static_cast<size_t>(index % n)] - chord->tones[0]) + 12 * (index / n);
        // Counted in steps, not beats: with `step` 2 the accent comes every two beats.
        const double accent = (k % 4 == 0) ? 1.0 : 0.8;
        song.part(Voice::arp).push_back({beat, step / 4.0, pitch, velocity * accent});
    }
}

void Writer::hit(Voice v, double beat, double velocity, int pitch, double length)
{
    song.part(v).push_back({beat, length, pitch, velocity});
}

// One note spans the whole build-up, so its length tells how long the rise lasts.
void Writer::riser(int bar, int bars) { hit(Voice::riser, bar * 4.0, 0.8, 60, bars * 4.0); }

void Writer::section(const std::string& name, int bar, int bars, bool kiai)
{
    song.sections.push_back({name, bar * 4.0, bars * 4.0, kiai});
}

} // namespace compose
