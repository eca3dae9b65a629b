#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A file's whole content as it is on disk (empty when it cannot be read).
inline std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
