#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/level.h"
#include "game/game_context.h"
#include "render/background.h"
#include "render/text_renderer.h"
#include "rules/play_outcome.h"
#include "screens/pad_buttons.h"

// After a song played from song select: how the play went, in full. The result and score, the counts and
// accuracy, the best combo, the hits' mean and median error, the unstable rate, the errors as a chart,
// and how long the fight lasted. For a library map, O (or the pad's X) gives the map the offset this
// play's median error asks for, when it had hits enough to trust. W (or the pad's Y) watches the play's
// replay, and comes back here after. Enter, Space, Escape or the pad's A or B go on to what was queued after
// (song select). A song that never started leaves no outcome: the screen
// then goes on at once.
class ResultsScreen : public Level {
public:
    ResultsScreen(const GameContext& context, PlayOutcomeSlot outcome);

    bool init() override;
    void destroy() override;
    bool update(float elapsed_ms) override;
    void draw() override;
    void on_key(int key, int action, int mods) override;
    std::string get_title() override { return "Results"; }

    // The map's offset this play suggests (what it was made with, moved by its median error, within the
    // range song select keeps), when it can suggest one.
    std::optional<int32_t> suggested_offset() const;
    // Gives the map the suggested offset. Taking it again changes nothing: it is worked out from the offset
    // the play was made with, not from the map's offset now.
    void use_suggested_offset();
    // The line about the map's offset (empty for a built-in song).
    std::string offset_line() const;
    // Whether the play has a replay to watch, and watching it.
    bool can_watch() const;
    void watch();
    // Why the replay could not be watched, when it could not.
    std::string watch_problem;

    GameContext context;
    PlayOutcomeSlot outcome;
    // The map's offset as this screen last set it (none: untouched here).
    std::optional<int32_t> offset_set;
    // Why the offset could not be kept, when it could not.
    std::string offset_problem;

private:
    Background menu_background;
    std::unique_ptr<TextRenderer> title_text;
    std::unique_ptr<TextRenderer> result_text;
    std::unique_ptr<TextRenderer> line_text;
    std::unique_ptr<TextRenderer> small_text;
    PadButtons pad;
};
