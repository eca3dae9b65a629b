/*
 * Writes test pictures through stb_image_write, the solid ones by repeating one pixel width times
 * height into a buffer first. A write that fails throws std::runtime_error, so a test does not go
 * on without its picture.
 */
#include "support/png_file.h"

#include <stdexcept>

#include <stb_image_write.h>

void write_png(const std::string& path, int width, int height, int channels, const std::vector<unsigned char>& pixels)
{
    if (stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels) == 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

void write_solid_png(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b,
                     unsigned char a)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {r, g, b, a});
    }
    write_png(path, width, height, 4, pixels);
}

void write_solid_jpeg(const std::string& path, int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {r, g, b});
    }
    // Quality 95 is still lossy, so decoded colours can differ slightly from r, g and b.
    if (stbi_write_jpg(path.c_str(), width, height, 3, pixels.data(), 95) == 0) {
        throw std::runtime_error("cannot write " + path);
    }
}
