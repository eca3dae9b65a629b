#pragma once
#include "screens/button.h"

// A song box: cover art at the left of the box, the title running right from the box's centre.
class SongButton : public Button {
public:
    using Button::Button;

    void draw(const mat3& projection) override;
    bool init(std::string font, std::string text) override;
    void set_position(vec2 position) override;
    void set_scale(vec2 scale) override;
    void destroy() override;

    void set_art_texture(Texture* texture) { song_art.set_texture(texture); }

    Sprite song_art;
};
