/*
 * Decodes sound files through libsndfile into interleaved floats and writes such sounds back out
 * as WAV. A reader has to be opened before anything else: open settles the channel counts by which
 * read lays out its frames, and read and seek share the position libsndfile keeps in the open
 * file. decode_sound_file drains a local reader chunk by chunk, and the reader's destructor closes
 * the file on every way out.
 */
#include "platform/audio/sound_file.h"

#include <algorithm>
#include <cstddef>

#include <sndfile.h>
#include <sys/stat.h>

namespace FMOD {

namespace {

bool is_regular_file(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

SoundFileReader::~SoundFileReader()
{
    if (file != nullptr) {
        sf_close(file);
    }
}

DecodeStatus SoundFileReader::open(const std::string& path)
{
    if (!is_regular_file(path)) {
        return DecodeStatus::not_found;
    }
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels <= 0 || info.samplerate <= 0) {
        return DecodeStatus::bad_format;
    }
    file_channels = info.channels;
    kept_channels = std::min(info.channels, 2);
    rate = info.samplerate;
    // A stream that cannot say (a pipe) reports the largest count there is.
    declared = info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
    return DecodeStatus::ok;
}

size_t SoundFileReader::read(float* out, size_t frames)
{
    if (file == nullptr || frames == 0) {
        return 0;
    }
    // Mono and stereo decode straight into out; a wider file goes through unfolded, because out
    // has room for only two samples a frame.
    if (file_channels == kept_channels) {
        const sf_count_t read = sf_readf_float(file, out, static_cast<sf_count_t>(frames));
        return read > 0 ? static_cast<size_t>(read) : 0;
    }
    const auto width = static_cast<size_t>(file_channels);
    unfolded.resize(frames * width);
    const sf_count_t read = sf_readf_float(file, unfolded.data(), static_cast<sf_count_t>(frames));
    if (read <= 0) {
        return 0;
    }
    // With six channels, frame 1 starts at unfolded[6], and its first two samples land in out[2]
    // and out[3].
    for (size_t f = 0; f < static_cast<size_t>(read); ++f) {
        out[2 * f] = unfolded[f * width];
        out[2 * f + 1] = unfolded[f * width + 1];
    }
    return static_cast<size_t>(read);
}

bool SoundFileReader::rewind() { return seek(0); }

bool SoundFileReader::seek(uint64_t frame)
{
    // sf_seek returns the position reached, or -1 on failure, so only an exact arrival counts.
    return file != nullptr && sf_seek(file, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
}

DecodeStatus decode_sound_file(const std::string& path, DecodedSound& sound)
{
    SoundFileReader reader;
    if (const DecodeStatus status = reader.open(path); status != DecodeStatus::ok) {
        return status;
    }
    const auto channels = static_cast<size_t>(reader.channels());
    sound.channels = reader.channels();
    sound.sample_rate = reader.sample_rate();
    sound.samples.clear();
    // The declared count only sizes the reservation: a huge one is not allocated up front, and
    // insert grows the vector as needed.
    if (reader.declared_frames() < (uint64_t{1} << 31)) {
        sound.samples.reserve(static_cast<size_t>(reader.declared_frames()) * channels);
    }
    constexpr size_t chunk_frames = 4096;
    std::vector<float> chunk(chunk_frames * channels);
    for (size_t read; (read = reader.read(chunk.data(), chunk_frames)) > 0;) {
        const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(read * channels);
        sound.samples.insert(sound.samples.end(), chunk.begin(), end);
    }
    return sound.samples.empty() ? DecodeStatus::bad_format : DecodeStatus::ok;
}

bool write_wave_file(const std::string& path, const DecodedSound& sound)
{
    SF_INFO info{};
    info.samplerate = sound.sample_rate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr) {
        return false;
    }
    // Counted in frames, not samples: 200 stereo samples are 100 frames. A short write returns
    // false but leaves the partial file behind.
    const auto frames = static_cast<sf_count_t>(sound.frames());
    const bool written = sf_writef_float(out, sound.samples.data(), frames) == frames;
    sf_close(out);
    return written;
}

} // namespace FMOD
