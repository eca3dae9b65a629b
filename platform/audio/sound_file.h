#pragma once
#include <string>
#include <vector>

namespace FMOD {

// A sound file decoded whole: interleaved float samples, one or two channels.
struct DecodedSound {
    std::vector<float> samples;
    int channels = 0;
    int sample_rate = 0;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

enum class DecodeStatus { ok, not_found, bad_format };

// Decodes any format libsndfile reads (WAV, AIFF, FLAC, OGG, MP3, ...). The length is what was actually
// decoded: for some MP3 files the header's frame count is only an estimate.
DecodeStatus decode_sound_file(const std::string& path, DecodedSound& sound);

} // namespace FMOD
