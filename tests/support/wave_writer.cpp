/*
 * Starts an FMOD system that plays into a wave file, by writing an OpenAL Soft configuration and
 * pointing ALSOFT_CONF at it just while the system initialises.
 */
#include "support/wave_writer.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

FMOD::System* open_on_wave_writer(const std::filesystem::path& folder)
{
    const std::filesystem::path capture = folder / "capture.wav";
    const std::filesystem::path conf = folder / "alsoft.conf";
    // The temporary stream closes when this statement ends, so the configuration is complete on
    // disk before OpenAL reads it.
    std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = 44100\nperiods = 6\nperiod_size = 1024\n"
                        << "[wave]\nfile = " << capture.string() << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    FMOD::System* system = nullptr;
    const bool started =
        FMOD_System_Create(&system) == FMOD_OK && system->init(32, FMOD_INIT_NORMAL, nullptr) == FMOD_OK;
    unsetenv("ALSOFT_CONF");
    if (!started) {
        ADD_FAILURE() << "the audio system did not start on the wave writer";
        if (system != nullptr) {
            system->release();
        }
        return nullptr;
    }
    // The writer's file tells whether this configuration took effect.
    if (!std::filesystem::exists(capture)) {
        system->release();
        return nullptr;
    }
    return system;
}
