/*
 * Turns a song's notes into a finished stereo mix and measures how sharply such a mix rises at a
 * given frame. A note is synthesized alone into one reused buffer, then choked if its voice calls
 * for it, panned, ducked and summed into the dry, echo and room buses. The duck curve and the
 * sorted onsets come first, because the note loop reads both. Echo and room are then added to the
 * dry bus, and the master stage limits and scales the sum, so it has to come last. Randomness
 * comes from a generator seeded per note, which keeps a render repeatable.
 */
#include "compose/render.h"

#include <algorithm>
#include <cmath>

#include "compose/dsp.h"

namespace compose {

namespace {

// One rendered note: stereo samples from frame `start` on.
struct Sound {
    long start = 0;
    std::vector<double> l, r;
    void resize(double seconds)
    {
        // The extra frame means even a zero-length request leaves one sample to write: 0.5 s gives
        // 22051 frames, 0 s gives 1.
        const size_t n = static_cast<size_t>(seconds * rate) + 1;
        // Every instrument writes every sample: no need to clear what the last note left.
        l.resize(n);
        r.resize(n);
    }
    void mono(size_t i, double v) { l[i] = r[i] = v; }
};

double seconds_per_beat(const Song& song) { return 60.0 / song.bpm; }

// A short fade at the end of a buffer so that no note stops with a click.
void fade_tail(Sound& s, double seconds = 0.01)
{
    // Capped at the buffer length for very short sounds. With the default 10 ms, 441 samples are
    // faded; i counts back from the end, so the final sample is multiplied by exactly 0.
    const size_t n = std::min(s.l.size(), static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < n; ++i) {
        const double g = static_cast<double>(i) / static_cast<double>(n);
        s.l[s.l.size() - 1 - i] *= g;
        s.r[s.r.size() - 1 - i] *= g;
    }
}

// The 808-style metal: six square waves at unrelated frequencies.
class Metal {
public:
    explicit Metal(double scale)
    {
        static const double hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        // Steps are in cycles per sample. Even 800 Hz at the crash's scale of 1.73 advances only
        // about 0.031 a sample, which is why a single subtraction is enough to wrap the phase
        // below.
        for (int i = 0; i < 6; ++i)
            step[i] = hz[i] * scale / rate;
    }
    double operator()()
    {
        double sum = 0.0;
        for (int i = 0; i < 6; ++i) {
            phase[i] += step[i];
            if (phase[i] >= 1.0)
                phase[i] -= 1.0;
            sum += phase[i] < 0.5 ? 1.0 : -1.0;
        }
        // Dividing by the number of squares keeps the result within -1 to 1.
        return sum / 6.0;
    }

private:
    double step[6] = {};
    double phase[6] = {};
};

// Linear fade-in that starts at 0 and then stays at 1. For 0.0008 s the gain reaches 1 at sample
// 36. The time must be above zero, since it is the divisor.
double ramp(size_t i, double seconds) { return std::min(1.0, static_cast<double>(i) / (seconds * rate)); }

// A sine whose pitch falls from kick_top towards kick_bottom with a 32 ms time constant, plus a
// very short burst of filtered noise. Only the body goes through the ramp; the click is added
// outside it, so the attack stays sharp.
void kick(const Song& song, const Note& n, Rng& rng, Sound& s)
{
    const Palette& p = song.palette;
    s.resize(0.5);
    Osc body;
    Svf click_filter(5000.0, 0.7);
    Decay sweep(0.032), level(p.kick_decay), click(0.003, 0.6);
    // Undoes the level change of the clipper: soft_clip(1.7) is about 0.959, so an x of 1 comes
    // out at exactly the note's velocity.
    const double norm = 1.0 / soft_clip(1.7);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double hz = p.kick_bottom + (p.kick_top - p.kick_bottom) * sweep();
        const double x = body.sine(hz) * level() * ramp(i, 0.0008) + click_filter.low(rng.noise()) * click();
        s.mono(i, soft_clip(1.7 * x) * norm * n.velocity);
    }
    fade_tail(s, 0.03);
}

// Two decaying sines, the upper at 1.62 times the lower, under two differently filtered layers of
// noise: a longer high-passed one and a 20 ms band around 4.2 kHz.
void snare(const Song& song, const Note& n, Rng& rng, Sound& s)
{
    s.resize(0.4);
    const double f = song.palette.snare_tone;
    Sine low(f), high(f * 1.62);
    Svf hiss(1800.0, 0.6);
    Svf crack(4200.0, 1.2);
    Decay low_level(0.05, 0.55), high_level(0.03, 0.3), hiss_level(0.12, 0.75), crack_level(0.02, 0.6);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double tone = low() * low_level() + high() * high_level();
        // Drawn once so that both filters colour the same noise. A second draw would also shift
        // the random sequence for the rest of the hit.
        const double noise = rng.noise();
        const double rattle = hiss.high(noise) * hiss_level() + crack.band(noise) * crack_level();
        s.mono(i, (tone + rattle) * ramp(i, 0.0006) * n.velocity);
    }
    fade_tail(s, 0.04);
}

void clap(const Note& n, Rng& rng, Sound& s)
{
    s.resize(0.35);
    Svf band_l(1150.0, 1.4), band_r(1250.0, 1.4);
    const size_t tail_start = static_cast<size_t>(0.022 * rate);
    Decay tail(0.09);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double env = 0.0;
        // The tail decays per call, so it is first called at frame 970 and starts there at full
        // level, after the three bursts.
        if (i >= tail_start) {
            env = tail();
        } else {
            // Three hands a few milliseconds apart.
            for (double at : {0.0, 0.009, 0.016}) {
                // Overlapping bursts take the loudest instead of adding up. At 10 ms the first has
                // fallen to 0.08 and the second is at 0.78, so the envelope is 0.78.
                if (t >= at)
                    env = std::max(env, std::exp(-(t - at) / 0.004));
            }
        }
        env *= ramp(i, 0.0004) * 2.2 * n.velocity;
        // Left and right draw separate noise, which makes the clap wide. The left draw comes
        // first; swapping the two lines would change the rendered samples.
        s.l[i] = band_l.band(rng.noise()) * env;
        s.r[i] = band_r.band(rng.noise()) * env;
    }
    fade_tail(s, 0.03);
}

// Open and closed hats share one recipe and differ only in buffer length and decay time: 0.2 s
// against 0.03 s.
void hat(const Note& n, Rng& rng, bool open, Sound& s)
{
    s.resize(open ? 0.7 : 0.16);
    Metal metal(1.0);
    Svf high(7000.0, 0.7), band(10500.0, 1.0);
    Decay level(open ? 0.2 : 0.03);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double raw = metal() * 0.7 + rng.noise() * 0.5;
        high.run(raw);
        const double x = high.high_out * 0.6 + band.band(raw) * 0.8;
        s.mono(i, x * level() * ramp(i, 0.0005) * n.velocity);
    }
    fade_tail(s, 0.02);
}

void crash(const Note& n, Rng& rng, Sound& s)
{
    s.resize(2.6);
    Metal metal(1.73);
    Svf high_l(4500.0, 0.7), high_r(4700.0, 0.7);
    Decay level(0.9);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double env = level() * ramp(i, 0.001) * n.velocity;
        // The metal is shared by both sides and stays centred, while the noise added below is
        // drawn per side and spreads out.
        const double m = metal() * 0.4;
        s.l[i] = high_l.high(m + rng.noise()) * env;
        s.r[i] = high_r.high(m + rng.noise()) * env;
    }
    fade_tail(s, 0.3);
}

void tom(const Note& n, Rng& rng, Sound& s)
{
    s.resize(0.55);
    Osc body;
    Svf skin(900.0, 1.0);
    const double f = midi_hz(n.pitch);
    // The bend starts at 0.6, so the drum begins at 1.6 times its note's frequency and settles on
    // it with a 30 ms time constant.
    Decay bend(0.03, 0.6), level(0.16), slap(0.03, 0.4);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double x = body.sine(f * (1.0 + bend())) * level() + skin.band(rng.noise()) * slap();
        s.mono(i, soft_clip(1.3 * x * ramp(i, 0.0008)) * n.velocity);
    }
    fade_tail(s, 0.05);
}

void bass(const Song& song, const Note& n, Sound& s)
{
    const Adsr shape{0.003, 0.18, 0.8, 0.03};
    const double held = n.length * seconds_per_beat(song);
    s.resize(held + shape.tail());
    Envelope env(shape, held);
    const double f = midi_hz(n.pitch);
    Sine sub(f);
    Osc saw;
    Svf filter;
    Decay pluck(0.09);
    for (size_t i = 0; i < s.l.size(); ++i) {
        // Called on every sample although the filter reads it only every 16th: the decay advances
        // per call, so moving it inside the if would make the pluck 16 times slower.
        const double bright = pluck();
        // Retuning needs a tan(), so it is done in steps of 16 samples. At velocity 1 the cutoff
        // falls from 2100 Hz towards 200; softer notes open the filter less.
        if (i % 16 == 0)
            filter.tune(200.0 + 1900.0 * n.velocity * bright, 1.1);
        const double x = 0.7 * sub() + 0.55 * filter.low(saw.saw(f));
        s.mono(i, soft_clip(1.4 * x) * env() * n.velocity);
    }
    fade_tail(s);
}

void pad(const Song& song, const Note& n, Rng& rng, Sound& s)
{
    const Adsr shape{0.3, 0.9, 0.85, 0.45};
    const double held = n.length * seconds_per_beat(song);
    s.resize(held + shape.tail());
    Envelope env(shape, held);
    const double f = midi_hz(n.pitch);
    // Random start phases keep the three saws from beginning in step, which would give each note
    // the same hard edge.
    Osc a(rng.unit()), b(rng.unit()), c(rng.unit());
    Svf lf(song.palette.pad_cutoff, 0.6), rf(song.palette.pad_cutoff * 1.05, 0.6);
    // Nine cents down and up, factors of about 0.995 and 1.005. The flat saw goes to the left and
    // the sharp one to the right, with the one in tune on both sides, so the slow beating between
    // them is heard as width.
    const double down = std::exp2(-9.0 / 1200.0), up = std::exp2(9.0 / 1200.0);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double x0 = a.saw(f * down), x1 = b.saw(f), x2 = c.saw(f * up);
        const double g = env() * n.velocity * 0.5;
        s.l[i] = lf.low(x0 + 0.7 * x1) * g;
        s.r[i] = rf.low(x2 + 0.7 * x1) * g;
    }
    fade_tail(s, 0.05);
}

void arp(const Song& song, const Note& n, Sound& s)
{
    // Sounds for nine tenths of its written length, then gets 0.2 s in the buffer to die away,
    // more than six time constants of the release.
    const double held = n.length * seconds_per_beat(song) * 0.9;
    s.resize(held + 0.2);
    const double f = midi_hz(n.pitch);
    Osc osc, sub;
    Svf filter;
    const double width = song.palette.arp_pulse;
    Decay sweep(0.08), level(0.22), release(0.03);
    const size_t off = static_cast<size_t>(held * rate);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double bright = sweep();
        if (i % 16 == 0)
            filter.tune(500.0 + song.palette.arp_cutoff * bright, 1.3);
        double amp = ramp(i, 0.002) * level();
        // The release is first called here, so it starts from 1 and joins without a step; the main
        // decay keeps running underneath it.
        if (i > off)
            amp *= release();
        const double x = filter.low(osc.pulse(f, width) + 0.3 * sub.triangle(f * 0.5));
        s.mono(i, x * amp * n.velocity);
    }
    fade_tail(s);
}

void lead(const Song& song, const Note& n, Rng& rng, Sound& s)
{
    const Palette& p = song.palette;
    const Adsr shape{0.001, 0.16, 0.7, 0.012};
    const double length = n.length * seconds_per_beat(song);
    // Articulated: each note has died away before the next one starts, so every new note is heard.
    const double held = std::max(0.04, std::min(length * 0.85, length - 0.06));
    // The tail is five releases of 12 ms, 0.06 s, which matches the 0.06 subtracted above. A 0.25
    // s note is held for 0.19 s and its buffer ends right at 0.25 s. Below 0.1 s the 0.04 s
    // minimum wins and the sound outlasts the note.
    s.resize(held + shape.tail());
    Envelope env(shape, held);
    const double f = midi_hz(n.pitch);
    const int voices = std::max(1, p.lead_voices);
    std::vector<Osc> osc;
    std::vector<double> detune, pan_l, pan_r;
    for (int v = 0; v < voices; ++v) {
        osc.emplace_back(rng.unit());
        // Spreads the voices evenly from -1 to 1, for example -1, 0, 1 for three. A single voice
        // is handled apart because voices - 1 would be a zero divisor.
        const double spread = voices == 1 ? 0.0 : (2.0 * v / (voices - 1) - 1.0);
        detune.push_back(std::exp2(spread * p.lead_detune / 1200.0));
        // The outer voices lean 0.85 to 0.15 towards their side. As the spreads cancel out, the
        // gains on each side add up to 1 whatever the number of voices, so changing lead_voices
        // does not change the summed gain.
        pan_l.push_back((0.5 - 0.35 * spread) * 2.0 / voices);
        pan_r.push_back((0.5 + 0.35 * spread) * 2.0 / voices);
    }
    Svf lf, rf;
    Svf chiff(3200.0, 1.5);
    Decay bright(0.07), breath(0.012, 0.6);
    double vib = 1.0;
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double b = bright();
        if (i % 16 == 0) {
            const double t = static_cast<double>(i) / rate;
            // The filter opens at 2.4 times lead_cutoff and closes towards it with a 70 ms time
            // constant.
            const double cut = p.lead_cutoff * (1.0 + 1.4 * b);
            lf.tune(cut, 0.9);
            rf.tune(cut * 1.03, 0.9);
            // Vibrato depth is in cents. It stays at zero for the first 0.2 s and is complete at
            // 0.45 s, so short notes keep a steady pitch.
            const double depth = p.lead_vibrato * std::clamp((t - 0.2) / 0.25, 0.0, 1.0);
            vib = std::exp2(depth * std::sin(two_pi * 5.6 * t) / 1200.0);
        }
        double l = 0.0, r = 0.0;
        for (size_t v = 0; v < osc.size(); ++v) {
            const double hz = f * vib * detune[v];
            // A positive lead_pulse is the pulse width; zero or less selects the saw.
            const double x = p.lead_pulse > 0.0 ? osc[v].pulse(hz, p.lead_pulse) : osc[v].saw(hz);
            l += x * pan_l[v];
            r += x * pan_r[v];
        }
        const double g = env() * n.velocity;
        const double attack = chiff.band(rng.noise()) * breath();
        // Dividing by the drive again leaves quiet samples near their level, so more drive mainly
        // flattens the loud ones. The drive must not be zero.
        s.l[i] = soft_clip(p.lead_drive * (lf.low(l) + attack)) / p.lead_drive * g;
        s.r[i] = soft_clip(p.lead_drive * (rf.low(r) + attack)) / p.lead_drive * g;
    }
    fade_tail(s);
}

// Frequency modulation: a sine at 3.5 times the note bends the phase of the main one. The depth
// falls from 2.2 radians with a 0.18 s time constant, so the strike is bright and the ring turns
// nearly pure, with a short octave overtone on top.
void bell(const Song& song, const Note& n, Sound& s)
{
    const double held = n.length * seconds_per_beat(song);
    s.resize(held + 1.2);
    const double f = midi_hz(n.pitch);
    Sine modulator(f * 3.5), overtone(f * 2.0);
    Decay index(0.18, 2.2), level(0.7), ring(0.3, 0.25), release(0.25);
    double phase = 0.0;
    const size_t off = static_cast<size_t>(held * rate);
    for (size_t i = 0; i < s.l.size(); ++i) {
        const double mod = modulator() * index();
        double amp = level() * ramp(i, 0.001);
        if (i > off)
            amp *= release();
        // The phase is kept in cycles and the modulation in radians, hence two_pi applies to the
        // phase alone.
        const double x = std::sin(two_pi * phase + mod) + overtone() * ring();
        phase += f / rate;
        phase -= std::floor(phase);
        s.mono(i, x * amp * n.velocity * 0.6);
    }
    fade_tail(s, 0.05);
}

void riser(const Song& song, const Note& n, Rng& rng, Sound& s)
{
    const double length = n.length * seconds_per_beat(song);
    s.resize(length);
    Svf band_l, band_r;
    for (size_t i = 0; i < s.l.size(); ++i) {
        // Runs from 0 to about 1 over the note. The cutoff follows it in equal musical steps, from
        // 300 Hz through about 1643 at the middle to 9000, and the level rises with its square.
        const double u = static_cast<double>(i) / rate / length;
        if (i % 32 == 0) {
            const double hz = 300.0 * std::pow(9000.0 / 300.0, u);
            band_l.tune(hz, 2.0);
            band_r.tune(hz * 1.04, 2.0);
        }
        const double amp = u * u * n.velocity * 0.9;
        s.l[i] = band_l.band(rng.noise()) * amp;
        s.r[i] = band_r.band(rng.noise()) * amp;
    }
    // Gone before the downbeat it leads to, so that the downbeat itself stands out.
    fade_tail(s, 0.06);
}

// A drum machine voice plays one hit at a time: the next hit of the same drum silences this one,
// which leaves every hit a clean start.
void choke(Sound& s, long start, const std::vector<long>& onsets)
{
    // Needs the onsets sorted. Only strictly later hits count, so a hit does not silence itself or
    // another on the same frame.
    const auto next = std::upper_bound(onsets.begin(), onsets.end(), start);
    if (next == onsets.end())
        return;
    // Silence is reached 1 ms ahead of the next hit. If that hit is 4410 frames away, the fade
    // runs from frame 4014 to 4366 and the rest is zeroed. A hit less than 1 ms away blanks the
    // whole buffer, and one beyond the buffer's end changes nothing.
    const long stop = *next - start - rate / 1000;
    const long fade = rate / 125; // 8 ms
    for (long i = std::max(0L, stop - fade); i < static_cast<long>(s.l.size()); ++i) {
        const double g = i >= stop ? 0.0 : static_cast<double>(stop - i) / fade;
        s.l[static_cast<size_t>(i)] *= g;
        s.r[static_cast<size_t>(i)] *= g;
    }
}

// Where a note goes in the mix. The echo and room amounts multiply the signal after panning and
// ducking, so the sends follow both.
struct Route {
    double pan = 0.0; // -1 left .. 1 right
    bool ducked = false;
    double echo = 0.0;
    double room = 0.0;
};

Route route_of(Voice v, const Note& n, size_t index)
{
    switch (v) {
    case Voice::kick: return {0.0, false, 0.0, 0.02};
    case Voice::snare: return {0.05, false, 0.0, 0.22};
    case Voice::clap: return {-0.05, false, 0.0, 0.28};
    case Voice::hat: return {0.3, false, 0.0, 0.04};
    case Voice::open_hat: return {-0.25, false, 0.0, 0.08};
    case Voice::crash: return {0.0, false, 0.0, 0.15};
    // Low toms sit left and high ones right: pitch 42 gives -0.25, 48 the centre, and 60 would
    // give 0.5 but is held at 0.4.
    case Voice::tom: return {std::clamp((n.pitch - 48) / 24.0, -0.4, 0.4), false, 0.0, 0.2};
    case Voice::bass: return {0.0, true, 0.0, 0.0};
    case Voice::pad: return {0.0, true, 0.0, 0.35};
    // Alternates sides by the note's position in its part's list, not by its beat, so inserting a
    // note flips the side of those after it.
    case Voice::arp: return {index % 2 ? 0.4 : -0.4, true, 0.3, 0.12};
    case Voice::lead: return {0.0, false, 0.22, 0.18};
    case Voice::bell: return {0.3, false, 0.3, 0.35};
    case Voice::riser: return {0.0, true, 0.0, 0.25};
    default: return {};
    }
}

// Converts the palette's decibels into an amplitude factor. The drums hang off one setting,
// drums_db, so moving it keeps their balance among themselves.
double level_of(const Palette& p, Voice v)
{
    switch (v) {
    case Voice::kick: return db(p.drums_db);
    case Voice::snare: return db(p.drums_db - 3.0);
    case Voice::clap: return db(p.drums_db - 5.0);
    case Voice::hat: return db(p.drums_db - 15.0);
    case Voice::open_hat: return db(p.drums_db - 16.0);
    case Voice::crash: return db(p.drums_db - 13.0);
    case Voice::tom: return db(p.drums_db - 4.0);
    case Voice::bass: return db(p.bass_db);
    case Voice::pad: return db(p.pad_db);
    case Voice::arp: return db(p.arp_db);
    case Voice::lead: return db(p.lead_db);
    case Voice::bell: return db(p.bell_db);
    case Voice::riser: return db(p.drums_db - 14.0);
    default: return 0.0;
    }
}

// Renders one note into `s`, whose buffers are reused from note to note.
void play(const Song& song, Voice v, const Note& n, Rng& rng, Sound& s)
{
    switch (v) {
    case Voice::kick: kick(song, n, rng, s); break;
    case Voice::snare: snare(song, n, rng, s); break;
    case Voice::clap: clap(n, rng, s); break;
    case Voice::hat: hat(n, rng, false, s); break;
    case Voice::open_hat: hat(n, rng, true, s); break;
    case Voice::crash: crash(n, rng, s); break;
    case Voice::tom: tom(n, rng, s); break;
    case Voice::bass: bass(song, n, s); break;
    case Voice::pad: pad(song, n, rng, s); break;
    case Voice::arp: arp(song, n, s); break;
    case Voice::lead: lead(song, n, rng, s); break;
    case Voice::bell: bell(song, n, s); break;
    case Voice::riser: riser(song, n, rng, s); break;
    // Still leaves one sample, possibly with an old value in it; level_of returns 0 for such a
    // voice, which mutes it.
    default: s.resize(0.0); break;
    }
}

// Freeverb-style room: eight damped combs and four all-passes per side.
class Room {
public:
    // The spread lengthens every delay line by that many samples. Two rooms with different spreads
    // fed the same input give unlike reflections, and that makes the stereo width.
    explicit Room(int spread)
    {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int passes[4] = {556, 441, 341, 225};
        for (int c : combs)
            comb.push_back({std::vector<double>(static_cast<size_t>(c + spread)), 0, 0.0});
        for (int a : passes)
            pass.push_back({std::vector<double>(static_cast<size_t>(a + spread)), 0, 0.0});
    }
    double operator()(double x)
    {
        double out = 0.0;
        for (Line& c : comb) {
            const double y = c.buffer[c.at];
            // A low-pass inside the loop, so highs die sooner than lows. It passes a steady signal
            // unchanged, which leaves 0.82 as the largest gain per round; at that rate it takes
            // about 35 rounds to fall by 60 dB. Feedback has to stay below 1 or the room would
            // never fade.
            c.store = y * (1.0 - damp) + c.store * damp;
            c.buffer[c.at] = x + c.store * feedback;
            if (++c.at == c.buffer.size())
                c.at = 0;
            out += y;
        }
        // The all-passes run one after another on the summed combs and smear the separate echoes
        // into a denser tail.
        for (Line& a : pass) {
            const double y = a.buffer[a.at];
            a.buffer[a.at] = out + y * 0.5;
            if (++a.at == a.buffer.size())
                a.at = 0;
            out = y - out;
        }
        return out;
    }

private:
    struct Line {
        std::vector<double> buffer;
        size_t at;
        double store;
    };
    std::vector<Line> comb, pass;
    double feedback = 0.82, damp = 0.3;
};

} // namespace

Stereo render(const Song& song)
{
    const size_t frames = static_cast<size_t>(song.frames());
    std::vector<float> dry_l(frames), dry_r(frames), echo_l(frames), echo_r(frames), room(frames);
    std::vector<float> duck(frames, 1.0f);

    // The kick pushes the sustained parts down and lets them swell back: the pump of dance music.
    for (const Note& k : song.part(Voice::kick)) {
        const long start = song.frame_at(k.beat);
        const long dip = static_cast<long>(0.004 * rate);
        Decay recover(0.12);
        for (long i = 0; i < static_cast<long>(0.35 * rate); ++i) {
            const long f = start + i;
            // Falls for 176 frames, then recovers. The recovery advances per call, so it is
            // evaluated before the range check below; frames outside the song must still count
            // towards it.
            const double shape = i < dip ? static_cast<double>(i) / dip : recover();
            if (f < 0 || f >= static_cast<long>(frames))
                continue;
            const double g = 1.0 - song.palette.pump * k.velocity * shape;
            // Where two kicks overlap the deeper dip wins instead of both multiplying. A pump of
            // 0.5 at full velocity takes the gain down to 0.5.
            duck[static_cast<size_t>(f)] = std::min(duck[static_cast<size_t>(f)], static_cast<float>(g));
        }
    }

    // Onsets of each voice in time order, for the drums that cut their own ring short.
    std::vector<std::vector<long>> onsets(voice_count);
    // Sorted here because choke does a binary search, so the notes of a part may be listed in any
    // order.
    for (int vi = 0; vi < voice_count; ++vi) {
        for (const Note& n : song.part(static_cast<Voice>(vi)))
            onsets[static_cast<size_t>(vi)].push_back(song.frame_at(n.beat));
        std::sort(onsets[static_cast<size_t>(vi)].begin(), onsets[static_cast<size_t>(vi)].end());
    }

    Sound s;
    for (int vi = 0; vi < voice_count; ++vi) {
        const Voice v = static_cast<Voice>(vi);
        const double level = level_of(song.palette, v);
        for (size_t ni = 0; ni < song.part(v).size(); ++ni) {
            const Note& n = song.part(v)[ni];
            // The seed depends on the song, the voice and the note's index in its part. Inserting
            // a note gives new noise to those listed after it in that part, and leaves other
            // voices alone.
            Rng rng(mix_seed(song.seed, mix_seed(static_cast<uint64_t>(vi), ni)));
            play(song, v, n, rng, s);
            // Has to happen between rendering and mixing. Claps, hats and cymbals are left out and
            // ring across their next hit.
            if (v == Voice::kick || v == Voice::snare || v == Voice::tom)
                choke(s, song.frame_at(n.beat), onsets[static_cast<size_t>(vi)]);
            const Route r = route_of(v, n, ni);
            // Constant-power panning, scaled so that the centre has a gain of 1 on both sides. A
            // pan of 0.3 gives about 0.74 left and 1.21 right.
            const double angle = (r.pan + 1.0) * std::numbers::pi / 4.0;
            const double gl = std::cos(angle) * std::sqrt(2.0) * level;
            const double gr = std::sin(angle) * std::sqrt(2.0) * level;
            const long start = song.frame_at(n.beat);
            for (size_t i = 0; i < s.l.size(); ++i) {
                const long f = start + static_cast<long>(i);
                // A note that begins before frame 0 loses its head but keeps its timing; one that
                // runs past the end is cut off.
                if (f < 0)
                    continue;
                if (f >= static_cast<long>(frames))
                    break;
                const size_t at = static_cast<size_t>(f);
                // Indexed by the song's frame, not the note's, so a long pad dips at each kick it
                // spans.
                const double d = r.ducked ? duck[at] : 1.0;
                const double l = s.l[i] * gl * d, rr = s.r[i] * gr * d;
                dry_l[at] += static_cast<float>(l);
                dry_r[at] += static_cast<float>(rr);
                if (r.echo > 0.0) {
                    echo_l[at] += static_cast<float>(l * r.echo);
                    echo_r[at] += static_cast<float>(rr * r.echo);
                }
                if (r.room > 0.0)
                    room[at] += static_cast<float>((l + rr) * 0.5 * r.room);
            }
        }
    }

    // Ping-pong echo, darker on every repeat.
    {
        // The line length in frames is the echo time: half a beat at 120 bpm is 0.25 s, or 11025
        // frames.
        const size_t delay = static_cast<size_t>(std::lround(song.palette.delay_beats * 60.0 / song.bpm * rate));
        std::vector<double> line_l(delay, 0.0), line_r(delay, 0.0);
        Svf tone_l(3000.0, 0.6), tone_r(3000.0, 0.6);
        size_t at = 0;
        for (size_t i = 0; i < frames; ++i) {
            // Read before the slot is overwritten, which makes the delay exactly one line long.
            // Each side then feeds the other at 0.38, and the filter sits inside that loop. The
            // right input is weaker, so the first repeat of a centred sound leans left.
            const double out_l = line_l[at], out_r = line_r[at];
            line_l[at] = tone_l.low(echo_l[i] + out_r * 0.38);
            line_r[at] = tone_r.low(echo_r[i] * 0.3 + out_l * 0.38);
            if (++at == delay)
                at = 0;
            dry_l[i] += static_cast<float>(out_l * 0.8);
            dry_r[i] += static_cast<float>(out_r * 0.8);
        }
    }
    {
        Room left(0), right(23);
        Svf pre(5000.0, 0.6);
        const double wet = song.palette.reverb * 2.2;
        for (size_t i = 0; i < frames; ++i) {
            // Scaled well down before the room, whose eight parallel combs add up.
            const double x = pre.low(room[i]) * 0.03;
            dry_l[i] += static_cast<float>(left(x) * wet);
            dry_r[i] += static_cast<float>(right(x) * wet);
        }
    }

    // Master: DC out, then a brickwall limiter that looks 2 ms ahead and lets go over 80 ms.
    std::vector<double> l(frames), r(frames);
    DcBlock dc_l(18.0), dc_r(18.0);
    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        l[i] = dc_l(dry_l[i]);
        r[i] = dc_r(dry_r[i]);
        peak = std::max({peak, std::abs(l[i]), std::abs(r[i])});
    }
    // Relative to the mix's own peak, about 0.708 of it, so the limiter takes some 3 dB off the
    // loudest moments however loud the mix is.
    const double ceiling = peak * db(-3.0);
    std::vector<double> gain(frames, 1.0);
    for (size_t i = 0; i < frames; ++i) {
        const double p = std::max(std::abs(l[i]), std::abs(r[i]));
        if (p > ceiling)
            gain[i] = ceiling / p;
    }
    const double attack_step = 1.0 / (0.002 * rate);
    // Walks backwards so that gain starts falling before a peak, by at most attack_step a frame. A
    // drop from 1 to 0.708 starts about 26 frames early; the full 2 ms would be needed only for a
    // drop to zero.
    for (size_t i = frames; i-- > 1;)
        gain[i - 1] = std::min(gain[i - 1], gain[i] + attack_step);
    const double release = 1.0 - std::exp(-1.0 / (0.08 * rate));
    double g = 1.0;
    for (size_t i = 0; i < frames; ++i) {
        // Recovery is gradual, but the minimum keeps the gain from exceeding what the frame
        // allows, so no sample passes the ceiling.
        g = std::min(gain[i], g + (1.0 - g) * release);
        gain[i] = g;
    }
    // Starts just above zero so that a silent song does not divide by zero in the scale below. The
    // peak is measured again after limiting, because the limiter has changed it.
    double limited_peak = 1e-12;
    for (size_t i = 0; i < frames; ++i) {
        l[i] *= gain[i];
        r[i] *= gain[i];
        limited_peak = std::max({limited_peak, std::abs(l[i]), std::abs(r[i])});
    }
    // An MP3 decodes with overshoots of a decibel or so: it gets more headroom than a WAV.
    const double scale = db(song.mp3 ? -2.5 : -1.0) / limited_peak;
    Stereo out;
    out.left.resize(frames);
    out.right.resize(frames);
    // The last 50 ms fade to silence: the file ends at rest whatever still rings.
    const size_t fade = static_cast<size_t>(0.05 * rate);
    for (size_t i = 0; i < frames; ++i) {
        // The final frame gets exactly 0. The fade comes after the peak was measured, so it can
        // only lower the result.
        const double end = i + fade >= frames ? static_cast<double>(frames - 1 - i) / fade : 1.0;
        out.left[i] = static_cast<float>(l[i] * scale * end);
        out.right[i] = static_cast<float>(r[i] * scale * end);
    }
    return out;
}

// Returns the energy of the 5 ms from an onset divided by that of the 5 ms before it, taking the
// best onset within slack frames either way. Steady sound gives about 1; a doubled amplitude gives
// about 4.
double onset_rise(const Stereo& mix, long frame, long slack)
{
    // Measured above 800 Hz: a 5 ms window holds a few cycles there whatever the phase, while the
    // bass and the kick's body would swing a short window's energy up and down with their own cycles.
    // Every attack (the kick's click, a snare, a lead note) reaches up there.
    const long window = rate / 200; // 5 ms
    const long warm_up = rate / 20;
    // Reaches back far enough for the earliest preceding window plus 50 ms in which the high-pass
    // settles, so that its start-up is not taken for an attack.
    const long from = frame - slack - window - warm_up;
    const long to = frame + slack + window;
    // Running totals: entry k holds the energy of the first k frames, so a window costs one
    // subtraction however many positions are tried.
    std::vector<double> energy_sum{0.0};
    Svf high(800.0, 0.707);
    for (long i = from; i < to; ++i) {
        // Frames outside the mix count as silence, so onsets near either end can be measured too.
        const bool inside = i >= 0 && i < static_cast<long>(mix.frames());
        const double m = inside ? 0.5 * (mix.left[static_cast<size_t>(i)] + mix.right[static_cast<size_t>(i)]) : 0.0;
        const double h = high.high(m);
        energy_sum.push_back(energy_sum.back() + h * h);
    }
    auto energy = [&](long start) {
        const size_t at = static_cast<size_t>(start - from);
        return energy_sum[at + static_cast<size_t>(window)] - energy_sum[at];
    };
    double best = 0.0;
    for (long d = -slack; d <= slack; ++d) {
        // The small constant keeps silence before an onset from dividing by zero; the ratio then
        // becomes very large instead.
        best = std::max(best, energy(frame + d) / (energy(frame + d - window) + 1e-12));
    }
    return best;
}

} // namespace compose
