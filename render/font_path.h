#pragma once
#include <string>

// Where the game looks for a font file: "data/fonts/" + name, relative to the working directory.
std::string font_path(const std::string& name);
