#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace FMOD {

// Where the mix goes: the machine's sound device, or, when there is none, a loopback device whose mix
// is rendered into a scratch buffer as time passes (silent, but voices end on time). Tests ask for a
// loopback device that renders only when told to.
class OutputDevice {
public:
    // Null when not even the loopback device can be opened.
    static std::unique_ptr<OutputDevice> open(bool manual_rendering);
    ~OutputDevice();
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // Every OpenAL call of a system goes to its own context.
    void make_current();
    // The same for a thread of the system's own (its feeder), without touching the context of the
    // game's thread; the thread gives it up before it ends.
    void make_current_on_this_thread();
    static void leave_this_thread();
    // Silent output: the frames of wall-clock time not mixed yet (in whole fours), which the caller mixes
    // with mix_silently; 0 on the other outputs.
    int64_t frames_due();
    // Silent output: mixes at most scratch_frames frames into the scratch buffer.
    void mix_silently(int frames);
    // Manual output: mixes `frames` stereo float frames into `stereo`.
    bool render(float* stereo, int frames);

    bool manual() const { return manual_rendering; }
    // How long after it is mixed a sound is heard, given what OpenAL reports. OpenAL Soft estimates the
    // latency of an output that cannot measure its own as the whole buffer but one period; the wave
    // writer has no buffer after the mix (each period goes to its file as soon as it is mixed), so its
    // sound is out when mixed and the estimate is dropped.
    double latency_after_mix(double reported_seconds) const { return writes_as_mixed ? 0.0 : reported_seconds; }
    static constexpr int frequency = 44100;
    static constexpr int scratch_frames = 4096;

private:
    OutputDevice() = default;
    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;
    bool loopback = false;
    bool manual_rendering = false;
    bool writes_as_mixed = false;
    // Silent output: when it opened, and how many frames it has mixed since.
    std::chrono::steady_clock::time_point started;
    int64_t mixed_frames = 0;
    std::vector<float> scratch;
};

} // namespace FMOD
