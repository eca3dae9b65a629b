#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "game/fight_forecasts.h"
#include "player_files/scores_database.h"
#include "render/background.h"
#include "render/picture_loader.h"
#include "render/text_renderer.h"
#include "screens/button.h"
#include "screens/library_row.h"
#include "screens/menu_screen.h"
#include "screens/pad_buttons.h"
#include "screens/song_button.h"
#include "screens/song_rows.h"
#include "screens/typed_text.h"

class SongLibrary;
struct LibraryEntry;
class SongPreview;

// One song on its own: a scrollable column of song boxes at the right edge and a "Back" button. A
// chosen song is followed by a fresh song select, so the player comes back here after it, with the row
// selected last selected again and in view (after a song, the options or the main menu alike). Below the
// built-in songs come the player's library songs, a box per difficulty; only the boxes on the screen
// exist, whatever the library's size.
//
// One row is selected: the one last under the cursor, or moved to with the arrow keys, Page Up/Down,
// Home/End or the pad (its pad and shoulder buttons); Enter or the pad's A starts it, Escape or B goes
// back. The selected row plays its song's preview and, for a library song, shows its set's picture
// behind the list. Archives dropped on the window are imported and listed at once.
//
// The library's rows are in name or difficulty order, switched by the sort button or Tab and kept for the
// game. What the player types finds songs: only the rows (built-in ones too) with the text in their title,
// artist or creator stay listed. Backspace removes a character and Escape the whole text, before it goes
// back. The keys that type do nothing else here: H and P are letters of a name, not the menus' shortcuts.
class SongSelect : public MenuScreen {
public:
    explicit SongSelect(const GameContext& context);
    ~SongSelect() override;

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_scroll(GLFWwindow* window, vec2 offset) override;
    void on_key(int key, int action, int mods) override;
    void on_text(unsigned int codepoint) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;
    // Imports the archives, then lists what came in at once.
    void on_drop(const std::vector<std::string>& paths) override;
    std::unique_ptr<Level> after_watching() override;
    std::string get_title() override;

    Background menu_background;
    // One box per song of the song table, in its order; each on its row while its song is listed.
    std::vector<std::unique_ptr<SongButton>> song_buttons;
    Button back_button;
    // Says the library rows' order; a click switches it. Shown only with library songs to order.
    Button sort_button;
    // What the player typed to find songs.
    TypedText find;
    // The line above the list that says what is being found (empty while nothing is typed).
    std::string find_line() const;

    // Boxes for the library rows on the screen, reused as the column scrolls.
    std::vector<std::unique_ptr<LibraryRow>> library_boxes;
    // The built-in rows, then the library's: the selection, the scroll and where each row's box lies.
    SongRows rows;
    // Selects a row (clamped to the list) and, when asked, scrolls the column just enough to show it whole.
    void select(int row, bool into_view);
    // Lists the library's rows in the other order.
    void switch_order();
    // What a library row's box says: its title line and its details line (which starts with the rate when
    // the songs are practised at another).
    static std::pair<std::string, std::string> library_label(size_t row, const SongLibrary& library,
                                                             const FightForecast& fight,
                                                             std::optional<int64_t> best_score = std::nullopt,
                                                             int32_t map_offset_ms = 0, int32_t rate_percent = 100);

    // What the last dropped archive did (or a save that failed), as the lines drawn at the bottom left.
    std::vector<std::string> message_lines() const;
    // The selected map's plays, as the panel at the left lists them: a line each.
    std::vector<std::string> best_play_lines() const;
    // The line under them about the selected library map's offset (empty for any other row).
    std::string map_offset_line() const;
    // Moves the selected library map's offset a step (5 ms) up or down, in the game's own offset's range.
    void move_map_offset(int direction);

    // Practice, for the songs started here. `[` and `]` (or the pad's triggers) step the rate down and up;
    // Shift+`[` and Shift+`]` mark the section's start and end where the preview is heard (Shift+Left and
    // Shift+Right move the preview back and on by 5 s, to get there); `\` turns
    // no-fail on and off and Shift+`\` forgets the section. A rate this machine cannot stretch the music
    // at, or a section too short or past the song's end, is refused with a word on the practice line.
    void move_rate(int direction);
    void mark_section(bool start);
    void clear_section();
    void toggle_no_fail();
    // The practice a row is played with: the section only when it was marked on the row's map.
    Practice practice_for(int row) const;
    // What the practice's lines at the bottom say: its marks (or what was just refused) and the keys.
    std::vector<std::string> practice_lines() const;
    // Why the last practice asked for was refused (empty: nothing was).
    std::string practice_notice;

    // The selected set's picture, shown behind the list instead of the menu's once it is decoded.
    Background set_background;
    std::unique_ptr<Texture> set_picture;
    // The picture file set_picture holds (empty: none is shown).
    std::string shown_picture;
    // The selected song's music.
    std::unique_ptr<SongPreview> preview;

private:
    // Starts a row's song (when it can be played) and comes back here after it.
    void start(int row);
    void go_back();
    // Places the built-in boxes and the pooled library boxes where the scroll puts their rows, and colours them.
    void lay_out();
    // Builds as many library boxes as the screen can show.
    void make_library_boxes();
    void destroy_library_boxes();
    // Rebuilds the library rows where the list stands when the library has changed since they were built.
    void follow_library();
    // Lists the rows the find text and the order ask for, the selection left as it stands.
    void list_rows();
    // Lists the rows the find text and the order leave. The selected song stays selected and is brought
    // into view; when it is no longer listed, or a find left nothing selected, the first row listed is
    // selected (none when none is).
    void relist();
    const SongLibrary* library() const;
    // Whether the player's library lists any song: only then is there an order to choose.
    bool has_library_songs() const;
    // The picture and preview the selected row asks for, and the row kept for when song select comes back.
    void selection_changed();
    // The row whose song plays that beatmap, or -1.
    int row_playing(const std::string& beatmap_path) const;
    // A row's beatmap file, or nothing for a row that is none.
    std::string beatmap_of(int row) const;
    void poll_pad(float elapsed_ms);
    void show_decoded_picture();
    // Reads the selected map's best plays and offset again.
    void read_selected_scores();
    void draw_best_plays(const mat3& projection);
    void draw_practice(const mat3& projection);

    // What a library row says of its map's scores, read once per song select (the cursor lays the rows out
    // again as it moves) and again when the map's offset is moved here.
    struct RowScores {
        std::optional<int64_t> best;
        int32_t offset = 0;
    };
    const RowScores& row_scores_of(const LibraryEntry& entry);
    std::map<std::string, RowScores> row_scores;
    // The selected map's best plays, then its latest plays left or quit (marked so, ranked nowhere), and,
    // for a library map, its offset.
    std::vector<PlayRow> selected_plays;
    // How many of those at the front are the best plays.
    size_t ranked_plays = 0;
    static constexpr size_t listed_best_plays = 10;
    static constexpr size_t listed_unfinished_plays = 3;
    // The play of that list Shift+Up/Down chose, to watch with Shift+Enter (none: the best).
    std::optional<size_t> chosen_play;
    void choose_play(int direction);
    // Watches a listed play's replay, then comes back to a new song select.
    void watch_play(size_t index);
    // The listed play at a point of the screen, or -1.
    int play_at(vec2 point) const;
    std::optional<int32_t> selected_offset;
    std::unique_ptr<TextRenderer> plays_text;

    // The row under the cursor, or -1.
    int hovered = -1;
    // Where the cursor was last seen, in the screen's units (none before it moved).
    std::optional<vec2> cursor;
    uint64_t library_generation = 0;
    // How many fights the forecasts had measured when the rows were last laid out.
    uint64_t forecasts_seen = 0;
    PictureLoader pictures;
    std::unique_ptr<TextRenderer> message_text;
    std::unique_ptr<TextRenderer> find_text;
    // Counts down from a selection to the preview's start, so running down the list stays quiet.
    float preview_wait_ms = -1.f;
    PadButtons pad;
    // Whether each trigger (left, right) was pressed in at the last read: a press steps the rate once.
    std::array<bool, 2> triggers_in{};
    // How long the pad's up or down has been held, for its repeat.
    float pad_held_ms = 0.f;
};

// Whether some part of a box lies between the top and the bottom of the screen.
bool is_on_screen(const BoundingBox& box, float screen_height);
