// Charting: every hit object is an onset of the note data (a kick, a snare or clap, a tom, a lead
// note) that the rendered mix makes clearly heard. Sliders ride long lead notes, spinners the crash
// that opens the bridge and the last chord. Directions follow the music in phrases: in a melodic phrase
// the tune's steps and leaps pick the side, in a drum phrase the kick and the snare each keep a side.
#include "compose/chart.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "beatmap/beat_timeline.h"
#include "compose/dsp.h"

namespace compose {

namespace {

constexpr double clear_rise = 3.0; // energy after over energy before an onset that counts as heard

struct Candidate {
    double beat = 0.0;
    double score = 0.0;
    int pitch = -1;           // lead pitch, -1 for drums only
    double lead_length = 0.0; // beats
    bool kick = false, snare = false;
    double rise = 0.0;
};

bool is_easy(const Song& song) { return song.version == "Easy"; }

double density(const Song& song, const Section& section, double beat)
{
    const bool easy = is_easy(song);
    const std::string& n = section.name;
    if (n == "intro") {
        // Only the last two bars, and only above Easy: the intro is for listening.
        return (!easy && beat >= section.beat + section.beats - 8.0) ? 0.3 : 0.0;
    }
    if (n == "verse")
        return easy ? 0.45 : 0.8;
    if (n == "pre")
        return easy ? 0.5 : 0.9;
    if (n == "chorus")
        return easy ? 0.6 : 1.05;
    if (n == "bridge")
        return easy ? 0.3 : 0.45;
    if (n == "outro")
        return easy ? 0.35 : 0.5;
    return 0.0;
}

const Section* section_at(const Song& song, double beat)
{
    for (const Section& s : song.sections) {
        if (beat >= s.beat - 1e-9 && beat < s.beat + s.beats - 1e-9)
            return &s;
    }
    return nullptr;
}

long grid_index(double beat) { return std::lround(beat * 4.0); }

std::map<long, Candidate> candidates(const Song& song)
{
    std::map<long, Candidate> out;
    auto at = [&](double beat) -> Candidate& {
        Candidate& c = out[grid_index(beat)];
        c.beat = static_cast<double>(grid_index(beat)) / 4.0;
        return c;
    };
    for (const Note& n : song.part(Voice::kick)) {
        Candidate& c = at(n.beat);
        const double in_bar = std::fmod(n.beat, 4.0);
        c.score += 2.0 + (in_bar == 0.0 ? 1.5 : in_bar == 2.0 ? 0.5 : 0.0);
        c.kick = true;
    }
    for (Voice v : {Voice::snare, Voice::clap}) {
        for (const Note& n : song.part(v)) {
            if (n.velocity < 0.6)
                continue; // ghost notes are felt, not played
            Candidate& c = at(n.beat);
            c.score += v == Voice::snare ? 2.2 : 0.5;
            c.snare = true;
        }
    }
    for (const Note& n : song.part(Voice::tom))
        at(n.beat).score += 1.5;
    for (const Note& n : song.part(Voice::lead)) {
        Candidate& c = at(n.beat);
        c.score += 3.0 + (n.length >= 1.0 ? 1.0 : 0.0) + (std::fmod(n.beat, 1.0) == 0.0 ? 0.5 : 0.0);
        c.pitch = n.pitch;
        c.lead_length = n.length;
    }
    return out;
}

// A point on the wanted side of the playfield, swaying from object to object so that they do not stack.
void place(ChartObject& o, int index)
{
    static const double base_degrees[5] = {0.0, 180.0, 270.0, 0.0, 90.0};
    static const double sway[8] = {-1.0, -0.5, 0.0, 0.5, 1.0, 0.5, 0.0, -0.5};
    const double degrees = base_degrees[o.direction] + 22.0 * sway[index % 8];
    const double radius = 125.0 + 30.0 * ((index % 3) - 1);
    for (double shrink : {1.0, 0.5, 0.0}) {
        const double a =
            (base_degrees[o.direction] + (degrees - base_degrees[o.direction]) * shrink) * std::numbers::pi / 180.0;
        o.x = static_cast<int>(std::lround(256.0 + radius * std::cos(a)));
        o.y = static_cast<int>(std::lround(192.0 + radius * std::sin(a)));
        if (beat_direction(o.x, o.y) == o.direction)
            return;
    }
    throw std::logic_error("no position for direction " + std::to_string(o.direction));
}

// A slider path along the edge of its side, kept on the playfield.
std::string slider_curve(const ChartObject& o)
{
    const double dx = o.x - 256.0, dy = o.y - 192.0;
    const double r = std::max(1.0, std::hypot(dx, dy));
    const double tx = -dy / r, ty = dx / r; // along the side
    const double length = o.slider_px;
    auto clamp_x = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 8.0, 504.0))); };
    auto clamp_y = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 8.0, 376.0))); };
    const int x1 = clamp_x(o.x + tx * length * 0.5 + dx / r * length * 0.2);
    const int y1 = clamp_y(o.y + ty * length * 0.5 + dy / r * length * 0.2);
    const int x2 = clamp_x(o.x + tx * length);
    const int y2 = clamp_y(o.y + ty * length);
    return "B|" + std::to_string(x1) + ":" + std::to_string(y1) + "|" + std::to_string(x2) + ":" + std::to_string(y2);
}

// Directions phrase by phrase (see the top of this file).
void assign_directions(std::vector<ChartObject>& objects, double gap_breaks_phrase, size_t longest_phrase)
{
    size_t start = 0;
    int phrase = 0;
    int previous = 0, run = 0; // the last side and how many presses in a row went there
    while (start < objects.size()) {
        size_t end = start + 1;
        while (end < objects.size() && end - start < longest_phrase &&
               objects[end].beat - objects[end - 1].beat <= gap_breaks_phrase && objects[end - 1].kind != 8) {
            ++end;
        }
        int melodic = 0;
        double mean = 0.0;
        for (size_t i = start; i < end; ++i) {
            if (objects[i].pitch >= 0) {
                ++melodic;
                mean += objects[i].pitch;
            }
        }
        const bool by_tune = melodic * 2 > static_cast<int>(end - start);
        if (melodic > 0)
            mean /= melodic;
        // Drum phrases take turns: kick down and snare up; kick left and snare right; kick swinging
        // left and right under a snare on top; kick down under a snare swinging left and right.
        const int drum_scheme = phrase % 4;
        const bool mirror = (phrase / 4) % 2 == 1;
        int snares = 0;
        int previous_pitch = -1, tune_side = 1, kicks = 0;
        for (size_t i = start; i < end; ++i) {
            ChartObject& o = objects[i];
            int d;
            if (o.kind == 8) {
                d = 1; // a spinner sits in the middle, which the game reads as the left side
            } else if (by_tune && o.pitch >= 0) {
                if (previous_pitch < 0) {
                    d = o.pitch >= mean + 3.0 ? 2 : o.pitch <= mean - 3.0 ? 4 : (phrase % 2 ? 3 : 1);
                } else {
                    // A step up goes right and a leap up goes to the top; down mirrors it; a repeated
                    // note repeats the press.
                    const int step = o.pitch - previous_pitch;
                    d = step >= 4 ? 2 : step > 0 ? 3 : step == 0 ? tune_side : step > -4 ? 1 : 4;
                }
                previous_pitch = o.pitch;
                tune_side = d;
            } else {
                const bool snare = o.pitch == -2;
                if (drum_scheme == 0)
                    d = snare ? 2 : 4;
                else if (drum_scheme == 1)
                    d = snare ? 3 : 1;
                else if (drum_scheme == 2)
                    d = snare ? 2 : (kicks++ % 2 ? 3 : 1);
                else
                    d = snare ? (snares++ % 2 ? 3 : 1) : 4;
            }
            // Every other round of phrases is mirrored left for right, so that both hands work.
            if (mirror && (d == 1 || d == 3) && o.kind != 8)
                d = 4 - d;
            // Four presses on one side in a row are enough: the fifth crosses over.
            run = d == previous ? run + 1 : 1;
            if (run > 4) {
                d = (d + 1) % 4 + 1;
                run = 1;
            }
            o.direction = d;
            o.new_combo = i == start;
            previous = d;
            place(o, static_cast<int>(i));
        }
        start = end;
        ++phrase;
    }
}

} // namespace

Chart chart_song(const Song& song, const Stereo& mix)
{
    const bool easy = is_easy(song);
    const double gap = song.min_gap_beats;
    const long slack = rate / 1000; // 1 ms
    Chart chart;

    std::map<long, Candidate> all = candidates(song);
    std::vector<Candidate> heard;
    for (auto& [index, c] : all) {
        if (index % (easy ? 4 : 2) != 0)
            continue;
        if (song.ms_at(c.beat) < 2000.0 || !section_at(song, c.beat))
            continue;
        ++chart.candidates;
        c.rise = onset_rise(mix, song.frame_at(c.beat), slack);
        if (c.rise < clear_rise) {
            ++chart.too_quiet;
            continue;
        }
        heard.push_back(c);
    }

    std::vector<ChartObject> placed;
    auto to_object = [&](const Candidate& c, int kind, double end_beat) {
        ChartObject o;
        o.beat = c.beat;
        o.time_ms = static_cast<int>(std::lround(song.ms_at(c.beat)));
        o.kind = kind;
        o.end_beat = end_beat;
        o.end_ms = static_cast<int>(std::lround(song.ms_at(end_beat)));
        o.pitch = c.pitch >= 0 ? c.pitch : (c.snare && !c.kick ? -2 : -1);
        o.rise = c.rise;
        return o;
    };
    // Free when no placed object (or its hold) comes closer than the gap.
    auto free_at = [&](double beat, double until) {
        for (const ChartObject& o : placed) {
            const double o_end = o.kind == 1 ? o.beat : o.end_beat;
            if (beat < o_end + gap - 1e-9 && until > o.beat - gap + 1e-9)
                return false;
        }
        return true;
    };

    // Spinners: the crash that opens the bridge, and the last chord.
    const double song_end_beat = (song.seconds * 1000.0 - song.offset_ms) / song.beat_ms();
    for (const Candidate& c : heard) {
        const Section* s = section_at(song, c.beat);
        const bool bridge_start = s->name == "bridge" && c.beat == s->beat;
        const bool last = &c == &heard.back() && s->name == "outro";
        if (!bridge_start && !last)
            continue;
        const double end = c.beat + (bridge_start ? (easy ? 6.0 : 4.0) : 3.0);
        if (end < song_end_beat - 1.0 && free_at(c.beat, end))
            placed.push_back(to_object(c, 8, end));
    }
    // Sliders on long lead notes, well apart.
    double last_slider = -1e9;
    int sliders = 0;
    for (const Candidate& c : heard) {
        const std::string& name = section_at(song, c.beat)->name;
        const bool long_note = c.pitch >= 0 && c.lead_length >= (easy ? 2.0 : 1.5);
        if (!long_note || name == "intro" || name == "verse" || c.beat - last_slider < 12.0 ||
            sliders >= (easy ? 6 : 8)) {
            continue;
        }
        const double hold = std::clamp(std::floor(c.lead_length * 2.0) / 2.0 - 0.5, 1.0, 3.0);
        if (!free_at(c.beat, c.beat + hold))
            continue;
        ChartObject o = to_object(c, 2, c.beat + hold);
        o.slider_px = hold * song.slider_multiplier * 100.0;
        placed.push_back(o);
        last_slider = c.beat;
        ++sliders;
    }

    // Circles, two bars at a time so that they spread evenly, the strongest onsets first.
    for (const Section& s : song.sections) {
        for (double from = s.beat; from < s.beat + s.beats - 1e-9; from += 8.0) {
            const double to = std::min(from + 8.0, s.beat + s.beats);
            double want = 0.0;
            for (double b = from; b < to - 1e-9; b += 1.0)
                want += density(song, s, b);
            int have = 0;
            for (const ChartObject& o : placed) {
                if (o.beat >= from && o.beat < to)
                    ++have;
            }
            std::vector<Candidate> pool;
            for (const Candidate& c : heard) {
                if (c.beat >= from && c.beat < to && density(song, s, c.beat) > 0.0)
                    pool.push_back(c);
            }
            std::stable_sort(pool.begin(), pool.end(),
                             [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
            for (const Candidate& c : pool) {
                if (have >= static_cast<int>(std::lround(want)))
                    break;
                if (!free_at(c.beat, c.beat))
                    continue;
                // No more than four objects at the tightest spacing in a row.
                if (!easy) {
                    std::vector<double> beats{c.beat};
                    for (const ChartObject& o : placed)
                        beats.push_back(o.beat);
                    std::sort(beats.begin(), beats.end());
                    const size_t at =
                        static_cast<size_t>(std::find(beats.begin(), beats.end(), c.beat) - beats.begin());
                    size_t lo = at, hi = at;
                    while (lo > 0 && beats[lo] - beats[lo - 1] < 1.0 - 1e-9)
                        --lo;
                    while (hi + 1 < beats.size() && beats[hi + 1] - beats[hi] < 1.0 - 1e-9)
                        ++hi;
                    if (hi - lo + 1 > 4)
                        continue;
                }
                placed.push_back(to_object(c, 1, c.beat));
                ++have;
            }
        }
    }

    std::sort(placed.begin(), placed.end(), [](const ChartObject& a, const ChartObject& b) { return a.beat < b.beat; });
    assign_directions(placed, 2.0, easy ? 6 : 8);
    for (ChartObject& o : placed) {
        if (o.kind == 8) {
            o.x = 256;
            o.y = 192;
        }
        if (o.kind == 2)
            o.curve = slider_curve(o);
    }
    chart.objects = std::move(placed);
    return chart;
}

std::string beatmap_file_name(const Song& song)
{
    return song.artist + " - " + song.title + " (" + song.creator + ") [" + song.version + "].osu";
}

std::string beatmap_text(const Song& song, const Chart& chart)
{
    std::ostringstream out;
    auto number = [](double v) {
        std::ostringstream n;
        n << v;
        return n.str();
    };
    const int preview = [&] {
        for (const Section& s : song.sections) {
            if (s.name == "chorus")
                return static_cast<int>(std::lround(song.ms_at(s.beat)));
        }
        return 0;
    }();

    out << "osu file format v14\n\n";
    out << "[General]\n"
        << "AudioFilename: " << song.audio_file << "\n"
        << "AudioLeadIn: 0\n"
        << "PreviewTime: " << preview << "\n"
        << "Countdown: 0\n"
        << "SampleSet: Soft\n"
        << "StackLeniency: 0.7\n"
        << "Mode: 0\n"
        << "LetterboxInBreaks: 0\n"
        << "WidescreenStoryboard: 1\n\n";

    out << "[Editor]\nBookmarks: ";
    for (size_t i = 0; i < song.sections.size(); ++i) {
        out << (i ? "," : "") << std::lround(song.ms_at(song.sections[i].beat));
    }
    out << "\nDistanceSpacing: 1.2\nBeatDivisor: 4\nGridSize: 16\nTimelineZoom: 1.4\n\n";

    out << "[Metadata]\n"
        << "Title:" << song.title << "\n"
        << "TitleUnicode:" << song.title << "\n"
        << "Artist:" << song.artist << "\n"
        << "ArtistUnicode:" << song.artist << "\n"
        << "Creator:" << song.creator << "\n"
        << "Version:" << song.version << "\n"
        << "Source:Zyndra\n"
        << "Tags:" << song.tags << "\n"
        << "BeatmapID:" << song.map_id << "\n"
        << "BeatmapSetID:" << song.set_id << "\n\n";

    out << "[Difficulty]\n"
        << "HPDrainRate:" << number(song.hp) << "\n"
        << "CircleSize:" << number(song.cs) << "\n"
        << "OverallDifficulty:" << number(song.od) << "\n"
        << "ApproachRate:" << number(song.ar) << "\n"
        << "SliderMultiplier:" << number(song.slider_multiplier) << "\n"
        << "SliderTickRate:1\n\n";

    out << "[Events]\n//Background and Video events\n0,0,\"" << song.background << "\",0,0\n//Break Periods\n"
        << "//Storyboard Layer 0 (Background)\n//Storyboard Layer 1 (Fail)\n//Storyboard Layer 2 (Pass)\n"
        << "//Storyboard Layer 3 (Foreground)\n//Storyboard Sound Samples\n\n";

    // One tempo for the whole song; the choruses are kiai time.
    out << "[TimingPoints]\n" << song.offset_ms << "," << number(song.beat_ms()) << ",4,2,0,60,1,0\n";
    for (size_t i = 0; i < song.sections.size(); ++i) {
        const Section& s = song.sections[i];
        const bool kiai_before = i > 0 && song.sections[i - 1].kiai;
        if (s.kiai && !kiai_before)
            out << std::lround(song.ms_at(s.beat)) << ",-100,4,2,0,70,0,1\n";
        if (!s.kiai && kiai_before)
            out << std::lround(song.ms_at(s.beat)) << ",-100,4,2,0,60,0,0\n";
    }
    out << "\n";

    out << "[Colours]\n"
        << "Combo1 : 255,64,160\n"
        << "Combo2 : 0,220,255\n"
        << "Combo3 : 255,200,40\n"
        << "Combo4 : 150,90,255\n\n";

    out << "[HitObjects]\n";
    for (const ChartObject& o : chart.objects) {
        const int type = o.kind + (o.new_combo || o.kind == 8 ? 4 : 0);
        out << o.x << "," << o.y << "," << o.time_ms << "," << type << ",0";
        if (o.kind == 2) {
            out << "," << o.curve << ",1," << number(o.slider_px);
        } else if (o.kind == 8) {
            out << "," << o.end_ms << ",0:0:0:0:";
        } else {
            out << ",0:0:0:0:";
        }
        out << "\n";
    }
    return out.str();
}

} // namespace compose
