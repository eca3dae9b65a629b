#include "platform/audio/output_device.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace FMOD {

namespace {

// Whether the machine has a sound device is asked once per process: each failed attempt makes the
// system libraries print their complaints again.
enum class DeviceProbe { not_tried, available, missing };
DeviceProbe device_probe = DeviceProbe::not_tried;

// OpenAL Soft's name for its output that writes the mix to a file.
constexpr std::string_view wave_writer_name = "Wave File Writer";

bool is_wave_writer(ALCdevice* device)
{
    if (alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT") != ALC_TRUE) {
        return false;
    }
    const ALCchar* name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    return name != nullptr && wave_writer_name == name;
}

} // namespace

std::unique_ptr<OutputDevice> OutputDevice::open(bool manual_rendering)
{
    std::unique_ptr<OutputDevice> output(new OutputDevice());
    output->manual_rendering = manual_rendering;

    if (!manual_rendering && device_probe != DeviceProbe::missing) {
        output->device = alcOpenDevice(nullptr);
        if (output->device != nullptr) {
            device_probe = DeviceProbe::available;
            output->writes_as_mixed = is_wave_writer(output->device);
            const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 2, ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
            output->context = alcCreateContext(output->device, attributes);
        } else {
            device_probe = DeviceProbe::missing;
            std::printf("Audio: no sound device could be opened, so the game plays silently\n");
        }
    }

    if (output->context == nullptr) {
        if (output->device != nullptr) {
            alcCloseDevice(output->device);
        }
        output->loopback = true;
        output->device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (output->device == nullptr) {
            return nullptr;
        }
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     frequency,
                                     ALC_MAX_AUXILIARY_SENDS,
                                     2,
                                     ALC_OUTPUT_LIMITER_SOFT,
                                     ALC_TRUE,
                                     0};
        output->context = alcCreateContext(output->device, attributes);
        if (output->context == nullptr) {
            alcCloseDevice(output->device);
            output->device = nullptr;
            return nullptr;
        }
        output->scratch.resize(static_cast<size_t>(scratch_frames) * 2);
    }
    output->make_current();
    output->started = std::chrono::steady_clock::now();
    return output;
}

OutputDevice::~OutputDevice()
{
    if (alcGetCurrentContext() == context) {
        alcMakeContextCurrent(nullptr);
    }
    if (context != nullptr) {
        alcDestroyContext(context);
    }
    if (device != nullptr) {
        alcCloseDevice(device);
    }
}

void OutputDevice::make_current()
{
    if (alcGetCurrentContext() != context) {
        alcMakeContextCurrent(context);
    }
}

void OutputDevice::make_current_on_this_thread() { alcSetThreadContext(context); }

void OutputDevice::leave_this_thread() { alcSetThreadContext(nullptr); }

int64_t OutputDevice::frames_due()
{
    if (!loopback || manual_rendering) {
        return 0;
    }
    // Counted from the start in frames, so that however often it is asked nothing is lost or gained to
    // rounding. Only whole fours of frames are mixed, the rest waiting for the next call: OpenAL Soft's
    // reverb works in fours within a mix, and a mix that leaves it fewer than four frames while it fades
    // in crashes OpenAL Soft 1.19 (the game asks where its music is several times a step).
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    int64_t frames = elapsed * frequency / 1000000 - mixed_frames;
    frames -= frames % 4;
    mixed_frames += frames;
    return frames;
}

void OutputDevice::mix_silently(int frames)
{
    if (loopback && !manual_rendering && frames > 0) {
        alcRenderSamplesSOFT(device, scratch.data(), std::min(frames, scratch_frames));
    }
}

bool OutputDevice::render(float* stereo, int frames)
{
    if (!loopback || !manual_rendering || frames < 0) {
        return false;
    }
    alcRenderSamplesSOFT(device, stereo, frames);
    return true;
}

} // namespace FMOD
