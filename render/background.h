#pragma once
#include "render/sprite.h"

// A full-screen picture: a sprite under its own name.
class Background : public Sprite {
public:
    using Sprite::Sprite;
};
