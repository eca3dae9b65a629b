#pragma once

// zyndra --verify-replay FILE: plays the replay through the game's rules with no window and no sound and
// prints one line, "score=<n> perfect=<n> good=<n> bad=<n> miss=<n> result=<won|lost|left|quit>
// match=<yes|no>". 0 when the play comes out as the file says, 1 when it does not, 2 (with the reason on
// standard error) when the file cannot be read, was made with other rules or its map is not here. The map is looked for among the
// built-in songs (under the working folder) and the player's library.
int verify_replay_command(int count, char** arguments);
