#pragma once
#include <string>
#include <vector>

#include "render/text_renderer.h"

// A message broken at its spaces into at most `most_lines` lines that each fit `width` as `renderer`
// draws them: a word wider than a line is cut where the line ends, and what is left for the last line is
// ended with "..." when it does not fit.
std::vector<std::string> wrap_text(const TextRenderer& renderer, const std::string& text, float width,
                                   size_t most_lines);
