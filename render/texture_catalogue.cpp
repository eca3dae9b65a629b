/*
 * Keeps decoded pictures in memory and turns each into a GPU texture on its first request. The
 * path list and the constructor both walk texture_names in order, so a picture's position in the
 * background batch is its position in that array. The constructor fills two maps under the same
 * names, and get() moves a picture from the waiting map into its texture.
 */
#include "render/texture_catalogue.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/decoded_picture.h"
#include "render/picture_batch.h"

const char* const TextureCatalogue::texture_names[19] = {
    "character",
    "boss0",
    "bullet_1",
    "bullet_2",
    "orange_moving_beat",
    "blue_moving_beat",
    "healthbar",
    "enemy0",
    "boss_health_bar",
    "mainmenu",
    "button",
    "song_box",
    "pokemon_songart",
    "blends_songart",
    "enemy1",
    "marblesoda_songart",
    "pokemon_background",
    "marblesoda_background",
    "blends_background",
};

namespace {
std::string path_of(const char* name) { return std::string("data/textures/") + name + ".png"; }
} // namespace

std::unique_ptr<PictureBatch> TextureCatalogue::decode_in_background()
{
    std::vector<std::string> paths;
    for (const char* name : texture_names) {
        paths.push_back(path_of(name));
    }
    return std::make_unique<PictureBatch>(std::move(paths));
}

TextureCatalogue::TextureCatalogue(std::unique_ptr<PictureBatch> decoded)
{
    size_t index = 0;
    for (const char* name : texture_names) {
        auto texture = std::make_unique<Texture>();
        const std::string texture_path = path_of(name);
        std::printf("%s\n", texture_path.c_str());
        // The index must advance for failed pictures too, or later names would take their
        // neighbours' pictures. Without a batch, each file is decoded here, on the calling thread.
        DecodedPicture picture = decoded != nullptr ? decoded->take(index) : DecodedPicture::from_file(texture_path);
        ++index;
        if (picture.is_valid()) {
            // Goes to the GPU when first asked for: a song's background costs nothing until its song.
            waiting_for_upload.emplace(name, std::move(picture));
        } else {
            std::fprintf(stderr, "Failed to load texture!");
        }
        // Kept even when it failed: sprites on it get a zero-sized quad and show nothing.
        textures[name] = std::move(texture);
    }
}

Texture* TextureCatalogue::get(std::string name)
{
    // Indexing inserts a null entry for an unknown name; such a name has nothing waiting, so the
    // null pointer is never dereferenced below.
    Texture* texture = textures[name].get();
    const auto waiting = waiting_for_upload.find(name);
    if (waiting != waiting_for_upload.end()) {
        if (!texture->upload(waiting->second)) {
            std::fprintf(stderr, "Failed to load texture!");
        }
        // Erased even when the upload failed, so it is tried once per picture, and the decoded
        // pixels are released.
        waiting_for_upload.erase(waiting);
    }
    return texture;
}
