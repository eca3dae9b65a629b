#pragma once
#include <cstddef>
#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace FMOD {

// Plays sound faster or slower with its pitch kept (SoundTouch's overlap-add stretching). Frames go in as
// the file decodes them and come out `tempo` times fewer; output frame j stands for input frame
// j × tempo, counted from the last reset.
class TimeStretch {
public:
    TimeStretch(int channels, int sample_rate);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    void set_tempo(double tempo);
    double tempo() const { return speed; }
    // Forgets what it holds: the next frame put in starts afresh.
    void reset();
    void put(const float* frames, size_t count);
    // The input has ended: what it still holds comes out.
    void finish();
    // Takes up to `count` stretched frames into `out`; how many it took.
    size_t take(float* out, size_t count);
    // Stretched frames ready to take.
    size_t ready() const;

private:
    std::unique_ptr<soundtouch::SoundTouch> touch;
    double speed = 1.0;
};

} // namespace FMOD
