#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "render/decoded_picture.h"
#include "render/texture.h"

// The process-wide store of the game's named pictures. The first instance() call reads and decodes all of
// them, once (a file that cannot be read is reported then); each goes to the GPU the first time it is
// asked for. Textures are never reloaded or freed.
class TextureCatalogue {
public:
    static TextureCatalogue* instance();

    // Starts decoding the pictures on a second thread, before there is a GL context, so the first
    // instance() only has to upload them. Optional; a no-op once the catalogue exists.
    static void begin_decoding();

    // The texture stored under that name, on the GPU; null for a name outside the list (which is then
    // remembered with a null entry). Never reads a file.
    Texture* get(std::string name);

    // Every name in the map, listed or asked for.
    size_t size() const { return textures.size(); }

    static const char* const texture_names[19];

private:
    TextureCatalogue();
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures;
    // Decoded pictures whose texture has not been asked for yet.
    std::unordered_map<std::string, DecodedPicture> waiting_for_upload;
};
