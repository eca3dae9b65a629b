#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "game/results_panel.h"
#include "game/song_level.h"
#include "player_files/player_library.h"
#include "rules/play_results.h"
#include "screens/results_screen.h"
#include "support/gl_test.h"
#include "support/std_capture.h"

namespace fs = std::filesystem;

namespace {

// A record of `hits` presses `error_ms` late (perfect), a good one early, and `misses` circles let go.
PlayRecord record_of(int hits, float error_ms, int misses)
{
    PlayRecord record;
    for (int i = 0; i < hits; ++i) {
        record.judged(1000.f * static_cast<float>(i), 1000.f * static_cast<float>(i) + error_ms, Grade::perfect);
    }
    record.judged(90000.f, 90000.f - 60.f, Grade::good);
    for (int i = 0; i < misses; ++i) {
        record.missed(100000.f + static_cast<float>(i));
    }
    record.combo_reached(hits);
    record.ended(95000.f);
    return record;
}

class ResultsScreenTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        StdCapture out(STDOUT_FILENO);
        catalogue();
        map = scratch_dir() / "map.osu";
        std::ofstream(map) << "osu file format v14\n\n[HitObjects]\n256,192,1000,1,0\n";
        library.emplace(
            PlayerLibrary::Places{scratch_dir(), {}, {}, scratch_dir() / "scores.db", scratch_dir() / "replays"});
    }
    void TearDown() override
    {
        if (screen != nullptr) {
            screen->destroy();
        }
        screen.reset();
        GlTest::TearDown();
    }

    // A results screen for a play of the map, made with the map's offset as `offset_ms`.
    ResultsScreen& show(const PlayRecord& record, bool from_library = true, int32_t offset_ms = 0)
    {
        auto slot = std::make_shared<std::optional<PlayOutcome>>(PlayOutcome{});
        PlayOutcome& played = **slot;
        played.title = "Measured [Hard]";
        played.beatmap_path = map.string();
        played.from_library = from_library;
        played.result = PlayResult::won;
        played.score = 4321;
        played.results = results_of(record);
        played.map_offset_ms = offset_ms;
        played.counted = played.kept = true;
        GameContext context = game_context(queued);
        context.library = &*library;
        if (screen != nullptr) {
            screen->destroy();
        }
        screen = std::make_unique<ResultsScreen>(context, slot);
        EXPECT_TRUE(screen->init());
        return *screen;
    }

    fs::path map;
    std::optional<PlayerLibrary> library;
    std::unique_ptr<ResultsScreen> screen;
    ScreenFlow queued;
};

TEST_F(ResultsScreenTest, ShowsTheFiguresAndTheErrorsChartAndAnyGoOnKeyLeavesIt)
{
    ResultsScreen& results = show(record_of(30, 12.f, 2));
    EXPECT_EQ(results.get_title(), "Results");
    clear(1.f, 0.f, 1.f);
    results.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The thirty perfect hits stand 12 ms late: the bin right of the middle, as high as the chart, in the
    // perfect colour; the early good one a short bar left of it, in the good colour.
    const vec3 perfect = grade_colour(Grade::perfect);
    const vec3 good = grade_colour(Grade::good);
    const auto as_rgb = [](const vec3& c) {
        return Rgb{static_cast<int>(c.x * 255.f + 0.5f), static_cast<int>(c.y * 255.f + 0.5f),
                   static_cast<int>(c.z * 255.f + 0.5f)};
    };
    const float bin_width = 800.f / 24.f;
    const int late_bin_x = static_cast<int>(400.f + 13.5f * bin_width);
    EXPECT_TRUE(near_rgb(pixel(late_bin_x, 430), as_rgb(perfect), 6)) << "the top of the full bin";
    const int early_bin_x = static_cast<int>(400.f + 6.5f * bin_width);
    EXPECT_TRUE(near_rgb(pixel(early_bin_x, 605), as_rgb(good), 6)) << "one hit: the foot of the chart";
    EXPECT_FALSE(near_rgb(pixel(early_bin_x, 500), as_rgb(good), 6)) << "but no higher";
    EXPECT_EQ(figure_lines(results_of(record_of(30, 12.f, 2))).front(), "Perfect 30   Good 1   Bad 0   Miss 2");

    struct GoOn {
        int key;
        const char* name;
    };
    for (const GoOn g : {GoOn{GLFW_KEY_ENTER, "Enter"}, GoOn{GLFW_KEY_KP_ENTER, "keypad Enter"},
                         GoOn{GLFW_KEY_SPACE, "Space"}, GoOn{GLFW_KEY_ESCAPE, "Escape"}}) {
        ResultsScreen& again = show(record_of(30, 12.f, 2));
        again.on_key(GLFW_KEY_A, GLFW_PRESS, 0);
        again.on_key(g.key, GLFW_RELEASE, 0);
        EXPECT_EQ(again.done, 0) << g.name << ": only its press";
        again.on_key(g.key, GLFW_PRESS, 0);
        EXPECT_EQ(again.done, 1) << g.name;
    }

    // A song that never started left nothing to show: the screen goes on at once.
    GameContext context = game_context(queued);
    ResultsScreen nothing(context, std::make_shared<std::optional<PlayOutcome>>());
    EXPECT_TRUE(nothing.init());
    EXPECT_EQ(nothing.done, 1);
}

TEST_F(ResultsScreenTest, OTakesThisPlaysMedianErrorIntoTheMapsOffsetOnce)
{
    // Played with the map 10 ms late already, the hits still 12 ms late: the map is 22 ms late.
    ASSERT_TRUE(library->set_map_offset(map, 10));
    ResultsScreen& results = show(record_of(30, 12.f, 0), true, 10);
    EXPECT_EQ(results.offset_line(), "This map's offset: +10 ms   O: set this map's offset to +22 ms");
    results.on_key(GLFW_KEY_O, GLFW_PRESS, 0);
    EXPECT_EQ(library->map_offset(map), 22);
    EXPECT_EQ(results.offset_line(), "This map's offset is now +22 ms");
    results.on_key(GLFW_KEY_O, GLFW_PRESS, 0);
    EXPECT_EQ(library->map_offset(map), 22) << "taken twice, the error counts once";
    EXPECT_EQ(results.done, 0);

    // Too few hits to trust; a built-in song keeps no offset of its own.
    ResultsScreen& few = show(record_of(hits_for_learned_offset - 2, 30.f, 0), true, 22);
    EXPECT_EQ(few.suggested_offset(), std::nullopt);
    EXPECT_EQ(few.offset_line(), "This map's offset: +22 ms   (a play of 20 hits or more can set it)");
    few.on_key(GLFW_KEY_O, GLFW_PRESS, 0);
    EXPECT_EQ(library->map_offset(map), 22);
    ResultsScreen& built_in = show(record_of(30, 12.f, 0), false);
    EXPECT_EQ(built_in.offset_line(), "");
    built_in.on_key(GLFW_KEY_O, GLFW_PRESS, 0);
    EXPECT_EQ(library->map_offset(map), 22);

    // The offset stays in the range song select keeps it in, either way.
    struct Case {
        int32_t played_with;
        float error_ms;
        const char* line;
        int32_t kept;
    };
    for (const Case c : {Case{290, 30.f, "This map's offset: +290 ms   O: set this map's offset to +300 ms", 300},
                         Case{-280, -45.f, "This map's offset: -280 ms   O: set this map's offset to -300 ms", -300}}) {
        ASSERT_TRUE(library->set_map_offset(map, c.played_with));
        ResultsScreen& far = show(record_of(30, c.error_ms, 0), true, c.played_with);
        EXPECT_EQ(far.offset_line(), c.line);
        far.on_key(GLFW_KEY_O, GLFW_PRESS, 0);
        EXPECT_EQ(library->map_offset(map), c.kept) << c.line;
    }
}

} // namespace

namespace {

TEST_F(ResultsScreenTest, WWatchesThePlaysReplayThenTheResultsAgainOrSaysWhyNot)
{
    struct Marker : Level {
        using Level::Level;
        bool init() override { return true; }
    };
    // The results' place in the flow, and song select after them.
    queued.queue(std::make_unique<Marker>(1600.f, 900.f));
    queued.queue(std::make_unique<Marker>(1600.f, 900.f));

    // A play with no replay: nothing to watch.
    ResultsScreen& none = show(record_of(30, 12.f, 2));
    EXPECT_FALSE(none.can_watch());
    none.on_key(GLFW_KEY_W, GLFW_PRESS, 0);
    EXPECT_EQ(none.done, 0);
    EXPECT_EQ(queued.size(), 2u);

    Replay replay;
    replay.map_title = "Measured [Hard]";
    replay.beatmap_md5 = "0123456789abcdef0123456789abcdef";
    const auto with_replay = [&](const Replay& r) -> ResultsScreen& {
        ResultsScreen& results = show(record_of(30, 12.f, 2));
        (*results.outcome)->replay = std::make_shared<const Replay>(r);
        return results;
    };
    // Its map gone from the library: said, and the results stay.
    ResultsScreen& missing = with_replay(replay);
    EXPECT_TRUE(missing.can_watch());
    missing.on_key(GLFW_KEY_W, GLFW_PRESS, 0);
    EXPECT_EQ(missing.done, 0);
    EXPECT_EQ(missing.watch_problem, "This replay cannot be watched: its map, Measured [Hard], is not in the library");
    EXPECT_EQ(queued.size(), 2u);

    // A built-in song's: watched next, then these results again, then what came after them.
    replay.beatmap_md5 = *beatmap_md5(built_in_songs()[1].beatmap_path());
    ResultsScreen& watchable = with_replay(replay);
    watchable.on_key(GLFW_KEY_W, GLFW_PRESS, 0);
    EXPECT_EQ(watchable.done, 1);
    EXPECT_EQ(watchable.watch_problem, "");
    ASSERT_EQ(queued.size(), 4u);
    const auto* watching = dynamic_cast<SongLevel*>(queued.at(1));
    ASSERT_NE(watching, nullptr);
    EXPECT_TRUE(watching->watching());
    EXPECT_EQ(watching->song().title, built_in_songs()[1].title);
    const auto* again = dynamic_cast<ResultsScreen*>(queued.at(2));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->outcome, watchable.outcome);
}

} // namespace
