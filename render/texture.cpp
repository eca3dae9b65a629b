#include "render/texture.h"

#include "render/decoded_picture.h"
#include "render/gl.h"
#include "render/gl_errors.h"
#include "render/gl_object.h"

bool Texture::load_from_file(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    return upload(DecodedPicture::from_file(path));
}

bool Texture::upload(const DecodedPicture& picture)
{
    if (!picture.is_valid()) {
        return false;
    }
    width = picture.width;
    height = picture.height;

    gl_flush_errors();
    if (id == 0) {
        id = make_gl_texture();
    }
    glBindTexture(GL_TEXTURE_2D, id);
    // Row 0 of the file lands at v = 0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture.pixels.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    if (gl_has_errors()) {
        // Refused by the driver (too large, out of memory): no picture, as one that failed to decode.
        id = GlTexture{};
        width = height = 0;
        outline = {};
        return false;
    }
    outline = outline_of(picture);
    return true;
}
