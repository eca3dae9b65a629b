#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "render/texture.h"

// The process-wide store of the game's named pictures. The first instance() call loads all of them,
// once; afterwards textures are handed out by name and never reloaded or freed.
class TextureCatalogue {
public:
    static TextureCatalogue* instance();

    // The texture stored under that name; null for a name outside the list (which is then
    // remembered with a null entry). Never loads anything.
    Texture* get(std::string name);

    // Every name in the map, listed or asked for.
    size_t size() const { return textures.size(); }

    static const char* const texture_names[19];

private:
    TextureCatalogue();
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures;
};
