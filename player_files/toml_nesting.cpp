#include "player_files/toml_nesting.h"

#include <algorithm>

namespace {

// Where the string opened at `at` (its first quote) ends: the index past its closing quote, or the text's
// end when it is not closed. Basic strings ("...", """...""") have backslash escapes; literal ones do not.
size_t string_end(std::string_view text, size_t at)
{
    const char quote = text[at];
    const bool escapes = quote == '"';
    const std::string_view triple = escapes ? std::string_view("\"\"\"") : std::string_view("'''");
    const bool multi_line = text.substr(at, 3) == triple;
    for (size_t i = at + (multi_line ? 3 : 1); i < text.size(); ++i) {
        const char c = text[i];
        if (escapes && c == '\\') {
            ++i;
        } else if (multi_line ? text.substr(i, 3) == triple : c == quote) {
            return i + (multi_line ? 3 : 1);
        } else if (!multi_line && c == '\n') {
            return i;
        }
    }
    return text.size();
}

} // namespace

size_t toml_nesting(std::string_view text)
{
    size_t header = 0; // levels of the [table] header the keys are under
    size_t open = 0;   // brackets and braces not yet closed
    size_t dots = 0;   // dots of the key (or value) being read
    bool line_start = true;
    bool in_header = false;
    size_t deepest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool was_line_start = line_start;
        line_start = line_start && (c == ' ' || c == '\t');
        switch (c) {
        case '"':
        case '\'': i = string_end(text, i) - 1; break;
        case '#':
            while (i + 1 < text.size() && text[i + 1] != '\n') {
                ++i;
            }
            break;
        case '\n':
            line_start = true;
            dots = 0;
            break;
        case '=':
        case ',': dots = 0; break;
        case '.': ++dots; break;
        case '[':
            if (open == 0 && was_line_start) {
                // A header names its table whole: the levels before it no longer count.
                in_header = true;
                header = 0;
                dots = 0;
            }
            ++open;
            break;
        case '{':
            ++open;
            dots = 0;
            break;
        case ']':
        case '}':
            open -= open > 0 ? 1 : 0;
            if (in_header && open == 0) {
                in_header = false;
                header = dots + 1;
                dots = 0;
            }
            break;
        default: break;
        }
        deepest = std::max(deepest, header + open + dots);
    }
    return deepest;
}
