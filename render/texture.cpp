#include "render/texture.h"

#include <stb_image.h>

#include "render/gl.h"
#include "render/gl_errors.h"
#include "render/gl_object.h"

Texture::~Texture()
{
    if (id != 0 && gl_context_alive()) {
        glDeleteTextures(1, &id);
    }
}

bool Texture::load_from_file(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    int w = 0, h = 0;
    stbi_uc* pixels = stbi_load(path, &w, &h, nullptr, 4);
    if (pixels == nullptr) {
        return false;
    }
    width = w;
    height = h;

    gl_flush_errors();
    if (id == 0) {
        glGenTextures(1, &id);
    }
    glBindTexture(GL_TEXTURE_2D, id);
    // Row 0 of the file lands at v = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    stbi_image_free(pixels);

    return !gl_has_errors();
}
