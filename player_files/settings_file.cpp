#include "player_files/settings_file.h"

#include <cstdio>
#include <sstream>

#include <toml++/toml.h>

#include "beatmap/text_excerpt.h"
#include "player_files/atomic_file.h"
#include "player_files/copy_aside.h"
#include "player_files/key_names.h"
#include "player_files/option_fields.h"
#include "player_files/option_rules.h"
#include "player_files/regular_file.h"
#include "player_files/toml_nesting.h"
#include "player_files/user_dirs.h"

namespace fs = std::filesystem;

namespace {

class Reader {
public:
    Reader(const fs::path& file, std::vector<std::string>* complaints) : file(file), complaints(complaints) {}

    void complain(const std::string& key, const std::string& what)
    {
        if (complaints != nullptr) {
            complaints->push_back(file.string() + ": " + key + ": " + what);
        }
    }

    // An integer the rule allows, else the default (with a complaint when the key is there but wrong).
    void integer(const toml::table& root, const char* table, const char* key, NumberRule rule, int& value)
    {
        const std::string name = std::string(table) + "." + key;
        const toml::node* node = root.at_path(name).node();
        if (node == nullptr) {
            return;
        }
        const auto read = node->value<int64_t>();
        if (!node->is_integer() || !read || !rule.allows(*read)) {
            complain(name, "not a whole number from " + std::to_string(rule.low) + " to " + std::to_string(rule.high) +
                               "; using " + std::to_string(value));
            return;
        }
        value = static_cast<int>(*read);
    }

    void boolean(const toml::table& root, const char* table, const char* key, bool& value)
    {
        const std::string name = std::string(table) + "." + key;
        const toml::node* node = root.at_path(name).node();
        if (node == nullptr) {
            return;
        }
        if (!node->is_boolean()) {
            complain(name, std::string("not true or false; using ") + (value ? "true" : "false"));
            return;
        }
        value = *node->value<bool>();
    }

    void keys(const toml::table& root, KeyBindings& bindings)
    {
        const KeyBindings defaults = KeyBindings::defaults();
        KeyBindings read = defaults;
        std::array<bool, key_action_count> given{};
        for (size_t a = 0; a < key_action_count; ++a) {
            const auto action = static_cast<KeyAction>(a);
            const std::string name = std::string("keys.") + action_key(action);
            const toml::node* node = root.at_path(name).node();
            if (node == nullptr) {
                continue;
            }
            std::string why = bound_keys(*node, read.of(action));
            if (why.empty() && action == KeyAction::quick_retry) {
                for (const int key : read.of(action)) {
                    if (is_pause_panel_key(key)) {
                        why = key_name(key) + " chooses on the pause panel";
                        break;
                    }
                }
            }
            if (!why.empty()) {
                complain(name, why + "; using the default");
                read.of(action) = defaults.of(action);
                continue;
            }
            given[a] = true;
        }
        // A key may do one thing: an action the file gives a key another action has (its default, or what
        // the file gave it) keeps its own default, whichever of the two comes first. So a file written
        // before an action existed, that gave that action's default key to another, loses that one binding
        // and not every key.
        for (size_t a = 0; a < key_action_count; ++a) {
            const auto action = static_cast<KeyAction>(a);
            if (!given[a]) {
                continue;
            }
            for (const int key : read.of(action)) {
                const auto holder = key != 0 ? held_elsewhere(read, action, key) : std::nullopt;
                if (holder) {
                    complain(std::string("keys.") + action_key(action),
                             key_name(key) + " is bound to " + action_label(*holder) + " already; using the default");
                    read.of(action) = defaults.of(action);
                    break;
                }
            }
        }
        if (read.binds_a_key_twice()) {
            complain("keys", "a key is bound twice; using the default keys");
            bindings = defaults;
            return;
        }
        bindings = read;
    }

private:
    // The action other than `action` that has `key`, if any.
    static std::optional<KeyAction> held_elsewhere(const KeyBindings& bindings, KeyAction action, int key)
    {
        for (size_t b = 0; b < key_action_count; ++b) {
            const auto other = static_cast<KeyAction>(b);
            const auto& keys = bindings.of(other);
            if (other != action && (keys[0] == key || keys[1] == key)) {
                return other;
            }
        }
        return std::nullopt;
    }

    // Why the node is not one or two bindable key names (empty when it is; the keys then in `out`).
    static std::string bound_keys(const toml::node& node, std::array<int, 2>& out)
    {
        std::vector<std::string> names;
        if (const auto* one = node.as_string()) {
            names.push_back(one->get());
        } else if (const auto* list = node.as_array()) {
            for (const toml::node& item : *list) {
                const auto* name = item.as_string();
                if (name == nullptr) {
                    return "not a key name or a list of one or two";
                }
                names.push_back(name->get());
            }
        } else {
            return "not a key name or a list of one or two";
        }
        if (names.empty() || names.size() > 2) {
            return "not one or two keys";
        }
        std::array<int, 2> keys{};
        for (size_t i = 0; i < names.size(); ++i) {
            const auto code = key_code(names[i]);
            if (!code) {
                return "\"" + excerpt(names[i]) + "\" is no key the game knows";
            }
            if (is_fixed_key(*code)) {
                return names[i] + " has its own job in a song";
            }
            keys[i] = *code;
        }
        if (keys[0] == keys[1]) {
            keys[1] = 0;
        }
        out = keys;
        return {};
    }

    const fs::path& file;
    std::vector<std::string>* complaints;
};

} // namespace

SettingsRead read_settings_file(const fs::path& file, std::vector<std::string>* complaints)
{
    SettingsRead read;
    PlayerOptions& options = read.options;
    Reader reader(file, complaints);
    const auto refuse = [&](const std::string& where, const std::string& why) {
        reader.complain(where, why + "; using the defaults");
        read.unreadable = where == "(the whole file)" ? why : where + ": " + why;
        return read;
    };
    // One byte past the limit is enough to know the file is too large; nothing more is read.
    FileText whole = read_regular_file(file, settings_file_limit);
    if (whole.missing) {
        return read;
    }
    if (!whole.text) {
        return refuse("(the whole file)", "cannot be read (" + whole.problem + ")");
    }
    const std::string& text = *whole.text;
    if (text.size() > settings_file_limit) {
        return refuse("(the whole file)", "larger than " + std::to_string(settings_file_limit) + " bytes");
    }
    if (toml_nesting(text) > settings_nesting_limit) {
        return refuse("(the whole file)", "nested deeper than " + std::to_string(settings_nesting_limit) + " levels");
    }
    toml::table root;
    try {
        root = toml::parse(text, file.string());
    } catch (const toml::parse_error& damage) {
        const auto& at = damage.source().begin;
        return refuse("line " + std::to_string(at.line), excerpt(damage.description()));
    }
    for (const OptionField& field : option_fields()) {
        switch (field.kind) {
        case OptionField::Kind::number:
            reader.integer(root, field.table, field.key, *field.rule, field.number(options));
            break;
        case OptionField::Kind::toggle: reader.boolean(root, field.table, field.key, field.toggle(options)); break;
        case OptionField::Kind::keys: reader.keys(root, options.keys); break;
        }
    }
    return read;
}

PlayerOptions read_settings(const fs::path& file, std::vector<std::string>* complaints)
{
    return read_settings_file(file, complaints).options;
}

namespace {
void write_keys(std::ostream& out, const KeyBindings& keys)
{
    for (size_t a = 0; a < key_action_count; ++a) {
        const auto action = static_cast<KeyAction>(a);
        out << action_key(action) << " = [";
        bool first = true;
        for (const int key : keys.of(action)) {
            if (key != 0) {
                // Key names are plain text; the backslash key is the one that needs escaping.
                std::string name = key_name(key);
                if (name == "\\") {
                    name = "\\\\";
                }
                out << (first ? "" : ", ") << '"' << name << '"';
                first = false;
            }
        }
        out << "]\n";
    }
}
} // namespace

std::string settings_text(const PlayerOptions& options)
{
    std::ostringstream out;
    out << "# Zyndra's options, as the options screen wrote them.\n";
    std::string_view table;
    PlayerOptions shown = options; // read through the fields' accessors, never changed
    for (const OptionField& field : option_fields()) {
        if (field.table != table) {
            table = field.table;
            out << "\n[" << table << "]\n";
        }
        if (field.note != nullptr) {
            char note[160];
            std::snprintf(note, sizeof note, field.note, field.rule != nullptr ? field.rule->low : 0,
                          field.rule != nullptr ? field.rule->high : 0);
            out << "# " << note << "\n";
        }
        switch (field.kind) {
        case OptionField::Kind::number: out << field.key << " = " << field.number(shown) << "\n"; break;
        case OptionField::Kind::toggle:
            out << field.key << " = " << (field.toggle(shown) ? "true" : "false") << "\n";
            break;
        case OptionField::Kind::keys: write_keys(out, options.keys); break;
        }
    }
    return out.str();
}

bool write_settings(const fs::path& file, const PlayerOptions& options, std::string* error)
{
    return replace_file(file, settings_text(options), error);
}

fs::path settings_path()
{
    const fs::path config = user_config_dir();
    return config.empty() ? config : config / "settings.toml";
}

namespace {

// `theirs` with what changed from `before` to `after` put over it, option by option.
PlayerOptions merged_changes(const PlayerOptions& theirs, const PlayerOptions& before, const PlayerOptions& after)
{
    PlayerOptions merged = theirs;
    const auto take = [](auto& into, const auto& was, const auto& now) {
        if (now != was) {
            into = now;
        }
    };
    for (const OptionField& field : option_fields()) {
        if (field.kind != OptionField::Kind::keys && !field.same(before, after)) {
            field.copy(merged, after);
        }
    }
    // The keys action by action: one changed here takes its new keys, the others stay as the file has them.
    for (size_t a = 0; a < key_action_count; ++a) {
        take(merged.keys.keys[a], before.keys.keys[a], after.keys.keys[a]);
    }
    // Keys changed in both games may now clash (one key for two actions): this game's keys go whole.
    if (merged.keys.binds_a_key_twice()) {
        merged.keys = after.keys;
    }
    return merged;
}

} // namespace

bool save_changed_settings(const fs::path& file, const PlayerOptions& before, const PlayerOptions& after,
                           std::string* error, fs::path* kept_aside)
{
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    // Another game saving its options at the same moment waits, then keeps what this one changed.
    const FileLock lock(file);
    const SettingsRead theirs = read_settings_file(file);
    if (!theirs.unreadable.empty()) {
        // A FIFO, a folder or a device where the file should be is the player's, not a file to replace.
        std::error_code ignored;
        if (!fs::is_regular_file(file, ignored)) {
            return fail("cannot write " + file.string() + ": it is not a regular file");
        }
        // The player's file, which this game could not read, is kept for them before a new one is written.
        std::error_code aside_error;
        const fs::path aside = copy_aside(file, aside_error);
        if (aside.empty()) {
            return fail("cannot copy " + file.string() + " aside: " + aside_error.message());
        }
        if (kept_aside != nullptr) {
            *kept_aside = aside;
        }
    }
    return write_settings(file, merged_changes(theirs.options, before, after), error);
}

std::string unreadable_settings_notice(const fs::path& file, const std::string& why)
{
    // Its start only: the notice has two or three lines of the screen.
    constexpr size_t shown = 100;
    const std::string reason =
        why.size() <= shown ? why : why.substr(0, utf8_boundary_at_or_before(why, shown)) + "...";
    std::error_code ignored;
    return "Your options in " + file.filename().string() + " could not be read (" + reason +
           "): the defaults are used, and the file " +
           (fs::is_regular_file(file, ignored) ? "will be copied aside before the options are saved"
                                               : "is left as it is");
}

std::string kept_aside_settings_notice(const fs::path& file, const fs::path& aside)
{
    return "Your options in " + file.filename().string() + " could not be read: the file was copied to " +
           aside.filename().string() + " and the options saved anew";
}
