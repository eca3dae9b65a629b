/*
 * Points a file descriptor at a temporary file; finish() points it back and returns what the file
 * collected.
 */
#include "support/std_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

StdCapture::StdCapture(int fd) : fd(fd)
{
    char name[] = "/tmp/zyndra-capture-XXXXXX";
    const int file = mkstemp(name);
    path = name;
    // Text buffered before the capture goes to the old target instead of into the file.
    std::fflush(nullptr);
    std::cout.flush();
    saved = dup(fd);
    dup2(file, fd);
    close(file);
}

std::string StdCapture::finish()
{
    if (saved < 0) {
        return {};
    }
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    dup2(saved, fd);
    close(saved);
    // Marks the capture as finished, so the destructor's call returns at once.
    saved = -1;
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return text;
}

StdCapture::~StdCapture() { finish(); }
