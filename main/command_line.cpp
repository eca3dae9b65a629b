#include "main/command_line.h"

#include <cstdio>
#include <cstring>

void echo_first_argument(int argc, char** argv)
{
    if (argc > 1) {
        std::fputs(argv[1], stdout);
    }
}

bool wants_fullscreen(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "-F") == 0; }
