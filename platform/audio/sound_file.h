#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace FMOD {

enum class DecodeStatus { ok, not_found, bad_format };

// An open sound file of any format libsndfile reads (WAV, AIFF, FLAC, OGG, MP3, ...), read from its
// start a piece at a time. More than two channels are folded down to the first two.
class SoundFileReader {
public:
    SoundFileReader() = default;
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    DecodeStatus open(const std::string& path);
    // Decodes up to `frames` frames (interleaved, channels() per frame) into `out`; 0 once at the end.
    size_t read(float* out, size_t frames);
    // Back to the first frame.
    bool rewind();
    // To that frame (false when the file cannot go there).
    bool seek(uint64_t frame);

    int channels() const { return kept_channels; }
    int sample_rate() const { return rate; }
    // The frame count the file declares, 0 when it declares none. libsndfile never decodes past it, but
    // may decode fewer: for an MP3 without a VBR info frame it is mpg123's estimate from the file's size
    // and its first frame's bit rate.
    uint64_t declared_frames() const { return declared; }

private:
    sf_private_tag* file = nullptr;
    int file_channels = 0;
    int kept_channels = 0;
    int rate = 0;
    uint64_t declared = 0;
    // Frames with all the file's channels, before folding.
    std::vector<float> unfolded;
};

// A sound file decoded whole: interleaved float samples, one or two channels.
struct DecodedSound {
    std::vector<float> samples;
    int channels = 0;
    int sample_rate = 0;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// The length is what was actually decoded, which for an MP3 may fall short of the declared count.
DecodeStatus decode_sound_file(const std::string& path, DecodedSound& sound);

// Writes the sound as a 16-bit WAV file; false when it cannot be written whole.
bool write_wave_file(const std::string& path, const DecodedSound& sound);

} // namespace FMOD
