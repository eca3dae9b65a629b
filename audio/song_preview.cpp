#include "audio/song_preview.h"

#include <fstream>

#include "beatmap/beatmap_summary.h"

int preview_start_of(const std::string& beatmap_path)
{
    std::ifstream in(beatmap_path, std::ios::binary);
    const auto summary = summarize_beatmap(in);
    return summary ? summary->preview_ms : -1;
}

SongPreview::~SongPreview()
{
    stop();
    if (system != nullptr) {
        system->close();
        system->release();
    }
}

bool SongPreview::play(const std::string& audio_path, int from_ms)
{
    stop();
    if (system == nullptr && !system_failed) {
        if (FMOD_System_Create(&system) != FMOD_OK || system->init(4, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
            if (system != nullptr) {
                system->release();
                system = nullptr;
            }
            system_failed = true;
        }
    }
    if (system == nullptr) {
        return true;
    }
    const FMOD_RESULT opened = system->createSound(audio_path.c_str(), FMOD_CREATESTREAM, nullptr, &sound);
    if (opened != FMOD_OK) {
        sound = nullptr;
        return opened != FMOD_ERR_FORMAT && opened != FMOD_ERR_FILE_NOTFOUND;
    }
    path = audio_path;
    set_volume(volume);
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_MS);
    start_ms = from_ms >= 0 ? static_cast<unsigned int>(from_ms) : length / 10 * 4;
    if (start_ms >= length) {
        start_ms = 0;
    }
    start_playback();
    return true;
}

void SongPreview::set_volume(float level)
{
    volume = level;
    FMOD::ChannelGroup* master = nullptr;
    if (system != nullptr && system->getMasterChannelGroup(&master) == FMOD_OK) {
        master->setVolume(volume);
    }
}

void SongPreview::start_playback()
{
    channel = nullptr;
    if (system->playSound(sound, nullptr, false, &channel) != FMOD_OK) {
        channel = nullptr;
        return;
    }
    channel->setPosition(start_ms, FMOD_TIMEUNIT_MS);
}

void SongPreview::stop()
{
    if (sound != nullptr) {
        sound->release();
        sound = nullptr;
    }
    channel = nullptr;
    path.clear();
}

bool SongPreview::is_playing()
{
    bool playing = false;
    return channel != nullptr && channel->isPlaying(&playing) == FMOD_OK && playing;
}

void SongPreview::update()
{
    if (system == nullptr) {
        return;
    }
    system->update();
    if (sound != nullptr && !is_playing()) {
        start_playback();
    }
}
