/*
 * Holds the table of options and the operations that work on a row without knowing which option it
 * is. A number or toggle row carries a function returning a reference to its member of
 * PlayerOptions, and showing, comparing and copying go through it, picked by the row's kind. The
 * key bindings row has no such function: its bindings are compared and copied as a whole.
 */
#include "player_files/option_fields.h"

#include <cstdio>

namespace {

// The values stand in the order of OptionField's members. The methods below call `number` or
// `toggle` by kind without testing for null, so a number row must fill `shown`, `rule` and
// `number`, and a toggle row `on`, `off` and `toggle`.
const OptionField fields[] = {
    {OptionField::Kind::number, "audio", "master_volume", "Master volume", "<  %d %%  >", nullptr, nullptr,
     &volume_rule, nullptr, [](PlayerOptions& o) -> int& { return o.master_volume; }, nullptr},
    {OptionField::Kind::number, "audio", "music_volume", "Music volume", "<  %d %%  >", nullptr, nullptr, &volume_rule,
     nullptr, [](PlayerOptions& o) -> int& { return o.music_volume; }, nullptr},
    {OptionField::Kind::number, "audio", "effects_volume", "Effects volume", "<  %d %%  >", nullptr, nullptr,
     &volume_rule, nullptr, [](PlayerOptions& o) -> int& { return o.effects_volume; }, nullptr},
    {OptionField::Kind::number, "audio", "offset_ms", "Audio offset", "<  %+d ms  >", nullptr, nullptr, &offset_rule,
     "How much later than the game thinks you hear the music, in ms (%d to %d).",
     [](PlayerOptions& o) -> int& { return o.audio_offset_ms; }, nullptr},
    {OptionField::Kind::keys, "keys", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {OptionField::Kind::toggle, "display", "fullscreen", "Window", nullptr, "<  Fullscreen  >",
     "<  Windowed 1600x900  >", nullptr, nullptr, nullptr,
     [](PlayerOptions& o) -> bool& { return o.display.fullscreen; }},
    {OptionField::Kind::toggle, "display", "vsync", "Vsync", nullptr, "On", "Off", nullptr, nullptr, nullptr,
     [](PlayerOptions& o) -> bool& { return o.display.vsync; }},
    {OptionField::Kind::toggle, "display", "frame_time", "Frame time", nullptr, "Shown", "Hidden", nullptr, nullptr,
     nullptr, [](PlayerOptions& o) -> bool& { return o.display.show_frame_time; }},
    {OptionField::Kind::toggle, "play", "judgement_marks", "Judgement marks", nullptr, "On", "Off", nullptr, nullptr,
     nullptr, [](PlayerOptions& o) -> bool& { return o.judgement_marks; }},
    {OptionField::Kind::toggle, "play", "hit_error_meter", "Hit-error meter", nullptr, "On", "Off", nullptr, nullptr,
     nullptr, [](PlayerOptions& o) -> bool& { return o.hit_error_meter; }},
};

// The fields' accessors take options that may change; reading through them never writes, so options that
// may not change are read through them as they are.
PlayerOptions& readable(const PlayerOptions& options) { return const_cast<PlayerOptions&>(options); }

} // namespace

std::span<const OptionField> option_fields() { return fields; }

const OptionField* option_field(std::string_view key)
{
    for (const OptionField& field : fields) {
        // The table's name is not compared, so a key must be unique across tables: of two equal
        // ones, the later row could not be found.
        if (field.kind != OptionField::Kind::keys && key == field.key) {
            return &field;
        }
    }
    return nullptr;
}

std::string OptionField::shown_value(const PlayerOptions& options) const
{
    switch (kind) {
    case Kind::number: {
        char text[64];
        // The row's format does the dressing: 75 becomes "<  75 %  >" for a volume, and 15 becomes
        // "<  +15 ms  >" for the offset, whose format asks for the sign.
        std::snprintf(text, sizeof text, shown, number(readable(options)));
        return text;
    }
    case Kind::toggle: return toggle(readable(options)) ? on : off;
    case Kind::keys: break;
    }
    return {};
}

bool OptionField::between_arrows() const
{
    // The kind is tested first because a number row has a null `on`, from which no string_view may
    // be made. A toggle is judged by its `on` text alone, so its `off` text should have arrows too
    // when that one has.
    return kind == Kind::number || (kind == Kind::toggle && std::string_view(on).starts_with("<"));
}

bool OptionField::same(const PlayerOptions& a, const PlayerOptions& b) const
{
    switch (kind) {
    case Kind::number: return number(readable(a)) == number(readable(b));
    case Kind::toggle: return toggle(readable(a)) == toggle(readable(b));
    case Kind::keys: return a.keys == b.keys;
    }
    return true;
}

void OptionField::copy(PlayerOptions& into, const PlayerOptions& from) const
{
    // The value goes over as it is, with no check against the row's rule.
    switch (kind) {
    case Kind::number: number(into) = number(readable(from)); break;
    case Kind::toggle: toggle(into) = toggle(readable(from)); break;
    case Kind::keys: into.keys = from.keys; break;
    }
}
