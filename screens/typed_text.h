#pragma once
#include <cstddef>
#include <string>

// What a player types on a screen, from the window's character events (so the keyboard's layout and Shift
// decide the characters), kept as UTF-8.
class TypedText {
public:
    // Enough for any name worth looking for; a held key stops there.
    static constexpr size_t most_bytes = 128;

    // Adds a typed character. False, and nothing added, for what no key types (control characters,
    // surrogates, numbers past Unicode's last) and for a character that would take the text past most_bytes.
    bool add(unsigned int codepoint);
    // Removes the last character whole, however many bytes it takes; false when there is none.
    bool remove_last();
    void clear() { typed.clear(); }

    bool empty() const { return typed.empty(); }
    const std::string& text() const { return typed; }

private:
    std::string typed;
};
