#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Messages quote what they refuse, but a line of a hostile file may be megabytes long: they quote its
// start only.
constexpr size_t excerpt_length = 200;

// The largest length no greater than `length` that ends on a UTF-8 character boundary of `text` (a cut
// there splits no character). Bytes that are not UTF-8 are taken one by one.
size_t utf8_boundary_at_or_before(std::string_view text, size_t length);

// The text whole when it has at most excerpt_length bytes, else its start up to that length, cut at a
// character boundary, and "...".
std::string excerpt(std::string_view text);
