/*
 * Drives the presence client against a fake peer, first through the handlers alone, then through a
 * song level in this process, and last through the whole game as a child process. In the
 * in-process tests presence_init has to run before the peer can accept, and the handlers print
 * while presence_run_callbacks is pumped, so output is gathered around that call. What the client
 * publishes is read back from the commands the peer received. Application ids come from an
 * environment variable that is changed for one scope at a time, because it belongs to the whole
 * process.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/song_level.h"
#include "platform/audio/audio_system.h"
#include "presence/rich_presence.h"
#include "support/fake_presence_peer.h"
#include "support/game_process.h"
#include "support/gl_test.h"
#include "support/scratch_dir.h"
#include "support/std_capture.h"
#include "support/test_song.h"
#include "support/tone_file.h"
#include "support/x_display.h"

using namespace std::chrono_literals;

namespace {

// Pumps the handlers, as the frame loop does, until standard output holds the text (or time runs out);
// returns everything printed meanwhile.
std::string run_callbacks_until(const std::string& text, std::chrono::milliseconds timeout = default_wait)
{
    // The search runs over everything gathered so far, so a text split between two pumps is still
    // found. On a timeout the partial output is returned without any failure, and the caller has
    // to check it.
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (printed.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Each capture spans one pump and ends before the sleep, so standard output is back in
        // place between rounds.
        StdCapture out(STDOUT_FILENO);
        presence_run_callbacks();
        printed += out.finish();
        std::this_thread::sleep_for(10ms);
    }
    return printed;
}

// Sets a variable for one scope, or unsets it when the value is null, and restores the earlier
// state at the end. The name is kept as a bare pointer, so it must outlive the object; string
// literals do.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name(name)
    {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            saved = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentVariable()
    {
        // An empty optional means the variable did not exist. One that held an empty string is put
        // back as empty, not removed.
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

TEST(RichPresence, TheApplicationIdIsTheBuildSettingUnlessTheEnvironmentGivesAnId)
{
    // The built-in id is read with the variable removed, so a value in the developer's own
    // environment cannot pass for the build setting. The inner scope ends before the cases set
    // theirs.
    std::string built_in;
    {
        EnvironmentVariable unset("ZYNDRA_PRESENCE_APP_ID", nullptr);
        built_in = presence_application_id();
    }
    // The digit check below would also pass on an empty string, because find_first_not_of then
    // returns npos as well.
    ASSERT_FALSE(built_in.empty());
    EXPECT_EQ(built_in.find_first_not_of("0123456789"), std::string::npos) << built_in;
    struct Case {
        const char* value;
        std::string expected;
    };
    // A value counts only if it is non-empty and all digits. Otherwise it is dropped whole: "12ab"
    // gives the built-in id, not 12, and the leading space in " 42" is enough to reject it.
    const Case cases[] = {
        {"424242", "424242"}, {"", built_in}, {"12ab", built_in}, {"../../socket", built_in}, {" 42", built_in},
    };
    for (const Case& c : cases) {
        EnvironmentVariable set("ZYNDRA_PRESENCE_APP_ID", c.value);
        EXPECT_EQ(presence_application_id(), c.expected) << '"' << c.value << '"';
    }
}

TEST(RichPresence, HandlersPrintWhatHappensKeepSecretsAndRefuseJoinRequests)
{
    // Set before presence_init so that the handshake checked below carries this id.
    EnvironmentVariable id("ZYNDRA_PRESENCE_APP_ID", "777000111");
    FakePresencePeer peer;
    presence_init();
    ASSERT_TRUE(peer.accept_and_ready());
    ASSERT_TRUE(peer.handshake());
    EXPECT_EQ(peer.handshake()->string_at("/client_id"), "777000111");
    // Compared for equality, so one extra or repeated line during the connection fails the test
    // too.
    EXPECT_EQ(run_callbacks_until("Discord: ready"), "\nDiscord: ready\n");

    // Nothing was published: the menus show no song.
    ASSERT_TRUE(peer.send_join("join-secret-1"));
    ASSERT_TRUE(peer.send_spectate("spectate-secret-2"));
    FakePresenceUser friend_user;
    friend_user.id = "555666777";
    ASSERT_TRUE(peer.send_join_request(friend_user));
    ASSERT_TRUE(peer.send_error(4000, "bad \"args\""));
    // The four events may arrive over several calls; the error was sent last.
    std::string printed = run_callbacks_until("Discord: join request");
    if (printed.find("Discord: error") == std::string::npos) {
        printed += run_callbacks_until("Discord: error");
    }
    EXPECT_NE(printed.find("\nDiscord: error (4000: bad \"args\")\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nDiscord: join"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nDiscord: spectate"), std::string::npos) << printed;
    // Both secrets sent above contain this fragment, so one search covers the join and the
    // spectate handler.
    EXPECT_EQ(printed.find("secret-"), std::string::npos) << "secrets are never printed: " << printed;

    // The refusal goes out with no answer from the player. The user id ties it to the friend who
    // asked.
    const auto refusal = peer.wait_for_command("CLOSE_ACTIVITY_JOIN_REQUEST");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->string_at("/args/user_id"), "555666777");

    peer.send_close(4005, "going away");
    peer.drop();
    // Only the start of the line is checked; the reason inside the parentheses is left open.
    EXPECT_NE(run_callbacks_until("disconnected").find("\nDiscord: disconnected ("), std::string::npos);
    presence_shutdown();
}

// Runs real song levels in this process, with FMOD switched to manual rendering for the length of
// each test. The presence is shut down in TearDown because a failed ASSERT leaves the test body
// early and would skip a call placed there.
class RichPresenceLevelTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        FMOD::setManualRendering(true);
        music = (scratch_dir() / "song.wav").string();
        write_tone(music, ToneFormat::wav, 220.f, 5.f, 2, 0.2f);
    }
    void TearDown() override
    {
        presence_shutdown();
        FMOD::setManualRendering(false);
        GlTest::TearDown();
    }
    // Starts a level on a beatmap with this title and artist; true when it started.
    bool start_level(const std::string& title, const std::string& artist, const std::string& audio)
    {
        const std::string beatmap = (scratch_dir() / "map.osu").string();
        // The temporary stream closes at the end of this statement, so the beatmap is complete on
        // disk before the level reads it. Each call overwrites the same file.
        std::ofstream(beatmap, std::ios::binary) << "osu file format v14\n\n[Metadata]\nTitle:" << title
                                                 << "\nArtist:" << artist << "\n\n[HitObjects]\n256,192,4000,1,0\n";
        // A song level on a tone and a small beatmap whose title the test chooses.
        SongLevel level(game_context(), test_song(audio, beatmap));
        StdCapture out(STDOUT_FILENO), err(STDERR_FILENO);
        const bool started = level.init();
        // Called whether or not init succeeded, so a level that failed halfway is torn down as
        // well.
        level.destroy();
        return started;
    }
    std::string music;
};

TEST_F(RichPresenceLevelTest, StartingASongPublishesPlayingSoloWithItsTitleAndStartTime)
{
    FakePresencePeer peer;
    presence_init();
    ASSERT_TRUE(peer.accept_and_ready());
    run_callbacks_until("Discord: ready");

    struct Case {
        std::string title, artist, details;
    };
    // Each broken byte gets its own replacement character: the artist "B" followed by two bad
    // bytes ends in EF BF BD twice.
    const Case cases[] = {
        {"Blend S", "Zyndra Sound Lab", "Blend S - Zyndra Sound Lab"},
        // Titles come from beatmap files: quotes, backslashes, control bytes and broken UTF-8 arrive as
        // valid JSON, the broken bytes replaced.
        {"Say \"hi\" \\o/\x01", "B\xff\xfe", "Say \"hi\" \\o/\x01 - B\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The start time is in whole seconds, so it is bracketed instead of compared with one
        // reading. If the clock passes from 100 to 101 during the start, both values are accepted.
        const auto before = static_cast<int64_t>(std::time(nullptr));
        ASSERT_TRUE(start_level(c.title, c.artist, music)) << c.details;
        const auto after = static_cast<int64_t>(std::time(nullptr));
        const auto set = peer.wait_for_command("SET_ACTIVITY");
        ASSERT_TRUE(set) << c.details;
        ASSERT_TRUE(set->is_json_object()) << set->payload;
        EXPECT_EQ(set->string_at("/args/activity/state"), "Playing Solo");
        EXPECT_EQ(set->string_at("/args/activity/details"), c.details);
        const auto start = set->int_at("/args/activity/timestamps/start");
        ASSERT_TRUE(start);
        EXPECT_GE(*start, before);
        EXPECT_LE(*start, after);
        EXPECT_EQ(set->bool_at("/args/activity/instance"), true);
        // Nothing else: no end time, images, party or secrets.
        EXPECT_EQ(set->member_count("/args/activity"), 4u) << set->payload;
        EXPECT_EQ(set->member_count("/args/activity/timestamps"), 1u) << set->payload;
    }
}

TEST_F(RichPresenceLevelTest, ALevelWhoseAudioFailsPublishesNothing)
{
    FakePresencePeer peer;
    presence_init();
    ASSERT_TRUE(peer.accept_and_ready());
    run_callbacks_until("Discord: ready");
    EXPECT_FALSE(start_level("Silent", "Nobody", (scratch_dir() / "missing.wav").string()));
    // That nothing is sent can only be seen by waiting, so a passing run spends the full 1.5
    // seconds here.
    EXPECT_FALSE(peer.wait_for_command("SET_ACTIVITY", 1500ms));
}

TEST(RichPresenceGame, AFullRunPublishesOncePerSongAndShutsDownOnClose)
{
    FakePresencePeer peer; // the game inherits the socket folder through XDG_RUNTIME_DIR
    ScratchDir folder;
    link_game_files(folder.path());
    GameProcess game({}, {}, folder.path().string());
    XDisplay x;
    const auto window = x.wait_for_window("Zyndra", game.pid(), 10s);
    ASSERT_TRUE(window);
    ASSERT_TRUE(peer.accept_and_ready());
    ASSERT_TRUE(game.wait_for_output("\nDiscord: ready\n", 10s)) << game.out();

    ASSERT_TRUE(game.wait_for_output("blends_background", 10s));
    // The log line shows how far the game has come; the fixed pause then leaves it time before the
    // click.
    std::this_thread::sleep_for(500ms);
    x.move_pointer(*window, 200, 200);
    x.click(1);
    // The songs must come in this order. The key is tapped only once the window title names the
    // current song, and the next round then waits for the following song's command.
    for (const char* details :
         {"Blend S - Zyndra Sound Lab", "Marble Soda - Zyndra Sound Lab", "Pokemon Theme - Zyndra Sound Lab"}) {
        const auto set = peer.wait_for_command("SET_ACTIVITY", 20s);
        ASSERT_TRUE(set) << details << "\n" << game.err();
        EXPECT_EQ(set->string_at("/args/activity/details"), details);
        // The pid has to be that of the child process, not of this test.
        EXPECT_EQ(set->int_at("/args/pid"), game.pid());
        ASSERT_TRUE(x.wait_for_window(std::string("Zyndra - ") + details, game.pid(), 20s));
        x.tap_key("h");
    }
    // The end screen: closing the window shuts the presence down, which closes the connection.
    for (int i = 0; i < 200 && x.title(*window) != "Zyndra - "; ++i) {
        std::this_thread::sleep_for(25ms);
    }
    x.close_window(*window);
    // A clean exit is required first; the peer must then see the connection close as well.
    EXPECT_EQ(game.wait_exit(10s), 0);
    EXPECT_TRUE(peer.wait_closed(5s));
    EXPECT_EQ(game.out().find("secret"), std::string::npos);
}

} // namespace
