#pragma once
#include <cstddef>
#include <string_view>

// How deeply a TOML text nests its tables and values, counted without parsing it: the levels of the last
// [table] header, the tables of a dotted key and the arrays and inline tables open around a value, added
// up. Strings and comments count for nothing. The count is never below the parser's: a value's own dots (a
// float's, a time's) and a key under a header both add to it. A parser building a table for each level
// needs a stack frame or more for each, so a text nested deeper than any real file is refused on this
// count before the parser sees it.
size_t toml_nesting(std::string_view text);
