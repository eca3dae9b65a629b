#pragma once
#include <span>
#include <string>

#include "player_files/option_rules.h"
#include "player_files/player_options.h"

// Each of the player's options, declared once: where the settings file keeps it (`[table] key = ...`), what
// the options screen calls it and shows for its values, what it may hold (its default is PlayerOptions'
// own), and where in PlayerOptions it lives. The settings file's reading, writing and merging and the
// options screen's rows all follow this list, in its order; the key bindings are one entry, a table of their
// own (see player_options.h for their actions and defaults).
struct OptionField {
    enum class Kind { number, toggle, keys };
    Kind kind;
    const char* table;
    const char* key;
    // On the options screen: the row's label, and how a value is shown (a number's printf format; a
    // toggle's words for on and off).
    const char* label;
    const char* shown;
    const char* on;
    const char* off;
    // A number's range and step.
    const NumberRule* rule;
    // A comment written above the entry in the settings file (none: null); a number's range goes into its
    // two %d.
    const char* note;
    // Where the value lives: a number's or a toggle's.
    int& (*number)(PlayerOptions& options);
    bool& (*toggle)(PlayerOptions& options);

    // The value as the options screen shows it.
    std::string shown_value(const PlayerOptions& options) const;
    // Shown between arrows ("<  100 %  >"): moved by a click on either side of it.
    bool between_arrows() const;
    // Whether the two hold the same value here.
    bool same(const PlayerOptions& a, const PlayerOptions& b) const;
    // `into` takes `from`'s value here.
    void copy(PlayerOptions& into, const PlayerOptions& from) const;
};

std::span<const OptionField> option_fields();
// The field kept under that settings key ("vsync"); null when there is none.
const OptionField* option_field(std::string_view key);
