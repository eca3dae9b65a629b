// Streamed sounds: read from their file as they play, yet heard, placed and ended exactly as the same
// sound decoded whole.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/audio/sound_file.h"
#include "support/scratch_dir.h"
#include "support/tone_file.h"
#include "support/wave_writer.h"

namespace {

constexpr int rate = 44100;
constexpr double silence = 1e-4;

// A system of the test's own, on the output that renders only when the test says.
class RenderedSystem {
public:
    RenderedSystem()
    {
        FMOD::setManualRendering(true);
        EXPECT_EQ(FMOD_System_Create(&system), FMOD_OK);
        EXPECT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    ~RenderedSystem()
    {
        EXPECT_EQ(system->release(), FMOD_OK);
        FMOD::setManualRendering(false);
    }
    RenderedSystem(const RenderedSystem&) = delete;
    RenderedSystem& operator=(const RenderedSystem&) = delete;

    FMOD::Sound* load(const std::string& path, FMOD_MODE mode)
    {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(path.c_str(), mode, nullptr, &sound), FMOD_OK) << path;
        return sound;
    }
    FMOD::Channel* play(FMOD::Sound* sound, FMOD::ChannelGroup* group = nullptr)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(sound, group, false, &channel), FMOD_OK);
        return channel;
    }
    std::vector<float> render(double seconds)
    {
        std::vector<float> mix(static_cast<size_t>(seconds * rate) * 2);
        EXPECT_EQ(system->renderMix(mix.data(), static_cast<int>(mix.size() / 2)), FMOD_OK);
        return mix;
    }

    FMOD::System* system = nullptr;
};

bool live(FMOD::Channel* channel)
{
    bool playing = false;
    return channel->isPlaying(&playing) == FMOD_OK && playing;
}

unsigned int position_frames(FMOD::Channel* channel)
{
    unsigned int frames = 0;
    EXPECT_EQ(channel->getPosition(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    return frames;
}

double largest_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double largest = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, static_cast<double>(std::abs(a[i] - b[i])));
    }
    return largest;
}

std::vector<float> tail(const std::vector<float>& mix, double seconds)
{
    const auto samples = std::min(mix.size(), static_cast<size_t>(seconds * rate) * 2);
    return {mix.end() - static_cast<std::ptrdiff_t>(samples), mix.end()};
}

class StreamedSoundTest : public testing::Test {
protected:
    std::string sweep(float seconds, ToneFormat format = ToneFormat::wav, int channels = 2, int sample_rate = rate)
    {
        const std::string path = (scratch.path() / ("sweep" + std::to_string(files++) + ".snd")).string();
        write_sweep(path, format, seconds, channels, sample_rate);
        return path;
    }

    ScratchDir scratch;
    int files = 0;
};

TEST_F(StreamedSoundTest, IsHeardLastsAndEndsAsTheSameSoundDecodedWhole)
{
    struct Case {
        const char* name;
        ToneFormat format;
        int channels;
        int sample_rate;
        bool through_distortion;
    };
    const Case cases[] = {
        {"WAV, mono", ToneFormat::wav, 1, rate, false},
        {"OGG Vorbis", ToneFormat::ogg, 2, rate, false},
        {"FLAC at 48 kHz, resampled", ToneFormat::flac, 2, 48000, false},
        {"MP3", ToneFormat::mp3, 2, rate, false},
        {"WAV through the distortion", ToneFormat::wav, 2, rate, true},
    };
    constexpr float seconds = 2.3f; // past two refills, and not a whole number of buffers
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sweep(seconds, c.format, c.channels, c.sample_rate);
        struct Heard {
            std::vector<float> mix;
            unsigned int frames = 0;
            unsigned int ms = 0;
            bool live_at_end = true;
        };
        const auto hear = [&](FMOD_MODE mode) {
            RenderedSystem audio;
            FMOD::Sound* sound = audio.load(path, mode);
            Heard heard;
            if (sound == nullptr) {
                return heard;
            }
            sound->getLength(&heard.frames, FMOD_TIMEUNIT_PCM);
            sound->getLength(&heard.ms, FMOD_TIMEUNIT_MS);
            FMOD::ChannelGroup* group = nullptr;
            if (c.through_distortion) {
                FMOD::DSP* distortion = nullptr;
                audio.system->createChannelGroup(nullptr, &group);
                audio.system->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &distortion);
                group->addDSP(0, distortion);
                distortion->setBypass(false);
                distortion->setWetDryMix(1.f / 3.f, 1.f, 0.f);
            }
            FMOD::Channel* channel = audio.play(sound, group);
            heard.mix = audio.render(seconds + 0.3);
            heard.live_at_end = live(channel);
            EXPECT_EQ(audio.system->playingVoices(), 0);
            return heard;
        };
        const Heard whole = hear(FMOD_DEFAULT);
        const Heard streamed = hear(FMOD_CREATESTREAM);
        EXPECT_GT(rms(whole.mix), 0.05);
        EXPECT_EQ(largest_difference(streamed.mix, whole.mix), 0.0) << "sample for sample";
        EXPECT_EQ(streamed.frames, whole.frames);
        EXPECT_EQ(streamed.ms, whole.ms);
        EXPECT_NEAR(streamed.ms, 2300u, 1u);
        EXPECT_FALSE(streamed.live_at_end) << "the playback ends with its file";
    }
}

TEST_F(StreamedSoundTest, ThePositionCountsFromTheSoundsStartAcrossItsBuffers)
{
    const std::string path = sweep(5.f);
    for (const FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM}) {
        SCOPED_TRACE(mode);
        RenderedSystem audio;
        FMOD::Channel* channel = audio.play(audio.load(path, mode));
        unsigned int rendered = 0;
        for (int step = 0; step < 6; ++step) {
            rendered += static_cast<unsigned int>(audio.render(0.7).size() / 2);
            EXPECT_EQ(position_frames(channel), rendered);
        }
        unsigned int ms = 0;
        EXPECT_EQ(channel->getPosition(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        EXPECT_EQ(ms, rendered * 1000u / rate);
        // Where it is, as the game asks, is for an output that plays in real time (the tests' does not).
        double seconds = 0.0, latency = 0.0;
        EXPECT_EQ(channel->getPositionAndLatency(&seconds, &latency), FMOD_ERR_UNSUPPORTED);
    }
}

TEST_F(StreamedSoundTest, MovedToAPointItPlaysOnFromThereAsTheSoundDecodedWhole)
{
    const std::string path = sweep(4.f);
    const auto heard_from = [&](FMOD_MODE mode, unsigned int ms) {
        RenderedSystem audio;
        FMOD::Channel* channel = audio.play(audio.load(path, mode));
        audio.render(0.4); // some of it heard (and a stream's queue moved on) first
        EXPECT_EQ(channel->setPosition(ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        const unsigned int at = position_frames(channel);
        std::vector<float> mix = audio.render(1.3);
        EXPECT_EQ(position_frames(channel), at + static_cast<unsigned int>(mix.size() / 2));
        return std::make_pair(at, mix);
    };
    for (const unsigned int ms : {2500u, 300u}) {
        SCOPED_TRACE(ms);
        const auto [whole_at, whole] = heard_from(FMOD_DEFAULT, ms);
        const auto [streamed_at, streamed] = heard_from(FMOD_CREATESTREAM, ms);
        EXPECT_EQ(streamed_at, ms * static_cast<unsigned int>(rate) / 1000u);
        EXPECT_EQ(whole_at, streamed_at);
        EXPECT_EQ(largest_difference(streamed, whole), 0.0) << "sample for sample";
    }
    // Past the end is refused.
    RenderedSystem audio;
    FMOD::Channel* channel = audio.play(audio.load(path, FMOD_CREATESTREAM));
    EXPECT_EQ(channel->setPosition(5000, FMOD_TIMEUNIT_MS), FMOD_ERR_INVALID_PARAM);
}

TEST_F(StreamedSoundTest, RunningDryIsNoEndItGoesOnFromWhereItStopped)
{
    const std::string path = sweep(4.f);
    std::vector<float> expected;
    {
        RenderedSystem audio;
        audio.play(audio.load(path, FMOD_DEFAULT));
        audio.render(1.0);
        expected = audio.render(1.0);
    }
    RenderedSystem audio;
    FMOD::Channel* channel = audio.play(audio.load(path, FMOD_CREATESTREAM));
    FMOD::holdStreamRefills(true);
    const auto held = audio.render(1.5);
    FMOD::holdStreamRefills(false);
    EXPECT_LT(rms(tail(held, 0.4)), silence) << "the queue lasted a second, then it ran dry";

    EXPECT_TRUE(live(channel));
    EXPECT_EQ(position_frames(channel), static_cast<unsigned int>(rate));
    // The mix leaves the output's limiter a millisecond late, so the first millisecond out is still the
    // dry spell's silence.
    const auto after = audio.render(1.0);
    EXPECT_EQ(largest_difference(tail(after, 0.99), tail(expected, 0.99)), 0.0) << "the second second follows";
    EXPECT_EQ(position_frames(channel), 2u * rate);
}

TEST_F(StreamedSoundTest, APausedStreamHoldsItsPlaceThenGoesOn)
{
    RenderedSystem audio;
    FMOD::ChannelGroup* music = nullptr;
    ASSERT_EQ(audio.system->createChannelGroup(nullptr, &music), FMOD_OK);
    FMOD::Channel* channel = audio.play(audio.load(sweep(5.f), FMOD_CREATESTREAM));
    ASSERT_EQ(channel->setChannelGroup(music), FMOD_OK);
    audio.render(0.6);
    ASSERT_EQ(music->setPaused(true), FMOD_OK);
    const unsigned int paused_at = position_frames(channel);
    EXPECT_EQ(paused_at, static_cast<unsigned int>(0.6 * rate));

    // Longer than its queue lasts: a paused stream neither advances nor runs dry.
    const auto while_paused = audio.render(2.0);
    EXPECT_LT(rms(tail(while_paused, 1.9)), silence);
    EXPECT_TRUE(live(channel));
    EXPECT_EQ(position_frames(channel), paused_at);

    ASSERT_EQ(music->setPaused(false), FMOD_OK);
    EXPECT_GT(rms(audio.render(0.5)), 0.05);
    EXPECT_EQ(position_frames(channel), paused_at + static_cast<unsigned int>(0.5 * rate));
}

TEST_F(StreamedSoundTest, PlayingItAgainRestartsItOnItsOneVoice)
{
    RenderedSystem audio;
    FMOD::Sound* sound = audio.load(sweep(3.f), FMOD_CREATESTREAM);
    FMOD::Channel* first = audio.play(sound);
    audio.render(1.7);
    FMOD::Channel* second = audio.play(sound);
    EXPECT_FALSE(live(first)) << "the earlier playback ended";
    EXPECT_TRUE(live(second));
    EXPECT_EQ(audio.system->playingVoices(), 1);
    EXPECT_EQ(position_frames(second), 0u);
    audio.render(2.5);
    EXPECT_EQ(position_frames(second), static_cast<unsigned int>(2.5 * rate)) << "from the start, not the end";
    audio.render(0.6);
    EXPECT_FALSE(live(second));
}

TEST_F(StreamedSoundTest, AFileWithoutAudioIsRefusedWhenTheSoundIsMade)
{
    const auto file = [&](const std::string& name) { return (scratch.path() / name).string(); };
    std::ofstream(file("empty.mp3")).flush();
    std::ofstream(file("words.ogg")) << "not a sound at all\n";
    write_tone(file("no_frames.wav"), ToneFormat::wav, 440.f, 0.f);
    write_tone(file("cut.wav"), ToneFormat::wav, 440.f, 0.1f);
    std::filesystem::resize_file(file("cut.wav"), 20);
    struct Case {
        std::string path;
        FMOD_RESULT expected;
    };
    const Case cases[] = {
        {file("absent.ogg"), FMOD_ERR_FILE_NOTFOUND}, {scratch.path().string(), FMOD_ERR_FILE_NOTFOUND},
        {file("empty.mp3"), FMOD_ERR_FORMAT},         {file("words.ogg"), FMOD_ERR_FORMAT},
        {file("no_frames.wav"), FMOD_ERR_FORMAT},     {file("cut.wav"), FMOD_ERR_FORMAT},
    };
    RenderedSystem audio;
    for (const Case& c : cases) {
        for (const FMOD_MODE mode : {FMOD_DEFAULT, FMOD_CREATESTREAM}) {
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(audio.system->createSound(c.path.c_str(), mode, nullptr, &sound), c.expected)
                << c.path << " mode " << mode;
            EXPECT_EQ(sound, nullptr);
        }
    }
}

TEST_F(StreamedSoundTest, ReleasingItWhilePlayingSilencesItAndFreesItsVoice)
{
    RenderedSystem audio;
    FMOD::Sound* sound = audio.load(sweep(3.f), FMOD_CREATESTREAM);
    FMOD::Channel* channel = audio.play(sound);
    audio.render(1.3);
    ASSERT_EQ(sound->release(), FMOD_OK);
    EXPECT_FALSE(live(channel));
    EXPECT_EQ(audio.system->playingVoices(), 0);
    EXPECT_LT(rms(tail(audio.render(0.2), 0.1)), silence);

    FMOD::Channel* next = audio.play(audio.load(sweep(1.f), FMOD_CREATESTREAM));
    EXPECT_GT(rms(audio.render(0.5)), 0.05) << "another stream plays as before";
    EXPECT_TRUE(live(next));
}

// The output that keeps real time: nothing renders when the game's thread stalls.
class StreamedSoundInRealTime : public StreamedSoundTest {
protected:
    void SetUp() override { FMOD::setManualRendering(false); }
};

TEST_F(StreamedSoundInRealTime, AStallLongerThanTheQueueDoesNotStarveIt)
{
    // Without a sound card (as on the machines this runs on) the silent output mixes a stall's time at
    // the next call, topping the stream up as it goes; with one, the feeder thread keeps it topped up.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(sweep(6.f).c_str(), FMOD_CREATESTREAM, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    const double stalled = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double position = 0.0, latency = 0.0;
    ASSERT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
    // Played through the stall, not stopped a second in (where its queue ran out) and picked up again.
    EXPECT_GT(position, stalled - 0.2);
    EXPECT_TRUE(live(channel));
    // Released while it plays: the feeder is stopped and joined first.
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST_F(StreamedSoundInRealTime, TheFeederKeepsItPlayingOnADeviceWhileTheGameStalls)
{
    // OpenAL Soft's wave writer plays in real time on its own thread, as a sound card does, so only the
    // feeder thread refills the stream while the test's thread sleeps.
    const std::string path = sweep(6.f);
    FMOD::System* system = open_on_wave_writer(scratch.path());
    if (system == nullptr) {
        GTEST_SKIP() << "OpenAL was set up earlier in this process without the wave writer";
    }
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESTREAM, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const double stalled = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double position = 0.0, latency = 0.0;
    ASSERT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
    EXPECT_GT(position, stalled - 0.3) << "it stopped where its queue ran out";
    EXPECT_TRUE(live(channel));
    EXPECT_EQ(system->release(), FMOD_OK);
}

} // namespace

namespace {

// Silence, then a steady 660 Hz tone to the end: where the tone starts and stops shows where the sound's
// moments are heard.
std::string silence_then_tone(const std::filesystem::path& folder, double silent_seconds, double seconds)
{
    FMOD::DecodedSound sound;
    sound.channels = 2;
    sound.sample_rate = rate;
    const auto frames = static_cast<size_t>(seconds * rate);
    sound.samples.resize(frames * 2);
    for (size_t f = static_cast<size_t>(silent_seconds * rate); f < frames; ++f) {
        const auto v =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 660.0 * static_cast<double>(f) / rate));
        sound.samples[2 * f] = sound.samples[2 * f + 1] = v;
    }
    const std::string path = (folder / "silence_then_tone.wav").string();
    EXPECT_TRUE(FMOD::write_wave_file(path, sound));
    return path;
}

// The first and last frame of the mix louder than a whisper, in seconds.
std::pair<double, double> sounding_between(const std::vector<float>& mix)
{
    size_t first = mix.size(), last = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        if (std::abs(mix[i]) > 0.05f) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {static_cast<double>(first / 2) / rate, static_cast<double>(last / 2) / rate};
}

} // namespace

TEST_F(StreamedSoundTest, AtAnotherTempoItKeepsItsPitchAndSaysWhereInTheSoundItIs)
{
    // 1.2 s of silence, then the tone to 3 s.
    const std::string path = silence_then_tone(scratch.path(), 1.2, 3.0);
    for (const float tempo : {0.5f, 1.5f, 2.f}) {
        SCOPED_TRACE(tempo);
        RenderedSystem audio;
        FMOD::Sound* sound = audio.load(path, FMOD_CREATESTREAM);
        ASSERT_EQ(sound->setTempo(tempo), FMOD_OK);
        FMOD::Channel* channel = audio.play(sound);
        // A second heard is `tempo` seconds of the sound.
        std::vector<float> mix = audio.render(1.0);
        EXPECT_NEAR(position_frames(channel), tempo * rate, 0.002 * rate);
        const std::vector<float> rest = audio.render(3.0 / tempo - 0.5);
        mix.insert(mix.end(), rest.begin(), rest.end());
        const auto [from, to] = sounding_between(mix);
        // The tone is heard from 1.2 s and to 3 s of the sound, at the tempo. The stretch plays the sound in
        // overlapping grains of up to 60 ms, so a start comes as early or late as a grain that holds it.
        EXPECT_NEAR(from, 1.2 / tempo, 0.06);
        EXPECT_NEAR(to, 3.0 / tempo, 0.01);
        // Its pitch is kept: the tone is where it was, and not where a faster or slower playback puts it.
        const size_t begin = static_cast<size_t>(from * rate) * 2 + 2000;
        const std::vector<float> steady(mix.begin() + static_cast<std::ptrdiff_t>(begin),
                                        mix.begin() + static_cast<std::ptrdiff_t>(begin + 8820));
        EXPECT_GT(tone_energy(steady, 660.f), 100.0 * tone_energy(steady, 660.f * tempo));
        EXPECT_FALSE(live(channel)) << "it ends with the sound";
    }
    // Set while it plays, it goes on from where it was heard; a sound decoded whole keeps its pace.
    RenderedSystem audio;
    FMOD::Sound* sound = audio.load(path, FMOD_CREATESTREAM);
    FMOD::Channel* channel = audio.play(sound);
    audio.render(0.5);
    ASSERT_EQ(sound->setTempo(2.f), FMOD_OK);
    EXPECT_EQ(position_frames(channel), rate / 2);
    const auto [from, to] = sounding_between(audio.render(1.5));
    EXPECT_NEAR(from, 0.35, 0.06);
    EXPECT_NEAR(to, 1.25, 0.01);
    EXPECT_EQ(audio.load(path, FMOD_DEFAULT)->setTempo(1.5f), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(sound->setTempo(8.f), FMOD_ERR_INVALID_PARAM);
}
