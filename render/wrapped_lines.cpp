#include "render/wrapped_lines.h"

#include <algorithm>

std::vector<std::string> wrapped_lines(const TextRenderer& font, std::string_view text, float width)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t fits = font.longest_start_fitting(text, "", width);
        if (fits < text.size()) {
            // Back to the last space in what fits; a line always takes at least one byte.
            const size_t space = text.substr(0, fits + 1).rfind(' ');
            fits = space != std::string_view::npos && space > 0 ? space : std::max<size_t>(fits, 1);
        }
        lines.emplace_back(text.substr(0, fits));
        text.remove_prefix(fits);
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
    }
    return lines;
}
