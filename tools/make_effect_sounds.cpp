// Synthesises the game's effect sounds: hits, deaths and the three timing grades.
//
//   make_effect_sounds OUT_DIR
//
// Every sound is built from sines, an additive saw and filtered noise. The noise comes from a
// fixed-seed generator and nothing reads the clock, so two runs write byte-identical files.
// Each sound is peak-normalised to about -9 dBFS: the hit zap alone can sound several times in one
// frame, and up to 32 voices mix, so the headroom keeps overlaps from clipping.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double peak_level = 0.35; // about -9 dBFS

using Buffer = std::vector<double>;

Buffer silence(double seconds) { return Buffer(static_cast<size_t>(std::lround(seconds * rate)), 0.0); }
double seconds_at(size_t i) { return static_cast<double>(i) / rate; }

// xorshift64*: uniform noise in [-1, 1). Each sound seeds its own, so changing one leaves the rest alone.
class Noise {
public:
    explicit Noise(uint64_t seed) : state(seed) {}
    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t bits = (state * 0x2545F4914F6CDD1DULL) >> 11; // 53 random bits
        return static_cast<double>(bits) / 4503599627370496.0 - 1.0; // / 2^52
    }

private:
    uint64_t state;
};

// One-pole low-pass, 6 dB/octave: gentle enough to tame noise and buzz without ringing.
class LowPass {
public:
    explicit LowPass(double hz) { tune(hz); }
    void tune(double hz) { a = 1.0 - std::exp(-two_pi * hz / rate); }
    double operator()(double x) { return y += a * (x - y); }

private:
    double a = 0.0;
    double y = 0.0;
};

// One-pole high-pass: the input minus its low-passed self.
class HighPass {
public:
    explicit HighPass(double hz) : low(hz) {}
    double operator()(double x) { return x - low(x); }

private:
    LowPass low;
};

// Phase accumulator in cycles, so that a frequency can glide without jumps in the waveform.
class Phase {
public:
    double step(double hz)
    {
        const double now = p;
        p += hz / rate;
        p -= std::floor(p);
        return now;
    }

private:
    double p = 0.0;
};

double sine(double phase) { return std::sin(two_pi * phase); }

// Sawtooth built from its harmonics, each faded out between 5 and 8 kHz. The death sweep crosses
// three octaves: a naive saw would fold its upper harmonics back down as rising whistles, and a hard
// cut-off would let harmonics pop in one by one as the pitch falls.
double saw(double phase, double hz)
{
    double v = 0.0;
    for (int k = 1; k * hz < 8000.0; ++k) {
        const double fade = std::clamp((8000.0 - k * hz) / 3000.0, 0.0, 1.0);
        v += fade * sine(k * phase) / k;
    }
    return v * (2.0 / std::numbers::pi);
}

// Exponential decay with time constant tau; zero before the note starts.
double decay(double t, double tau) { return t < 0.0 ? 0.0 : std::exp(-t / tau); }

// Raised-cosine ramp from 0 to 1 over `length` seconds: a soft onset with no corner to click.
double ramp(double t, double length)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= length)
        return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * t / length);
}

// Shared last stage: block DC, fade in, fade out to exactly zero, normalise.
void finish(Buffer& b, double fade_in, double fade_out)
{
    HighPass dc(15.0);
    for (double& x : b)
        x = dc(x);
    const double end = seconds_at(b.size() - 1);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        b[i] *= ramp(t, fade_in) * ramp(end - t, fade_out);
    }
    double peak = 0.0;
    for (double x : b)
        peak = std::max(peak, std::abs(x));
    if (peak > 0.0) {
        for (double& x : b)
            x *= peak_level / peak;
    }
}

// Player hit: a low thump that drops in pitch under a band of noise, pushed into saturation so it
// bites through the music. Harsher than anything else the player hears.
Buffer player_hit()
{
    Buffer b = silence(0.32);
    Noise noise(0x9A11E7ULL);
    LowPass noise_low(3500.0), grit_low(6000.0);
    HighPass noise_high(350.0);
    Phase thump;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        const double hz = 50.0 + 140.0 * decay(t, 0.03);
        const double body = sine(thump.step(hz)) * decay(t, 0.07);
        const double crunch = noise_high(noise_low(noise.next())) * decay(t, 0.04);
        b[i] = grit_low(std::tanh(2.5 * (body + 2.0 * crunch)));
    }
    finish(b, 0.0015, 0.05);
    return b;
}

// Shared hit zap (shots landing, structures and the boss breaking): a bright downward chirp with a
// tick of high noise on top. Very short, and the chirp settles near 700 Hz, so it stays crisp
// without becoming shrill when it fires on every other beat.
Buffer hit_zap()
{
    Buffer b = silence(0.2);
    Noise noise(0x2A7ULL);
    HighPass tick_high(3000.0);
    LowPass tick_low(9000.0), tone_low(7000.0);
    Phase zap;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        const double hz = 700.0 + 1700.0 * decay(t, 0.025);
        const double phase = zap.step(hz);
        const double tone = (sine(phase) + 0.3 * sine(2.0 * phase)) * decay(t, 0.038);
        const double tick = tick_low(tick_high(noise.next())) * decay(t, 0.006);
        b[i] = tone_low(tone + 0.6 * tick);
    }
    finish(b, 0.002, 0.04);
    return b;
}

// Player death: two detuned saws sliding down three octaves while a low-pass closes over them, an
// octave-down sine for weight, and a slow wobble as the ship breaks up. Long and dark: it ends the level.
Buffer player_death()
{
    Buffer b = silence(1.3);
    Noise noise(0xDEADULL);
    LowPass tone_low1(2500.0), tone_low2(2500.0), burst_low(1800.0);
    Phase saw_a, saw_b, sub;
    const double length = seconds_at(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        const double progress = t / length;
        const double hz = 392.0 * std::pow(2.0, -3.0 * progress); // G4 down to G1
        const double cutoff = 2500.0 * std::pow(0.1, progress);   // 2.5 kHz closing to 250 Hz
        tone_low1.tune(cutoff);
        tone_low2.tune(cutoff);
        const double saws = saw(saw_a.step(hz * 1.006), hz * 1.006) + saw(saw_b.step(hz * 0.994), hz * 0.994);
        const double tone = tone_low2(tone_low1(0.5 * saws)) + 0.5 * sine(sub.step(hz * 0.5));
        const double wobble = 1.0 - 0.2 * (0.5 + 0.5 * std::sin(two_pi * 7.0 * t));
        const double burst = burst_low(noise.next()) * decay(t, 0.06);
        b[i] = tone * wobble * decay(t, 0.8) + burst;
    }
    finish(b, 0.004, 0.25);
    return b;
}

// A chime note: the fundamental with two soft harmonics that fade faster than it does, so the note
// opens bright and rounds off. Starts at `start` with its own short ramp, so a late note cannot click.
double chime(double t, double start, double hz, double tau)
{
    const double local = t - start;
    if (local < 0.0)
        return 0.0;
    const double phase = hz * local;
    const double partials = sine(phase) + 0.25 * sine(2.0 * phase) * decay(local, tau * 0.5) +
                            0.08 * sine(3.0 * phase) * decay(local, tau * 0.3);
    return partials * decay(local, tau) * ramp(local, 0.003);
}

// PERFECT: C6 rising to G6, a perfect fifth in the high register. The only grade with two notes,
// so the best result is recognisable without looking at the screen.
Buffer perfect_timing()
{
    Buffer b = silence(0.22);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        b[i] = 0.8 * chime(t, 0.0, 1046.5, 0.045) + chime(t, 0.055, 1568.0, 0.06);
    }
    finish(b, 0.003, 0.04);
    return b;
}

// GOOD: one E5, almost a pure sine with a slower onset: the same family as PERFECT, an octave and a
// half lower and softer in colour.
Buffer good_timing()
{
    Buffer b = silence(0.16);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        const double phase = 659.25 * t;
        b[i] = (sine(phase) + 0.12 * sine(2.0 * phase)) * decay(t, 0.045);
    }
    finish(b, 0.006, 0.03);
    return b;
}

// BAD: a dull thud around G2. Two soft-clipped sines a little out of tune with each other give the
// buzz; both start a quarter sharp and fall into pitch, which reads as a thud rather than a note, and
// two low-passes keep the buzz from getting harsh. The detune is small enough that the pair does not
// beat audibly within the sound's length.
Buffer bad_timing()
{
    Buffer b = silence(0.16);
    Noise noise(0xBADULL);
    LowPass buzz_low1(1200.0), buzz_low2(1200.0), puff_low1(300.0), puff_low2(300.0);
    Phase osc_a, osc_b;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = seconds_at(i);
        const double drop = 1.0 + 0.25 * decay(t, 0.012);
        const double buzz =
            std::tanh(2.5 * sine(osc_a.step(98.0 * drop))) + std::tanh(2.5 * sine(osc_b.step(100.5 * drop)));
        const double puff = puff_low2(puff_low1(noise.next())) * decay(t, 0.015);
        b[i] = (buzz_low2(buzz_low1(0.5 * buzz)) + 3.0 * puff) * decay(t, 0.05);
    }
    finish(b, 0.003, 0.03);
    return b;
}

bool write(const std::string& path, const Buffer& b, int container)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = container | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "make_effect_sounds: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Our own rounding to 16 bits, so the bytes do not depend on libsndfile's float conversion.
    std::vector<short> pcm(b.size());
    std::transform(b.begin(), b.end(), pcm.begin(),
                   [](double x) { return static_cast<short>(std::lround(std::clamp(x, -1.0, 1.0) * 32767.0)); });
    const sf_count_t written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    const bool ok = written == static_cast<sf_count_t>(pcm.size()) && sf_close(file) == 0;
    if (!ok)
        std::fprintf(stderr, "make_effect_sounds: short write to %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_effect_sounds OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Output {
        const char* name;
        Buffer (*make)();
        int container;
    };
    const Output outputs[] = {
        {"134768_player_hit.wav", player_hit, SF_FORMAT_WAV},
        {"345551_enemy_Spawn.wav", hit_zap, SF_FORMAT_WAV},
        {"player_death_106595_119456.wav", player_death, SF_FORMAT_WAV},
        {"13750_198850_perfect_timing.wav", perfect_timing, SF_FORMAT_WAV},
        {"13750_good_timing.aif", good_timing, SF_FORMAT_AIFF},
        {"13750__bad_timing.wav", bad_timing, SF_FORMAT_WAV},
    };
    for (const Output& out : outputs) {
        if (!write(dir + "/" + out.name, out.make(), out.container))
            return 1;
    }
    return 0;
}
