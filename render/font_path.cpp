/*
 * Prefixes the fonts directory; the file's existence is not checked.
 */
#include "render/font_path.h"

std::string font_path(const std::string& name) { return std::string("data") + "/fonts/" + name; }
