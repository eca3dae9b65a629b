#pragma once
#include <string>

// Captures what is written to a standard stream (stdout or stderr, C and C++ alike) until finish().
class StdCapture {
public:
    explicit StdCapture(int fd);
    ~StdCapture();
    StdCapture(const StdCapture&) = delete;
    StdCapture& operator=(const StdCapture&) = delete;

    std::string finish();

private:
    int fd;
    int saved = -1;
    std::string path;
};
