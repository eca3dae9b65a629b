#pragma once

// zyndra --simulate FILE.osu [--seed N]: plays the map's fight, as a library song's, with each model player
// and prints a line for each ("player=perfect result=won at_s=171.2 length_s=180.0 boss_left=0.00
// ship_left=0.64"), with no window and no sound. 0 when it played; 2, with the reason on standard error,
// when the file cannot be read or the arguments are wrong. `arguments` are those after --simulate; the
// game's pictures (for their sizes) are under the working folder.
int simulate_command(int count, char** arguments);
