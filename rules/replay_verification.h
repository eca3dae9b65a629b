#pragma once
#include <span>
#include <string>

class PlayerLibrary;

// Plays the replay file at `path` through the rules again, with no window and no sound, and prints one
// line, "score=<n> perfect=<n> good=<n> bad=<n> miss=<n> result=<won|lost|left|quit> match=<yes|no>".
// 0 when the play comes out as the file says, 1 when it does not, 2 (with the reason on standard error)
// when it is not played: the file cannot be read, it was made with other rules ("made with other rules:
// <identity>"), or its map is not here. The map is looked for among `map_files` (played as the replay says
// it was, a library map's or a built-in song's), the built-in songs under the working folder, and `library`.
// `exact`: the line ends with the fight's end to the last bit (ReplayCheck::exact_line).
int verify_replay_file(const std::string& path, std::span<const std::string> map_files, PlayerLibrary* library,
                       bool exact = false);
