#include "render/texture_catalogue.h"

#include <cstdio>

const char* const TextureCatalogue::texture_names[19] = {
    "character",         "boss0",          "bullet_1",        "bullet_2",           "orange_moving_beat",
    "blue_moving_beat",  "healthbar",      "enemy0",          "boss_health_bar",    "mainmenu",
    "button",            "song_box",       "pokemon_songart", "blends_songart",     "enemy1",
    "marblesoda_songart", "pokemon_background", "marblesoda_background", "blends_background",
};

TextureCatalogue* TextureCatalogue::instance()
{
    // Lives for the whole run: textures stay on the GPU until the process ends.
    static TextureCatalogue* const catalogue = new TextureCatalogue();
    return catalogue;
}

TextureCatalogue::TextureCatalogue()
{
    for (const char* name : texture_names) {
        auto texture = std::make_unique<Texture>();
        const std::string texture_path = std::string("data/textures/") + name + ".png";
        std::printf("%s\n", texture_path.c_str());
        if (!texture->load_from_file(texture_path.c_str())) {
            std::fprintf(stderr, "Failed to load texture!");
        }
        // Kept even when it failed: sprites on it get a zero-sized quad and show nothing.
        textures[name] = std::move(texture);
    }
}

Texture* TextureCatalogue::get(std::string name)
{
    return textures[name].get();
}
