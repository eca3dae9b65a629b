#include "screens/wrapped_text.h"

#include "beatmap/text_excerpt.h"

std::vector<std::string> wrap_text(const TextRenderer& renderer, const std::string& text, float width,
                                   size_t most_lines)
{
    std::vector<std::string> lines;
    const auto skip_spaces = [&](size_t at) { return std::min(text.find_first_not_of(' ', at), text.size()); };
    size_t at = skip_spaces(0);
    while (at < text.size() && lines.size() + 1 < most_lines) {
        // Whole words while they fit; each measure is at most a line and a word long.
        size_t end = at;
        for (size_t next = at; next < text.size();) {
            const size_t space = text.find(' ', next);
            const size_t word_end = space == std::string::npos ? text.size() : space;
            if (renderer.get_text_width(std::string_view(text).substr(at, word_end - at)) > width) {
                break;
            }
            end = word_end;
            next = word_end + 1;
        }
        if (end == at) {
            // One word wider than the line: as much of it as fits, and the rest on the next line.
            const std::string_view rest = std::string_view(text).substr(at);
            end = at + std::max<size_t>(
                           1, utf8_boundary_at_or_before(rest, renderer.longest_start_fitting(rest, "", width)));
        }
        lines.push_back(text.substr(at, end - at));
        at = skip_spaces(end);
    }
    if (at < text.size()) {
        const std::string rest = text.substr(at);
        if (renderer.get_text_width(rest) <= width) {
            lines.push_back(rest);
        } else {
            const size_t kept = renderer.longest_start_fitting(rest, "...", width);
            lines.push_back(rest.substr(0, utf8_boundary_at_or_before(rest, kept)) + "...");
        }
    }
    return lines;
}
