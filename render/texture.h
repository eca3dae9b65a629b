#pragma once
#include <cstdint>

#include "render/gl_object.h"
#include "render/picture_outline.h"

struct DecodedPicture;

// One decoded picture uploaded to the GPU. Owns its GL texture.
struct Texture {
    GlTexture id;
    int32_t width = 0;
    int32_t height = 0;
    // Where the picture shows anything (the whole quad until a picture is uploaded).
    PictureOutline outline;

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Decodes the file to 8-bit RGBA (rows from the top, no flip) and uploads it; true on success.
    bool load_from_file(const char* path);
    // Uploads a picture decoded earlier (possibly on another thread); false for an empty picture.
    bool upload(const DecodedPicture& picture);
    bool is_valid() const { return id != 0; }
};
