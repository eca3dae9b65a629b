#include "platform/audio/sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>

namespace FMOD {

namespace {

// Owns an open libsndfile handle.
struct SoundFileHandle {
    SNDFILE* file = nullptr;
    ~SoundFileHandle()
    {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

bool is_regular_file(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

DecodeStatus decode_sound_file(const std::string& path, DecodedSound& sound)
{
    if (!is_regular_file(path)) {
        return DecodeStatus::not_found;
    }
    SF_INFO info{};
    SoundFileHandle handle{sf_open(path.c_str(), SFM_READ, &info)};
    if (handle.file == nullptr || info.channels <= 0 || info.samplerate <= 0) {
        return DecodeStatus::bad_format;
    }

    // More than two channels are folded down to the first two.
    const int kept = info.channels >= 2 ? 2 : 1;
    sound.channels = kept;
    sound.sample_rate = info.samplerate;
    sound.samples.clear();
    if (info.frames > 0 && info.frames < (int64_t{1} << 31)) {
        sound.samples.reserve(static_cast<size_t>(info.frames) * static_cast<size_t>(kept));
    }
    constexpr sf_count_t chunk_frames = 4096;
    std::vector<float> chunk(static_cast<size_t>(chunk_frames) * static_cast<size_t>(info.channels));
    for (sf_count_t read; (read = sf_readf_float(handle.file, chunk.data(), chunk_frames)) > 0;) {
        for (sf_count_t f = 0; f < read; ++f) {
            const float* frame = &chunk[static_cast<size_t>(f) * static_cast<size_t>(info.channels)];
            sound.samples.insert(sound.samples.end(), frame, frame + kept);
        }
    }
    if (sound.samples.empty()) {
        return DecodeStatus::bad_format;
    }
    return DecodeStatus::ok;
}

} // namespace FMOD
