#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"
#include "support/tone_file.h"
#include "support/wave_writer.h"

namespace {

constexpr int rate = 44100;
constexpr double silence = 1e-4;

// A system whose mix the test renders and measures.
class AudioSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        FMOD::setManualRendering(true);
        ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    }
    void TearDown() override
    {
        if (system != nullptr) {
            EXPECT_EQ(system->release(), FMOD_OK);
        }
        FMOD::setManualRendering(false);
    }

    FMOD::Sound* tone(float frequency, float seconds, ToneFormat format = ToneFormat::wav, int channels = 1)
    {
        const std::string path = (scratch.path() / ("tone" + std::to_string(files++) + ".snd")).string();
        write_tone(path, format, frequency, seconds, channels);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
        return sound;
    }

    std::vector<float> render(double seconds)
    {
        std::vector<float> mix(static_cast<size_t>(seconds * rate) * 2);
        EXPECT_EQ(system->renderMix(mix.data(), static_cast<int>(mix.size() / 2)), FMOD_OK);
        return mix;
    }

    static bool live(FMOD::Channel* channel)
    {
        bool playing = false;
        return channel->isPlaying(&playing) == FMOD_OK && playing;
    }

    ScratchDir scratch;
    int files = 0;
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
};

TEST_F(AudioSystemTest, APlayedSoundIsHeardAndEndsOnTime)
{
    FMOD::Sound* beep = tone(880.f, 0.2f);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(beep, nullptr, false, &channel), FMOD_OK);
    EXPECT_TRUE(live(channel));
    const auto during = render(0.15);
    EXPECT_GT(rms(during), 0.05);
    EXPECT_GT(tone_energy(during, 880.f), 100 * tone_energy(during, 440.f));
    EXPECT_TRUE(live(channel));

    render(0.1);
    const auto after = render(0.1);
    EXPECT_LT(rms(after), silence);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    EXPECT_EQ(system->playingVoices(), 0);
}

TEST_F(AudioSystemTest, EveryPlayStartsANewVoiceAndStopsNothing)
{
    FMOD::Sound* low = tone(300.f, 0.5f);
    FMOD::Sound* high = tone(1200.f, 0.5f);
    FMOD::Channel *first = nullptr, *second = nullptr, *third = nullptr;
    system->playSound(low, nullptr, false, &first);
    render(0.05);
    system->playSound(high, nullptr, false, &second);
    system->playSound(high, nullptr, false, &third);
    const auto overlap = render(0.2);
    EXPECT_TRUE(live(first));
    EXPECT_TRUE(live(second));
    EXPECT_TRUE(live(third));
    EXPECT_EQ(system->playingVoices(), 3);
    EXPECT_GT(tone_energy(overlap, 300.f), 1e-3);
    EXPECT_GT(tone_energy(overlap, 1200.f), 1e-3);
}

TEST_F(AudioSystemTest, AThirtyThirdPlaybackTakesTheVoiceNearestItsEnd)
{
    FMOD::Sound* long_tone = tone(200.f, 5.f);
    FMOD::Sound* short_tone = tone(600.f, 0.5f);
    FMOD::Channel* music = nullptr;
    system->playSound(long_tone, nullptr, false, &music);
    std::vector<FMOD::Channel*> effects;
    for (int i = 0; i < 31; ++i) {
        FMOD::Channel* channel = nullptr;
        system->playSound(short_tone, nullptr, false, &channel);
        effects.push_back(channel);
        render(0.001);
    }
    EXPECT_EQ(system->playingVoices(), 32);
    FMOD::Channel* newest = nullptr;
    ASSERT_EQ(system->playSound(short_tone, nullptr, false, &newest), FMOD_OK);
    EXPECT_TRUE(live(newest));
    EXPECT_TRUE(live(music)) << "the long sound is not taken";
    EXPECT_FALSE(live(effects.front())) << "the oldest short sound was nearest its end";
    EXPECT_TRUE(live(effects.back()));
    EXPECT_EQ(system->playingVoices(), 32);
}

TEST_F(AudioSystemTest, PausingAGroupPausesExactlyItsVoices)
{
    FMOD::ChannelGroup* music_group = nullptr;
    ASSERT_EQ(system->createChannelGroup(nullptr, &music_group), FMOD_OK);
    ASSERT_EQ(master->addGroup(music_group, true, nullptr), FMOD_OK);
    FMOD::Channel *music = nullptr, *effect = nullptr;
    system->playSound(tone(440.f, 3.f), nullptr, false, &music);
    ASSERT_EQ(music->setChannelGroup(music_group), FMOD_OK);
    render(0.1);
    system->playSound(tone(1500.f, 1.f), nullptr, false, &effect);

    ASSERT_EQ(music_group->setPaused(true), FMOD_OK);
    const auto paused = render(0.3);
    EXPECT_LT(tone_energy(paused, 440.f), 1e-6);
    EXPECT_GT(tone_energy(paused, 1500.f), 1e-3) << "the effect plays on";
    EXPECT_TRUE(live(music)) << "a paused playback is still live";

    // The effect ends while the music is paused; resuming brings back the music only.
    render(1.0);
    EXPECT_FALSE(live(effect));
    ASSERT_EQ(music_group->setPaused(false), FMOD_OK);
    const auto resumed = render(0.2);
    EXPECT_GT(tone_energy(resumed, 440.f), 1e-3);
    EXPECT_LT(tone_energy(resumed, 1500.f), 1e-6);

    // A playback started in, or moved into, a paused group waits for it. (The mixer fades a pausing
    // voice out over a few milliseconds, so "silent" is 40 dB down here.)
    music_group->setPaused(true);
    FMOD::Channel *started = nullptr, *moved = nullptr;
    system->playSound(tone(700.f, 1.f), music_group, false, &started);
    system->playSound(tone(900.f, 1.f), nullptr, false, &moved);
    moved->setChannelGroup(music_group);
    const auto waiting = render(0.1);
    EXPECT_LT(tone_energy(waiting, 700.f), 1e-5);
    EXPECT_LT(tone_energy(waiting, 900.f), 1e-5);
    music_group->setPaused(false);
    const auto playing = render(0.1);
    EXPECT_GT(tone_energy(playing, 700.f), 1e-3);
    EXPECT_GT(tone_energy(playing, 900.f), 1e-3);
}

// The song select's preview and the sound bank each keep a system open: every call reaches its own
// system's output, whichever system was called last.
TEST_F(AudioSystemTest, TwoOpenSystemsEachPlayOnlyTheirOwnSounds)
{
    FMOD::System* opened = nullptr;
    ASSERT_EQ(FMOD_System_Create(&opened), FMOD_OK);
    const std::unique_ptr<FMOD::System, decltype([](FMOD::System* s) { s->release(); })> other(opened);
    ASSERT_EQ(other->init(4, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::ChannelGroup* other_master = nullptr;
    ASSERT_EQ(other->getMasterChannelGroup(&other_master), FMOD_OK);
    const std::string high_path = (scratch.path() / "high.wav").string();
    write_tone(high_path, ToneFormat::wav, 1200.f, 1.f);
    FMOD::Sound* high = nullptr;
    ASSERT_EQ(other->createSound(high_path.c_str(), FMOD_DEFAULT, nullptr, &high), FMOD_OK);
    const auto render_other = [&](double seconds) {
        std::vector<float> mix(static_cast<size_t>(seconds * rate) * 2);
        EXPECT_EQ(other->renderMix(mix.data(), static_cast<int>(mix.size() / 2)), FMOD_OK);
        return mix;
    };

    // Each call goes to one system right after the other one was called.
    FMOD::Sound* low = tone(300.f, 1.f);
    FMOD::Channel *mine = nullptr, *theirs = nullptr;
    ASSERT_EQ(other->playSound(high, nullptr, false, &theirs), FMOD_OK);
    ASSERT_EQ(system->playSound(low, nullptr, false, &mine), FMOD_OK);
    ASSERT_EQ(other_master->setVolume(0.5f), FMOD_OK);
    const auto own = render(0.2);
    const auto others = render_other(0.2);
    EXPECT_GT(tone_energy(own, 300.f), 1e-3);
    EXPECT_LT(tone_energy(own, 1200.f), 1e-6);
    EXPECT_GT(tone_energy(others, 1200.f), 1e-3);
    EXPECT_LT(tone_energy(others, 300.f), 1e-6);
    EXPECT_EQ(system->playingVoices(), 1);
    EXPECT_EQ(other->playingVoices(), 1);

    ASSERT_EQ(master->setPaused(true), FMOD_OK);
    render_other(0.05);
    EXPECT_TRUE(live(mine));
    EXPECT_TRUE(live(theirs));
    EXPECT_LT(tone_energy(render(0.2), 300.f), 1e-5);
    EXPECT_GT(tone_energy(render_other(0.2), 1200.f), 1e-3) << "the other system's playback is not paused";
}

TEST_F(AudioSystemTest, LengthComesFromTheDecodedFrames)
{
    struct Case {
        ToneFormat format;
        int channels;
        unsigned int tolerance_ms; // MP3 decoding adds the encoder's padding
    };
    for (const Case c : {Case{ToneFormat::wav, 1, 0}, Case{ToneFormat::aiff, 2, 0}, Case{ToneFormat::mp3, 2, 80}}) {
        FMOD::Sound* sound = tone(440.f, 1.5f, c.format, c.channels);
        ASSERT_NE(sound, nullptr);
        unsigned int ms = 0, frames = 0;
        EXPECT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        EXPECT_EQ(sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_NEAR(ms, 1500u, c.tolerance_ms) << static_cast<int>(c.format);
        EXPECT_EQ(ms, static_cast<unsigned int>(static_cast<uint64_t>(frames) * 1000 / rate));
    }
}

TEST_F(AudioSystemTest, FailuresHaveTheirOwnCodes)
{
    FMOD::Sound* sound = nullptr;
    const std::string garbage = (scratch.path() / "garbage.wav").string();
    write_tone(garbage, ToneFormat::wav, 440.f, 0.1f);
    std::filesystem::resize_file(garbage, 20);
    EXPECT_EQ(system->createSound((scratch.path() / "absent.wav").c_str(), FMOD_DEFAULT, nullptr, &sound),
              FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(system->createSound(garbage.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FORMAT);
    EXPECT_EQ(system->createSound(scratch.path().c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(system->createDSPByType(static_cast<FMOD_DSP_TYPE>(3), &dsp), FMOD_ERR_DSP_TYPE);
    EXPECT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);

    ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_DISTORTION, &dsp), FMOD_OK);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup(nullptr, &group);
    EXPECT_EQ(group->removeDSP(dsp), FMOD_ERR_DSP_NOTFOUND);
    EXPECT_EQ(group->addDSP(0, dsp), FMOD_OK);
    EXPECT_EQ(master->addDSP(0, dsp), FMOD_ERR_DSP_INUSE);
    EXPECT_EQ(master->addGroup(master, true, nullptr), FMOD_ERR_INVALID_PARAM) << "a group cannot hold itself";

    unsigned int length = 0;
    EXPECT_EQ(tone(440.f, 0.1f)->getLength(&length, 99), FMOD_ERR_UNSUPPORTED);
}

TEST(AudioSystemOutput, WithoutASoundCardTheSystemPlaysSilentlyInRealTime)
{
    // The machines this runs on have no sound card; where one exists, the real device keeps time too.
    ScratchDir scratch;
    const std::string path = (scratch.path() / "short.wav").string();
    write_tone(path, ToneFormat::wav, 440.f, 0.1f);

    std::string said;
    for (int run = 0; run < 2; ++run) {
        StdCapture out(STDOUT_FILENO);
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
        system->update();
        bool playing = false;
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        system->update();
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "the 100 ms sound has ended";
        EXPECT_EQ(system->release(), FMOD_OK);
        said += out.finish();
    }
    EXPECT_TRUE(said.empty() || said == "Audio: no sound device could be opened, so the game plays silently\n")
        << "said once at most: " << said;
}

// A three-second tone playing in a group of its own on the output the machine has (the silent one here).
struct GroupedTone {
    ScratchDir scratch;
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    FMOD::Channel* channel = nullptr;
};
void play_grouped_tone(FMOD_MODE mode, GroupedTone& tone)
{
    const std::string path = (tone.scratch.path() / "long.wav").string();
    write_tone(path, ToneFormat::wav, 440.f, 3.f);
    ASSERT_EQ(FMOD_System_Create(&tone.system), FMOD_OK);
    {
        StdCapture out(STDOUT_FILENO); // "no sound device", at most
        ASSERT_EQ(tone.system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    ASSERT_EQ(tone.system->createChannelGroup(nullptr, &tone.group), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(tone.system->createSound(path.c_str(), mode, nullptr, &sound), FMOD_OK);
    ASSERT_EQ(tone.system->playSound(sound, tone.group, false, &tone.channel), FMOD_OK);
}

TEST(AudioSystemOutput, APausedGroupStopsAndGoesOnWhereItWasInRealTime)
{
    // The silent output mixes when it is called: a pause must stop the music where it is at the call,
    // and the time the pause lasted, mixed at the next call, must not be played as if the music had gone on.
    // Nothing calls the system while the music waits, as nothing does in a paused song.
    GroupedTone tone;
    ASSERT_NO_FATAL_FAILURE(play_grouped_tone(FMOD_DEFAULT, tone));
    FMOD::System* system = tone.system;
    FMOD::ChannelGroup* music_group = tone.group;
    FMOD::Channel* channel = tone.channel;
    const auto position_ms = [&] {
        double position = 0.0, latency = 0.0;
        EXPECT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
        return position * 1000.0;
    };
    using wall = std::chrono::steady_clock;
    const auto since = [](wall::time_point t) {
        return std::chrono::duration<double, std::milli>(wall::now() - t).count();
    };

    const auto started = wall::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double played_before = since(started);
    ASSERT_EQ(music_group->setPaused(true), FMOD_OK);
    const double paused_at = position_ms();
    EXPECT_NEAR(paused_at, played_before, 10.0) << "stopped where it was when paused";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto resumed = wall::now();
    ASSERT_EQ(music_group->setPaused(false), FMOD_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double played_after = since(resumed);
    EXPECT_NEAR(position_ms() - paused_at, played_after, 10.0) << "went on from there when resumed";
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(AudioSystemOutput, TheSilentOutputKeepsTimeHoweverOftenItIsAsked)
{
    // The game asks where its music is several times a step, so the silent output mixes a few frames at
    // a time, as the effects start up: it must keep exact time, and mix in pieces OpenAL Soft's effects
    // can take (its reverb works in fours within a mix, and a mix that leaves it a piece of fewer than
    // four while it fades in crashes OpenAL Soft 1.19).
    GroupedTone tone;
    ASSERT_NO_FATAL_FAILURE(play_grouped_tone(FMOD_CREATESTREAM, tone));
    FMOD::System* system = tone.system;
    FMOD::ChannelGroup* music_group = tone.group;
    FMOD::Channel* channel = tone.channel;
    const auto started = std::chrono::steady_clock::now();
    // Each new reverb fades in over its first frames: a few dozen of them, each mixed in pieces of a few
    // frames, the game's steps and rules between the asks.
    double position = 0.0, latency = 0.0;
    for (int reverbs = 0; reverbs < 40; ++reverbs) {
        FMOD::DSP* reverb = nullptr;
        ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &reverb), FMOD_OK);
        ASSERT_EQ(music_group->addDSP(0, reverb), FMOD_OK);
        for (int ask = 0; ask < 20; ++ask) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
        }
        ASSERT_EQ(music_group->removeDSP(reverb), FMOD_OK);
        ASSERT_EQ(reverb->release(), FMOD_OK);
    }
    // The position is where the music was at some moment of the ask: the clock is read on both sides of
    // it, as the test may be held up anywhere on a busy machine.
    const auto since_start = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double asked_from = 0.0, asked_to = 0.0;
    do {
        asked_from = since_start();
        ASSERT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
        asked_to = since_start();
    } while (asked_to < 0.5);
    EXPECT_GE(position, asked_from - 0.002) << "it played in real time";
    EXPECT_LE(position, asked_to + 0.002) << "it played in real time";
    EXPECT_EQ(system->release(), FMOD_OK);
}

TEST(AudioSystemOutput, TheWaveWriterIsHeardAsItIsMixed)
{
    // OpenAL Soft reports all its buffer but one period as the wave writer's latency (here 5 × 1024
    // frames, 116 ms), yet writes each period to the file as soon as it is mixed: what is in the file is
    // out, so the music's position is where it is heard.
    ScratchDir scratch;
    const std::string path = (scratch.path() / "long.wav").string();
    write_tone(path, ToneFormat::wav, 440.f, 2.f);

    FMOD::System* system = open_on_wave_writer(scratch.path());
    if (system == nullptr) {
        GTEST_SKIP() << "OpenAL was set up earlier in this process without the wave writer";
    }
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, nullptr, false, &channel), FMOD_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double position = 0.0, latency = -1.0;
    ASSERT_EQ(channel->getPositionAndLatency(&position, &latency), FMOD_OK);
    EXPECT_EQ(latency, 0.0);
    // The position is what the file holds past the sound's start, give or take a period.
    EXPECT_GT(position, 0.2);
    EXPECT_LT(position, 0.4);
    EXPECT_EQ(system->release(), FMOD_OK);
}

} // namespace
