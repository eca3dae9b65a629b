#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "render/text_renderer.h"

// `text` cut into lines no wider than `width` in `font`, between words where a word fits on a line (a word
// wider than a line is cut where the line ends).
std::vector<std::string> wrapped_lines(const TextRenderer& font, std::string_view text, float width);
