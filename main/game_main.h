#pragma once

// The whole program: start-up, the frame loop and shutdown. Returns the process exit status.
int game_main(int argc, char** argv);
