/*
 * Streams one song at a time from a chosen point and starts it there again when it ends. The first
 * play opens the audio system, which is kept until destruction, and each play drops the previous
 * sound. Volume and tempo are remembered between songs. The restart happens in update, so it has
 * to be called regularly.
 */
#include "audio/song_preview.h"

#include <algorithm>
#include <fstream>

#include "beatmap/beatmap_summary.h"

int preview_start_of(const std::string& beatmap_path)
{
    std::ifstream in(beatmap_path, std::ios::binary);
    const auto summary = summarize_beatmap(in);
    // A negative start leaves the choice of the point to play.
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
    // A failed opening is remembered and not tried again.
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
        // Having no audio system says nothing against the file, so this is not reported as a
        // failure.
        return true;
    }
    const FMOD_RESULT opened = system->createSound(audio_path.c_str(), FMOD_CREATESTREAM, nullptr, &sound);
    if (opened != FMOD_OK) {
        sound = nullptr;
        // False is kept for a missing file or an unreadable format.
        return opened != FMOD_ERR_FORMAT && opened != FMOD_ERR_FILE_NOTFOUND;
    }
    path = audio_path;
    set_volume(volume);
    if (tempo != 1.f) {
        sound->setTempo(tempo);
    }
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_MS);
    // Without a given start, play begins four tenths in: a length of 200000 ms gives 80000. A
    // start at or past the end falls back to 0.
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
    // The channel was playing the released sound; clearing it makes is_playing answer false.
    channel = nullptr;
    path.clear();
}

void SongPreview::set_tempo(float to)
{
    tempo = to;
    if (sound != nullptr) {
        sound->setTempo(tempo);
    }
}

std::optional<int> SongPreview::heard_ms()
{
    if (!is_playing()) {
        return std::nullopt;
    }
    double position = 0.0, latency = 0.0;
    if (channel->getPositionAndLatency(&position, &latency) == FMOD_OK) {
        // Latency is sound mixed but not yet heard: 2.0 s less 0.25 s gives 1750 ms. Right after a
        // start the difference may be negative, hence the floor of 0.
        return static_cast<int>(std::max(0.0, (position - latency) * 1000.0));
    }
    // An output that renders only when told to (the tests') says where its mix is.
    unsigned int ms = 0;
    if (channel->getPosition(&ms, FMOD_TIMEUNIT_MS) != FMOD_OK) {
        return std::nullopt;
    }
    return static_cast<int>(ms);
}

int SongPreview::length_ms()
{
    unsigned int length = 0;
    if (sound == nullptr || sound->getLength(&length, FMOD_TIMEUNIT_MS) != FMOD_OK) {
        return 0;
    }
    return static_cast<int>(length);
}

void SongPreview::move_by(int ms)
{
    const std::optional<int> heard = heard_ms();
    const int length = length_ms();
    if (!heard || length <= 0) {
        return;
    }
    // The move counts from what is heard and stays inside the song: 5000 ms on from 58000 in a
    // 60000 ms song lands on 59999.
    channel->setPosition(static_cast<unsigned int>(std::clamp(*heard + ms, 0, length - 1)), FMOD_TIMEUNIT_MS);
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
    // This also tries again after a playback that failed to start.
    if (sound != nullptr && !is_playing()) {
        start_playback();
    }
}
