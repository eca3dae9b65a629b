/*
 * Loads picture sizes alone and checks up front the ones a fight needs.
 */
#include "main/fight_sizes.h"

#include <cstdio>

#include "render/texture_catalogue.h"

std::unique_ptr<TextureCatalogue> fight_sizes()
{
    auto sizes = TextureCatalogue::sizes_only();
    for (const char* picture : {"character", "boss0", "bullet_1", "bullet_2", "enemy0", "enemy1"}) {
        // Zero width counts as unreadable; the first such picture ends the check.
        if (sizes->get(picture)->width == 0) {
            std::fprintf(stderr, "data/textures/%s.png: the game's picture cannot be read\n", picture);
            return nullptr;
        }
    }
    return sizes;
}
