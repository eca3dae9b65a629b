#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The run's leaderboard, leaderboard.txt (in the working folder, or the player's data folder when the game
// is installed): one line per finished run, the name, "||" and the score. The end screen appends to it;
// the leaderboard screen reads it.
inline constexpr const char* leaderboard_file_name = "leaderboard.txt";

// The longest line the reader takes: a longer line ends the reading there, hiding it and every later line.
inline constexpr size_t leaderboard_line_limit = 255;

// The score after the first "||", read as atoi reads a number: leading white space, an optional sign,
// digits up to the first other character; no digits (or no separator) gives 0. Numbers beyond the
// 32-bit range stop at its ends.
int32_t parse_score(const std::string& line);

// Every line of the file up to the first one longer than the limit. A file that cannot be opened
// prints "issues" and gives no lines; it is not created.
std::vector<std::string> read_leaderboard_lines(const std::string& path = leaderboard_file_name);

// Appends "name||score" and a newline, creating the file if needed, and syncs it to the disk; another game
// appending at the same moment waits for it. The line goes on whole or not at all: what a full disk took
// of it is cut off again. When the file's last line has no newline (edited by hand), one is written first,
// so the entry stays a line of its own. A failure is reported on standard error with its reason (also put
// in `error`); the game goes on either way.
bool append_leaderboard_entry(const std::string& name, uint32_t score, const std::string& path = leaderboard_file_name,
                              std::string* error = nullptr);
