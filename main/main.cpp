/*
 * Hands the process arguments to game_main and returns its status.
 */
#include "main/game_main.h"

int main(int argc, char** argv) { return game_main(argc, argv); }
