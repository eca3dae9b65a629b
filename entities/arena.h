#pragma once
#include <memory>
#include <vector>

#include "entities/bullet.h"

class Boss;
class LittleEnemy;
class Player;
class Structure;

// A song's world as the boss and its structures see it: the ship they chase and aim at, the lists they
// spawn into and act on. The level that owns all of it hands this over on each call; nothing here is owned,
// and a null entry is simply left alone.
struct Arena {
    Player* player = nullptr;
    std::vector<PlayerBullet>* player_bullets = nullptr;
    std::vector<EnemyBullet>* enemy_bullets = nullptr;
    std::vector<LittleEnemy>* little_enemies = nullptr;
    std::vector<std::unique_ptr<Structure>>* structures = nullptr;
};
