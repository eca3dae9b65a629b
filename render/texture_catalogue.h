#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "render/decoded_picture.h"
#include "render/picture_batch.h"
#include "render/texture.h"

// The store of the game's named pictures, made once when the window is up and kept until just before it
// closes. Making it reads and decodes all of them (a file that cannot be read is reported then); each goes
// to the GPU the first time it is asked for. Textures are never reloaded.
class TextureCatalogue {
public:
    // Reads the pictures, taking over those `decoding` decoded ahead (or decoding them now).
    explicit TextureCatalogue(std::unique_ptr<PictureBatch> decoding = nullptr);
    TextureCatalogue(const TextureCatalogue&) = delete;
    TextureCatalogue& operator=(const TextureCatalogue&) = delete;

    // Starts decoding the pictures on a second thread, before there is a GL context, so that making the
    // catalogue only has to wait for them.
    static std::unique_ptr<PictureBatch> decode_in_background();

    // The texture stored under that name, on the GPU; null for a name outside the list (which is then
    // remembered with a null entry). Never reads a file.
    Texture* get(std::string name);

    // Every name in the map, listed or asked for.
    size_t size() const { return textures.size(); }

    static const char* const texture_names[19];

private:
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures;
    // Decoded pictures whose texture has not been asked for yet.
    std::unordered_map<std::string, DecodedPicture> waiting_for_upload;
};
