#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "player_files/option_fields.h"
#include "player_files/player_options.h"
#include "render/background.h"
#include "render/text_renderer.h"
#include "screens/button.h"
#include "screens/menu_screen.h"
#include "screens/pad_buttons.h"

// The options: the three volumes, the audio offset and its calibration, what a song shows of its judgements
// (the marks at the rings, the hit-error meter), the keys of the song's actions (two per action), the window
// mode, vsync and the frame-time display. A row is selected by the cursor, the arrow keys or the pad;
// Left/Right (or a click on either side of the value, or the wheel) change it, Enter, a click or the pad's A
// use it. A key row takes the next key pressed (Escape cancels); a key with a job of its own or bound
// elsewhere is refused with a message, and the row stops waiting. What changes applies at once (the music
// playing here follows the volumes; the window its mode); the settings file is written when the screen is
// left ("Back", Escape, the pad's B, or going to the calibration).
class OptionsScreen : public MenuScreen {
public:
    // A row shows an option (a number or a toggle, as its field declares it), the calibration, one action's
    // keys, or the default keys.
    enum class Kind { option, calibrate, key, defaults };
    struct Row {
        Kind kind;
        KeyAction action = KeyAction::left;
        const OptionField* field = nullptr;
    };

    explicit OptionsScreen(const GameContext& context);

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_key(int key, int action, int mods) override;
    void on_mouse_move(double x, double y) override;
    void on_mouse_click(vec2 cursor) override;
    void on_scroll(GLFWwindow* window, vec2 offset) override;
    std::string get_title() override { return "Options"; }

    // Changes a row's value a step up (+1) or down (-1).
    void adjust(size_t row, int direction);
    // What Enter does on a row (slot: which of a key row's two keys).
    void activate(size_t row);
    // Binds a key to an action's slot; false (and why in `message`) when it cannot be.
    bool bind(KeyAction action, size_t slot, int key);
    // The value a row shows.
    std::string value_text(size_t row) const;
    // The row under a point, or -1.
    int row_at(vec2 point) const;
    // Where a row's text stands (its baseline).
    float row_y(size_t row) const;

    std::vector<Row> rows;
    int selected = 0;
    // Of a key row: which of its two keys Left/Right and Enter work on.
    size_t slot = 0;
    // The key row and slot waiting for a key.
    std::optional<std::pair<KeyAction, size_t>> capturing;
    std::string message;

    Background menu_background;
    Button back_button;

private:
    // Writes what changed to the settings file; false (and why on standard error and in save_problem) when it
    // cannot be written, the options still holding for this game.
    bool save();
    // Writes the settings and hands over to the main menu (or to what is queued after this screen).
    void leave();
    void poll_pad();
    void apply_volumes();
    PlayerOptions& options() { return context.settings.options; }
    const PlayerOptions& options() const { return context.settings.options; }

    std::unique_ptr<TextRenderer> title_text;
    std::unique_ptr<TextRenderer> row_text;
    std::unique_ptr<TextRenderer> message_text;
    std::unique_ptr<TextRenderer> notice_text;
    std::unique_ptr<SoundBank> sounds;
    int hovered = -1;
    PadButtons pad;
    std::string save_problem;
    bool save_refused_once = false;
};
