#pragma once

// Writes the first argument, if any, to standard output as plain text, with no newline.
void echo_first_argument(int argc, char** argv);
// Fullscreen only when the first argument is exactly "-F".
bool wants_fullscreen(int argc, char** argv);
