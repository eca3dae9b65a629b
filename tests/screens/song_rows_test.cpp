/*
 * Checks the row arithmetic of the song list: which song a row stands for, where its box lies,
 * which row a point or a move leads to, and how selecting and the wheel scroll the column. A box's
 * top is the scroll plus its row times the box height, so a negative scroll moves the column up.
 * Most expected numbers come from one shared layout with 43 rows, 0 to 42. Row -1 stands for no
 * row or no selection.
 */
#include <numeric>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "screens/song_rows.h"

namespace {

// A 1000 by 500 screen holding five whole 300 by 100 boxes, their column from x 684 to 984: three built-in
// rows, then library rows (forty unless said).
const SongRowsLayout layout{1000.f, 500.f, 300.f, 100.f};

// The scroll goes in before the selection, and select is told not to scroll, so a case starts at
// exactly the scroll it names. A negative selected has to skip select, which would clamp it to row
// 0 instead of leaving nothing selected.
SongRows rows_of(size_t library_rows = 40, float scroll = 0.f, int selected = -1)
{
    SongRows rows(layout, 3, library_rows);
    rows.scroll = scroll;
    if (selected >= 0) {
        rows.select(selected, false);
    }
    return rows;
}

// Library entries start after the three built-in rows: row 42 is entry 42 - 3 = 39. A row outside
// the list, -1 or 43, is neither kind, and with an empty library row 3 is already outside.
TEST(SongRowsTest, BuiltInRowsComeFirstThenOneRowPerLibraryEntry)
{
    struct Case {
        size_t library_rows;
        int row;
        std::optional<size_t> built_in;
        std::optional<size_t> entry;
    };
    const Case cases[] = {
        {40, -1, std::nullopt, std::nullopt},
        {40, 0, 0, std::nullopt},
        {40, 2, 2, std::nullopt},
        {40, 3, std::nullopt, 0},
        {40, 42, std::nullopt, 39},
        {40, 43, std::nullopt, std::nullopt},
        {0, 3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const SongRows rows = rows_of(c.library_rows);
        EXPECT_EQ(rows.count(), 3 + c.library_rows);
        EXPECT_EQ(rows.built_in_song(c.row), c.built_in) << "row " << c.row << " of " << rows.count();
        EXPECT_EQ(rows.library_entry(c.row), c.entry) << "row " << c.row << " of " << rows.count();
    }
}

TEST(SongRowsTest, ListedSongsTakeTheRowsInTheOrderGiven)
{
    // The second built-in song alone, then library entries 7, 2 and 30.
    SongRows rows = rows_of();
    rows.list({1}, {7, 2, 30});
    ASSERT_EQ(rows.count(), 4u);
    // One built-in song is listed now, so library rows start at 1, not at the 3 the rows were made
    // with.
    EXPECT_EQ(rows.first_library_row(), 1);
    struct Case {
        int row;
        std::optional<size_t> built_in;
        std::optional<size_t> entry;
    };
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt},
        {0, 1, std::nullopt},
        {1, std::nullopt, 7},
        {2, std::nullopt, 2},
        {3, std::nullopt, 30},
        {4, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows.built_in_song(c.row), c.built_in) << "row " << c.row;
        EXPECT_EQ(rows.library_entry(c.row), c.entry) << "row " << c.row;
    }
    // Nothing listed: no row, and the wheel moves a unit a notch as for the built-in songs alone.
    rows.list({}, {});
    EXPECT_EQ(rows.count(), 0u);
    EXPECT_EQ(rows.row_at(rows.centre_of(0)), -1);
    EXPECT_FALSE(rows.select(0, true));
    rows.wheel(2.f);
    EXPECT_FLOAT_EQ(rows.scroll, 2.f);
}

// Row 4 at scroll -250 has its top at -250 + 4 * 100 = 150. The scroll moves boxes up and down
// only: the right edge stays 16 in from the screen's, at 984, and the centre at 684 + 150 = 834.
TEST(SongRowsTest, BoxesStackFromTheScrolledTopWithTheirRightEdgesInFromTheScreens)
{
    struct Case {
        float scroll;
        int row;
        BoundingBox box;
    };
    const Case cases[] = {
        {0.f, 0, {684.f, 0.f, 984.f, 100.f}},
        {0.f, 4, {684.f, 400.f, 984.f, 500.f}},
        {-250.f, 4, {684.f, 150.f, 984.f, 250.f}},
        {32.f, 3, {684.f, 332.f, 984.f, 432.f}},
    };
    for (const Case& c : cases) {
        const SongRows rows = rows_of(40, c.scroll);
        const BoundingBox box = rows.box_of(c.row);
        EXPECT_FLOAT_EQ(box.min_x, c.box.min_x) << "row " << c.row << ", scroll " << c.scroll;
        EXPECT_FLOAT_EQ(box.min_y, c.box.min_y) << "row " << c.row << ", scroll " << c.scroll;
        EXPECT_FLOAT_EQ(box.max_x, c.box.max_x) << "row " << c.row << ", scroll " << c.scroll;
        EXPECT_FLOAT_EQ(box.max_y, c.box.max_y) << "row " << c.row << ", scroll " << c.scroll;
        EXPECT_FLOAT_EQ(rows.top_of(c.row), c.box.min_y);
        EXPECT_FLOAT_EQ(rows.centre_of(c.row).x, 834.f);
        EXPECT_FLOAT_EQ(rows.centre_of(c.row).y, c.box.min_y + 50.f);
    }
}

// A box takes in its top edge but not its bottom one, so a shared edge belongs to a single row,
// while both side edges count as inside. At scroll -250, y 60 lies 310 below the column's top, and
// 310 / 100 rounds down to row 3.
TEST(SongRowsTest, TheRowAtAPointIsTheBoxHoldingIt)
{
    struct Case {
        float scroll;
        vec2 point;
        int row;
        const char* why;
    };
    const Case cases[] = {
        {0.f, {834.f, 50.f}, 0, "the first box"},
        {0.f, {684.f, 0.f}, 0, "its top left corner"},
        {0.f, {984.f, 99.9f}, 0, "its right edge"},
        {0.f, {683.9f, 50.f}, -1, "left of the column"},
        {0.f, {984.1f, 50.f}, -1, "in the margin at the right"},
        {0.f, {834.f, 100.f}, 1, "an edge two boxes share is the lower one's"},
        {0.f, {834.f, 299.f}, 2, "the last built-in row"},
        {0.f, {834.f, 300.f}, 3, "the first library row"},
        {0.f, {834.f, -0.1f}, -1, "above the first box"},
        {-4200.f, {834.f, 99.9f}, 42, "the last box"},
        {-4200.f, {834.f, 100.f}, -1, "below the last box"},
        {-250.f, {834.f, 0.f}, 2, "scrolled: half the third box shows at the top"},
        {-250.f, {834.f, 60.f}, 3, "scrolled"},
        {120.f, {834.f, 100.f}, -1, "scrolled down: nothing above the first box"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows_of(40, c.scroll).row_at(c.point), c.row) << c.why;
    }
    EXPECT_EQ(SongRows({1000.f, 500.f, 0.f, 0.f}, 3, 40).row_at({1000.f, 0.f}), -1) << "no box picture, no boxes";
}

// The range is half open: end is the row after the last one shown. A box that only touches a
// screen edge is left out, so at scroll -100 the range starts at row 1, and at scroll 0 it ends
// before row 5, whose top is at 500.
TEST(SongRowsTest, TheRowsOnTheScreenAreThoseWhoseBoxesReachIntoIt)
{
    struct Case {
        float scroll;
        SongRows::Range shown;
    };
    const Case cases[] = {
        {0.f, {0, 5}},                        // five whole boxes, the sixth's top on the bottom edge
        {-50.f, {0, 6}},                      // half the first and half the sixth
        {-100.f, {1, 6}},                     // the first box's bottom on the top edge
        {-4250.f, {42, 43}},                  // half the last box
        {-4300.f, {43, 43}},                  // all scrolled off upwards
        {200.f, {0, 3}},     {600.f, {0, 0}}, // all scrolled off downwards
    };
    for (const Case& c : cases) {
        const SongRows rows = rows_of(40, c.scroll);
        EXPECT_EQ(rows.on_screen(), c.shown) << "scroll " << c.scroll;
    }
    EXPECT_EQ(SongRows({1000.f, 500.f, 0.f, 0.f}, 3, 40).on_screen(), SongRows::Range{});

    // Anywhere the column is scrolled, the range is the rows whose boxes reach into the screen, and no more of
    // them than most_on_screen says (the screen's library boxes are made for that many).
    for (float scroll = 30.f; scroll > -600.f; scroll -= 7.5f) {
        // Steps of 7.5 are exact in a float, and from 30 they land on 0 and -300, where box edges
        // meet the screen's edges exactly.
        const SongRows rows = rows_of(40, scroll);
        const SongRows::Range shown = rows.on_screen();
        for (int row = 0; row < static_cast<int>(rows.count()); ++row) {
            const BoundingBox box = rows.box_of(row);
            const bool on_screen = box.max_y > 0.f && box.min_y < 500.f;
            EXPECT_EQ(on_screen, row >= shown.first && row < shown.end) << "row " << row << ", scroll " << scroll;
        }
        // A range with its end before its first row would fail here too, since the cast turns a
        // negative difference into a huge number.
        EXPECT_LE(static_cast<size_t>(shown.end - shown.first), rows.most_on_screen()) << "scroll " << scroll;
    }
}

// Row 7 at scroll 0 has its bottom at 800, so the scroll becomes 500 - 800 = -300. Row 2 at scroll
// -250 has its top at -50, so the scroll becomes -200. The clamp comes first: row 99 scrolls as
// row 42 does, to 500 - 4300 = -3800.
TEST(SongRowsTest, SelectingClampsToTheListAndScrollsJustEnoughToShowTheRowWhole)
{
    struct Case {
        float scroll;
        int row;
        bool into_view;
        int selected;
        float scroll_after;
    };
    const Case cases[] = {
        {0.f, 2, true, 2, 0.f},    // already whole: no scroll
        {0.f, 4, true, 4, 0.f},    // its bottom on the screen's bottom edge
        {0.f, 5, true, 5, -100.f}, // below: its bottom comes to the bottom edge
        {0.f, 7, true, 7, -300.f},
        {0.f, 7, false, 7, 0.f}, // the cursor selects without scrolling
        {-250.f, 3, true, 3, -250.f},
        {-250.f, 2, true, 2, -200.f}, // above: its top comes to the top edge
        {-250.f, -5, true, 0, 0.f},   // clamped to the first row
        {0.f, 99, true, 42, -3800.f}, // clamped to the last row
        {-3000.f, 99, false, 42, -3000.f},
        {300.f, 0, true, 0, 300.f}, // the column scrolled down leaves the first box whole
    };
    for (const Case& c : cases) {
        SongRows rows = rows_of(40, c.scroll);
        EXPECT_TRUE(rows.select(c.row, c.into_view)) << "row " << c.row;
        EXPECT_EQ(rows.selected(), c.selected) << "row " << c.row;
        EXPECT_FLOAT_EQ(rows.scroll, c.scroll_after) << "row " << c.row << " from scroll " << c.scroll;
    }
}

// The answer is about the row after clamping, not the row asked for: 60 becomes 42, so asking for
// 70 after it changes nothing.
TEST(SongRowsTest, SelectingSaysWhetherTheSelectionChanged)
{
    SongRows rows = rows_of();
    EXPECT_TRUE(rows.select(4, false));
    EXPECT_FALSE(rows.select(4, true)) << "the same row";
    EXPECT_TRUE(rows.select(60, false));
    EXPECT_EQ(rows.selected(), 42);
    EXPECT_FALSE(rows.select(42, false)) << "already there";
    EXPECT_FALSE(rows.select(70, true)) << "clamped to the row already selected";

    // An empty list has no row to clamp to, so nothing gets selected and a move leads to -1.
    SongRows empty({1000.f, 500.f, 300.f, 100.f}, 0, 0);
    EXPECT_FALSE(empty.select(0, true));
    EXPECT_EQ(empty.selected(), -1);
    EXPECT_EQ(empty.row_after(SongRows::Move::down), -1);
    EXPECT_EQ(empty.row_after(SongRows::Move::end), -1);
}

// row_after works on a const list: it names the row to go to and does not select it. A page is
// five rows here, so 10 becomes 15, and 40 + 5 = 45 stops at 42. With nothing selected, down and
// page down count from -1, giving 0 and 4.
TEST(SongRowsTest, MovesGoByARowAPageOrToAnEndWithinTheList)
{
    using Move = SongRows::Move;
    struct Case {
        int from; // -1: nothing selected yet
        Move move;
        int row;
    };
    const Case cases[] = {
        {-1, Move::down, 0},    {-1, Move::up, 0},     {-1, Move::page_down, 4},  {-1, Move::page_up, 0},
        {-1, Move::home, 0},    {-1, Move::end, 42},   {0, Move::up, 0},          {1, Move::up, 0},
        {41, Move::down, 42},   {42, Move::down, 42},  {10, Move::page_down, 15}, {40, Move::page_down, 42},
        {10, Move::page_up, 5}, {3, Move::page_up, 0}, {20, Move::home, 0},       {20, Move::end, 42},
    };
    for (const Case& c : cases) {
        const SongRows rows = rows_of(40, 0.f, c.from);
        EXPECT_EQ(rows.row_after(c.move), c.row) << "from " << c.from << ", move " << static_cast<int>(c.move);
    }
}

// A page is the screen height over the box height, rounded down but at least 1. most_on_screen
// allows two more, for a box cut at the top and one at the bottom: on a 550 high screen at scroll
// -75, rows 0 to 6 all show, which makes 7.
TEST(SongRowsTest, APageIsTheWholeBoxesTheScreenHolds)
{
    struct Case {
        SongRowsLayout layout;
        int page;
        size_t most_on_screen;
    };
    const Case cases[] = {
        {{1000.f, 500.f, 300.f, 100.f}, 5, 7},
        {{1000.f, 550.f, 300.f, 100.f}, 5, 7},
        {{1000.f, 50.f, 300.f, 100.f}, 1, 2}, // a box taller than the screen still pages a row
        {{1000.f, 500.f, 0.f, 0.f}, 1, 0},    // no box picture
    };
    for (const Case& c : cases) {
        const SongRows rows(c.layout, 3, 40);
        EXPECT_EQ(rows.page(), c.page) << "screen " << c.layout.screen_height << ", box " << c.layout.box_height;
        EXPECT_EQ(rows.most_on_screen(), c.most_on_screen) << "screen " << c.layout.screen_height;
    }
}

// A notch is half a box only when there are library rows and the box has a height: 2 notches of 50
// make 100. Otherwise it is one unit, so the wheel still moves the column where half a box would
// be nothing.
TEST(SongRowsTest, TheWheelMovesAUnitANotchOrHalfABoxOnceTheLibraryListsSongs)
{
    struct Case {
        size_t library_rows;
        float box_height;
        float notches;
        float scroll;
    };
    const Case cases[] = {
        {0, 100.f, 2.f, 2.f},
        {40, 100.f, 2.f, 100.f},
        {40, 100.f, -3.f, -150.f},
        {40, 0.f, -3.f, -3.f}, // no box picture
    };
    for (const Case& c : cases) {
        SongRows rows({1000.f, 500.f, 300.f, c.box_height}, 3, c.library_rows);
        rows.wheel(c.notches);
        EXPECT_FLOAT_EQ(rows.scroll, c.scroll) << c.library_rows << " library rows, " << c.notches << " notches";
    }
}

// Unlike select, a new list does not clamp: a selected row past the new end becomes -1. Three
// built-in songs and 30 entries make 33 rows, so row 32 stays selected and row 33 does not.
TEST(SongRowsTest, ANewListDropsASelectionPastItsEndAndKeepsTheScroll)
{
    struct Case {
        int selected;
        size_t library_rows;
        int selected_after;
    };
    const Case cases[] = {
        {42, 30, -1}, // past the shorter list
        {33, 30, -1}, // just past its last row
        {32, 30, 32}, // its last row
        {10, 30, 10}, {42, 50, 42},
    };
    for (const Case& c : cases) {
        SongRows rows = rows_of(40, -700.f, c.selected);
        std::vector<size_t> entries(c.library_rows);
        // Numbers the entries 0, 1, 2 and on, the order the rows started with, so only the length
        // of the list changes.
        std::iota(entries.begin(), entries.end(), size_t{0});
        rows.list({0, 1, 2}, entries);
        EXPECT_EQ(rows.count(), 3 + c.library_rows);
        EXPECT_EQ(rows.selected(), c.selected_after) << "row " << c.selected << ", " << c.library_rows << " library";
        EXPECT_FLOAT_EQ(rows.scroll, -700.f);
    }
}

} // namespace
