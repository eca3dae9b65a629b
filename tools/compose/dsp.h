#pragma once
// Small signal-processing parts shared by the instruments and the mixer. Everything is plain double
// arithmetic on a fixed sample rate, with no clock and no library random numbers, so a render is the
// same bytes every time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace compose {

constexpr int rate = 44100;
constexpr double two_pi = 2.0 * std::numbers::pi;

// xorshift64*: uniform noise in [-1, 1). Every voice seeds its own from the note it plays, so adding
// a note never changes the sound of another.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ULL) {}
    uint64_t bits()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    double noise() { return static_cast<double>(bits() >> 11) / 4503599627370496.0 - 1.0; }
    double unit() { return static_cast<double>(bits() >> 11) / 9007199254740992.0; }
    int below(int n) { return static_cast<int>(bits() % static_cast<uint64_t>(n)); }

private:
    uint64_t state;
};

inline uint64_t mix_seed(uint64_t a, uint64_t b)
{
    uint64_t h = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL + (a << 6) + (a >> 2));
    h ^= h >> 31;
    return h * 0xBF58476D1CE4E5B9ULL;
}

inline double midi_hz(double pitch) { return 440.0 * std::exp2((pitch - 69.0) / 12.0); }
inline double db(double decibels) { return std::pow(10.0, decibels / 20.0); }

// Band-limited step correction for the naive saw and pulse (polyBLEP).
inline double blep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Phase in cycles; frequency may change every sample without a jump in the wave.
class Osc {
public:
    explicit Osc(double start = 0.0) : phase(start - std::floor(start)) {}
    double sine(double hz) { return std::sin(two_pi * advance(hz)); }
    double saw(double hz)
    {
        const double p = advance(hz);
        return 2.0 * p - 1.0 - blep(p, dt);
    }
    double pulse(double hz, double width)
    {
        const double p = advance(hz);
        double v = p < width ? 1.0 : -1.0;
        v += blep(p, dt);
        double q = p - width;
        if (q < 0.0)
            q += 1.0;
        v -= blep(q, dt);
        return v - (2.0 * width - 1.0); // remove the pulse's own DC
    }
    double triangle(double hz)
    {
        const double p = advance(hz);
        return 1.0 - 4.0 * std::abs(p - 0.5);
    }

private:
    double advance(double hz)
    {
        const double now = phase;
        dt = std::clamp(hz / rate, 0.0, 0.5);
        phase += dt;
        phase -= std::floor(phase);
        return now;
    }
    double phase;
    double dt = 0.0;
};

// A sine of fixed frequency by rotating a unit vector: two multiplies a sample instead of a sin().
class Sine {
public:
    explicit Sine(double hz) : c(std::cos(two_pi * hz / rate)), s(std::sin(two_pi * hz / rate)) {}
    double operator()()
    {
        const double now = y;
        const double nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
        if (++count == 4096) { // keep the radius at 1 against rounding drift
            const double r = 1.0 / std::sqrt(x * x + y * y);
            x *= r;
            y *= r;
            count = 0;
        }
        return now;
    }

private:
    double c, s;
    double x = 1.0, y = 0.0;
    int count = 0;
};

// tanh's shape for soft clipping, from a rational approximation: cheap, smooth, and flat at +-1
// beyond +-3.
inline double soft_clip(double x)
{
    if (x <= -3.0)
        return -1.0;
    if (x >= 3.0)
        return 1.0;
    const double x2 = x * x;
    return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

// Trapezoidal state-variable filter: low, band and high outputs from one state, stable under fast
// cutoff changes (bass and pluck envelopes sweep it every few samples).
class Svf {
public:
    Svf() { tune(1000.0, 0.707); }
    Svf(double hz, double q) { tune(hz, q); }
    void tune(double hz, double q)
    {
        const double g = std::tan(std::numbers::pi * std::clamp(hz, 10.0, 0.45 * rate) / rate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(double x)
    {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low_out = v2;
        band_out = v1;
        high_out = x - k * v1 - v2;
    }
    double low(double x)
    {
        run(x);
        return low_out;
    }
    double band(double x)
    {
        run(x);
        return band_out;
    }
    double high(double x)
    {
        run(x);
        return high_out;
    }

    double low_out = 0.0, band_out = 0.0, high_out = 0.0;

private:
    double k = 1.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double ic1 = 0.0, ic2 = 0.0;
};

// One-pole high-pass, for DC and rumble.
class DcBlock {
public:
    explicit DcBlock(double hz) : a(std::exp(-two_pi * hz / rate)) {}
    double operator()(double x)
    {
        const double y = a * (last_y + x - last_x);
        last_x = x;
        last_y = y;
        return y;
    }

private:
    double a;
    double last_x = 0.0, last_y = 0.0;
};

// exp(-t / seconds), one sample at a time, by multiplication.
class Decay {
public:
    explicit Decay(double seconds, double start = 1.0) : value(start), factor(std::exp(-1.0 / (seconds * rate))) {}
    double operator()()
    {
        const double now = value;
        value *= factor;
        return now;
    }

private:
    double value;
    double factor;
};

// Attack-decay-sustain-release times (seconds) and sustain level.
struct Adsr {
    double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.05;
    double tail() const { return release * 5.0; } // about -43 dB after the note-off
};

// The level of an Adsr for a note held `held` seconds, one sample at a time: a linear attack, then
// exponential moves towards the sustain level and, after the note-off, towards silence.
class Envelope {
public:
    Envelope(const Adsr& shape, double held)
        : attack_step(1.0 / std::max(1.0, shape.attack * rate)), decay_factor(std::exp(-1.0 / (shape.decay * rate))),
          release_factor(std::exp(-1.0 / (shape.release * rate))), sustain(shape.sustain),
          held_samples(static_cast<long>(held * rate))
    {
    }
    double operator()()
    {
        const double now = level;
        if (sample++ >= held_samples) {
            level *= release_factor;
        } else if (attacking) {
            level += attack_step;
            if (level >= 1.0) {
                level = 1.0;
                attacking = false;
            }
        } else {
            level = sustain + (level - sustain) * decay_factor;
        }
        return now;
    }

private:
    double attack_step, decay_factor, release_factor, sustain;
    long held_samples;
    long sample = 0;
    double level = 0.0;
    bool attacking = true;
};

} // namespace compose
