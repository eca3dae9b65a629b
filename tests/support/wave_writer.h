#pragma once
#include <filesystem>

#include "platform/audio/audio_system.h"

// An audio system on OpenAL Soft's wave writer, which plays in real time on its own thread as a sound card
// does (44.1 kHz, six periods of 1024 frames) and writes what it mixes to `folder`/capture.wav. OpenAL
// reads its configuration once per process, so a test using it runs alone (as ctest runs every test); when
// OpenAL was set up earlier in the process without the writer, the system is released and null returned,
// and the caller skips. Also null, with a failure recorded, when the system cannot start.
FMOD::System* open_on_wave_writer(const std::filesystem::path& folder);
