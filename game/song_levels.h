#pragma once
#include "app/level.h"

// The three songs of a run: each names its background, beatmap and music and how tough its boss is.
class Level1 : public Level {
public:
    using Level::Level;
    bool init() override;
};

class Level2 : public Level {
public:
    using Level::Level;
    bool init() override;
};

class Level3 : public Level {
public:
    using Level::Level;
    bool init() override;
};
