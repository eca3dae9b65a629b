/*
 * Drives a SoundBank on a scratch copy of the installed sounds and judges it by the mix it
 * renders, the channels it leaves and the text it prints. The fixture turns manual rendering on
 * before the bank is initialised, so playback moves on only when a test calls render. start() runs
 * the load steps in order and hands back what they printed, after which tests change volumes,
 * pauses or effects and measure the next stretch of mix with rms and tone_energy. A short render
 * whose result is dropped lets a change settle before the stretch that is measured.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sound_bank.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"
#include "support/tone_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int rate = 44100;

// A bank working in a copy of the run directory's sounds, with a 440 Hz tone for music, and a mix the
// test renders itself.
class SoundBankTest : public testing::Test {
protected:
    void SetUp() override
    {
        FMOD::setManualRendering(true);
        // The copy creates only the last directory of its target, so the parent has to exist
        // first.
        fs::create_directories(scratch.path() / "data");
        fs::copy(fs::path(ZYNDRA_RUN_DIR) / "data" / "audio", scratch.path() / "data" / "audio");
        // The three seconds are read back below as 3000 ms, and they outlast the longest stretch
        // of music a test renders, 2.15 s in the volume test.
        write_tone((scratch.path() / "music.wav").string(), ToneFormat::wav, 440.f, 3.f, 2, 0.4f);
        // From here on relative paths such as music.wav and data/audio resolve inside the scratch
        // directory, for the bank as well as for tests that delete or write files.
        fs::current_path(scratch.path());
    }
    void TearDown() override { FMOD::setManualRendering(false); }

    // The level's start-up sequence; the messages it printed.
    std::string start(const std::string& music = "music.wav", bool stream = false)
    {
        StdCapture out(STDOUT_FILENO);
        // The chain stops at the first step that fails, so later steps are not run and started is
        // true only when all four succeeded.
        started = bank.init() && bank.load_sounds() && bank.load_music(music, stream) && bank.init_effects();
        return out.finish();
    }

    // Two interleaved floats per frame: 0.1 s is 4410 frames and 8820 floats. The frame count is
    // truncated before it is doubled, so the buffer never ends on half a frame. Each call also
    // moves playback on by that time.
    std::vector<float> render(double seconds)
    {
        std::vector<float> mix(static_cast<size_t>(seconds * rate) * 2);
        EXPECT_EQ(bank.system->renderMix(mix.data(), static_cast<int>(mix.size() / 2)), FMOD_OK);
        return mix;
    }

    // Energy of the odd harmonics a clipped 440 Hz tone grows, relative to the tone itself.
    static double harmonic_share(const std::vector<float>& mix)
    {
        double harmonics = 0.0;
        // Symmetric clipping adds odd multiples only, so this sums 1320, 2200, 3080, 3960 and 4840
        // Hz.
        for (int n = 3; n <= 11; n += 2) {
            harmonics += tone_energy(mix, 440.f * static_cast<float>(n));
        }
        // Dividing by the tone makes the share independent of the music's volume.
        return harmonics / tone_energy(mix, 440.f);
    }

    // Declared before the bank so that it is destroyed after it: the files outlive the sounds that
    // may be reading them.
    ScratchDir scratch;
    SoundBank bank;
    bool started = false;
};

TEST_F(SoundBankTest, StartsPlaysAndReleasesCleanly)
{
    // Asked before start(), so is_playing has to accept the channel of a bank that has no system
    // yet.
    EXPECT_FALSE(bank.is_playing(bank.get_music_channel())) << "a fresh bank has no music playing";
    EXPECT_EQ(start(), "");
    ASSERT_TRUE(started);
    unsigned int length = 0;
    bank.get_music_length(&length, FMOD_TIMEUNIT_MS);
    EXPECT_EQ(length, 3000u);

    bool bypass = false;
    bank.dsp_distortion->getBypass(&bypass);
    EXPECT_TRUE(bypass) << "the effects start bypassed";
    bank.dsp_reverb->getBypass(&bypass);
    EXPECT_TRUE(bypass);

    bank.play_music();
    EXPECT_TRUE(bank.is_playing(bank.get_music_channel()));
    bank.play_perfect_timing();
    // The next play replaces effects_channel, so the earlier channel is kept here to show that it
    // goes on playing.
    FMOD::Channel* first = bank.effects_channel;
    bank.play_perfect_timing();
    EXPECT_NE(bank.effects_channel, first) << "each effect is a playback of its own";
    EXPECT_TRUE(bank.is_playing(first));
    EXPECT_TRUE(bank.is_playing(bank.effects_channel));
    EXPECT_GT(rms(render(0.1)), 0.01);
    bank.update();

    StdCapture out(STDOUT_FILENO);
    EXPECT_TRUE(bank.release());
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(bank.system, nullptr);
}

TEST_F(SoundBankTest, StreamedMusicPlaysPausesAndDistortsAsMusicDecodedWhole)
{
    ASSERT_EQ(start("music.wav", true), "");
    ASSERT_TRUE(started);
    FMOD_MODE mode = FMOD_DEFAULT;
    bank.music->getMode(&mode);
    EXPECT_EQ(mode, FMOD_CREATESTREAM);
    unsigned int length = 0;
    bank.get_music_length(&length, FMOD_TIMEUNIT_MS);
    EXPECT_EQ(length, 3000u);

    bank.play_music();
    EXPECT_GT(tone_energy(render(0.3), 440.f), 1e-3);
    bank.set_music_paused(true);
    // Dropped, so sound already on its way out when the pause came is not counted as music that
    // failed to stop.
    render(0.1);
    EXPECT_LT(rms(render(0.3)), 1e-4);
    EXPECT_TRUE(bank.is_playing(bank.get_music_channel()));
    bank.set_music_paused(false);
    bank.set_effects_bypass(false);
    bank.set_effects_mix(1.f);
    render(0.1);
    EXPECT_GT(harmonic_share(render(0.3)), 1e-3) << "the music group's effects reach the stream";

    StdCapture out(STDOUT_FILENO);
    EXPECT_TRUE(bank.release()) << "released while it plays";
    EXPECT_EQ(out.finish(), "");
}

TEST_F(SoundBankTest, AMissingEffectStopsTheLoadAtThatFile)
{
    // This deletes the scratch copy; the installed sound stays.
    fs::remove("data/audio/13750_good_timing.aif");
    EXPECT_EQ(start(), "FMOD error! (3) creating sound_good_timing FMOD failure\n");
    EXPECT_FALSE(started);
    // The load order shows here: perfect is made before good, and bad would come after it.
    EXPECT_NE(bank.sound_perfect_timing, nullptr);
    EXPECT_EQ(bank.sound_bad_timing, nullptr) << "sounds after it are not attempted";
    EXPECT_EQ(bank.result, FMOD_ERR_FILE_NOTFOUND);
    EXPECT_TRUE(bank.release()) << "what was made is released";
}

TEST_F(SoundBankTest, MissingOrBrokenMusicIsReported)
{
    EXPECT_EQ(start("no-such-song.mp3"), "FMOD error! (3) creating sound FMOD failure\n");
    EXPECT_FALSE(started);
    bank.release();

    SoundBank broken;
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // load_music opens it.
    std::ofstream("broken.wav") << "RIFF, but not really";
    StdCapture out(STDOUT_FILENO);
    ASSERT_TRUE(broken.init() && broken.load_sounds());
    EXPECT_FALSE(broken.load_music("broken.wav"));
    // Code 4 is for a file that exists but cannot be read as sound, where the absent song above
    // gave 3.
    EXPECT_EQ(out.finish(), "FMOD error! (4) creating sound FMOD failure\n");
    broken.release();
}

TEST_F(SoundBankTest, PausingTheMusicLeavesAnEffectStartedJustBefore)
{
    start();
    ASSERT_TRUE(started);
    bank.play_music();
    render(0.2);
    bank.play_player_death();
    // Nothing is rendered between starting the effect and pausing, so a pause that reached beyond
    // the music would silence the death sound entirely.
    bank.set_music_paused(true);
    const auto paused = render(0.3);
    EXPECT_LT(tone_energy(paused, 440.f), 1e-5);
    EXPECT_GT(rms(paused), 0.01) << "the death sound is heard";
    EXPECT_TRUE(bank.is_playing(bank.effects_channel));
    EXPECT_TRUE(bank.is_playing(bank.get_music_channel())) << "paused music is still live";
    bank.release();
}

TEST_F(SoundBankTest, ThePlayersVolumesScaleTheMusicAndTheEffectsThroughTheirGroups)
{
    start();
    ASSERT_TRUE(started);
    bank.play_music();
    render(0.1);
    const double full = rms(render(0.3));
    struct Case {
        int master, music;
        double share; // of the full music's level
    };
    // The share is the product of the two percentages: 50 and 50 give 0.5 * 0.5 = 0.25. The last
    // case returns to full, which shows that volumes are set afresh and do not build up from call
    // to call.
    for (const Case c :
         {Case{100, 50, 0.5}, Case{50, 50, 0.25}, Case{20, 100, 0.2}, Case{100, 0, 0.0}, Case{100, 100, 1.0}}) {
        bank.set_volumes(c.master, c.music, 100);
        render(0.05);
        // The tolerance is 2% of the full level, not of the expected one, so it still leaves room
        // when the share is 0.
        EXPECT_NEAR(rms(render(0.3)), full * c.share, full * 0.02) << c.master << " " << c.music;
    }
    // The effects follow their own volume, not the music's.
    bank.set_music_paused(true);
    // With the music paused and settled, whatever is measured from here on comes from the effects.
    render(0.05);
    bank.set_volumes(100, 100, 0);
    bank.play_player_death();
    EXPECT_LT(rms(render(0.2)), 1e-5) << "effects at 0";
    bank.set_volumes(100, 0, 100);
    bank.play_player_death();
    EXPECT_GT(rms(render(0.2)), 0.01) << "music at 0 leaves the effects";
    bank.release();
}

TEST_F(SoundBankTest, TheEffectChainDistortsAndMixesTheMusic)
{
    start();
    ASSERT_TRUE(started);
    bank.play_music();
    render(0.1);
    const double clean = harmonic_share(render(0.3));

    bank.set_effects_bypass(false);
    bank.set_effects_mix(1.f);
    render(0.1);
    const double distorted = harmonic_share(render(0.3));
    EXPECT_LT(clean, 1e-4) << "the bypassed music is a pure tone";
    // The added 1e-3 keeps a real threshold even when the clean share is practically zero.
    EXPECT_GT(distorted, 100 * clean + 1e-3) << "the distortion adds harmonics";

    struct Case {
        float strength, prewet, postwet, dry;
    };
    // Prewet is a third of the strength, postwet the strength and dry the remainder: 0.5 gives
    // 1/6, 0.5 and 0.5.
    for (const Case c : {Case{0.5f, 1.f / 6.f, 0.5f, 0.5f}, Case{1.f, 1.f / 3.f, 1.f, 0.f}}) {
        bank.set_effects_mix(c.strength);
        for (FMOD::DSP* dsp : {bank.dsp_distortion, bank.dsp_reverb}) {
            // No expected value is negative, so an output that getWetDryMix leaves unwritten fails
            // the comparison.
            float prewet = -1.f, postwet = -1.f, dry = -1.f;
            dsp->getWetDryMix(&prewet, &postwet, &dry);
            EXPECT_FLOAT_EQ(prewet, c.prewet);
            EXPECT_FLOAT_EQ(postwet, c.postwet);
            EXPECT_FLOAT_EQ(dry, c.dry);
        }
    }

    // Bypassed again, the music is clean again; effects never went through the chain.
    bank.set_effects_bypass(true);
    render(0.3); // let the reverb tail die away
    EXPECT_LT(harmonic_share(render(0.3)), 1e-4);
    bank.release();
}

TEST_F(SoundBankTest, AFailedStartIsReleasedWithoutAFalseComplaint)
{
    // An output that allows fewer voices than the bank asks for: the system cannot start. OpenAL reads its
    // configuration once per process, which is why this runs alone (as ctest runs every test).
    std::ofstream("alsoft.conf") << "[general]\nsources = 8\n";
    // Set before start(), because the configuration has to be in place when OpenAL first reads it.
    setenv("ALSOFT_CONF", (scratch.path() / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    const std::string said = start();
    unsetenv("ALSOFT_CONF");
    // No message means the system started after all, so the limit never took effect and there is
    // no failed start to examine.
    if (said.empty()) {
        GTEST_SKIP() << "OpenAL was set up earlier in this process without the voice limit";
    }
    EXPECT_EQ(said, "FMOD error! (7) initialization of FMOD system failure\n");
    EXPECT_FALSE(started);
    // Released cleanly: no "error closing system", nothing left behind (the sanitizer pass checks the
    // memory too).
    StdCapture out(STDOUT_FILENO);
    EXPECT_TRUE(bank.release());
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(bank.system, nullptr);
}

TEST_F(SoundBankTest, MusicThatCannotPlayIsReportedAndLeavesNoChannel)
{
    ASSERT_EQ(start(), "");
    // Kept aside so the bank can have its sound back for the second attempt and for its release.
    FMOD::Sound* music = bank.music;
    bank.music = nullptr; // what the system refuses to play
    // The failure is an error, on standard error; standard output keeps only the game's progress lines.
    StdCapture out(STDOUT_FILENO);
    StdCapture err(STDERR_FILENO);
    bank.play_music();
    // Searched for rather than compared whole, so other text on standard error does not fail the
    // test.
    EXPECT_NE(err.finish().find("FMOD error! (1) playing music"), std::string::npos);
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(bank.get_music_channel(), nullptr);
    EXPECT_FALSE(bank.is_playing(bank.get_music_channel()));
    bank.music = music;
    // The same bank plays once the sound is back, so a failed attempt does not block later ones.
    bank.play_music();
    EXPECT_TRUE(bank.is_playing(bank.get_music_channel()));
    EXPECT_TRUE(bank.release());
}

} // namespace
