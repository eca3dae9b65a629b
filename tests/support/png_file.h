#pragma once
#include <string>
#include <vector>

// Writes a PNG test picture; pixels are rows from the top, `channels` bytes each.
void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels);

// A solid RGBA picture.
void write_solid_png(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b,
                     unsigned char a = 255);
// A solid RGB picture as a JPEG.
void write_solid_jpeg(const std::string& path, int width, int height, unsigned char r, unsigned char g,
                      unsigned char b);
