#pragma once
#include <memory>
#include <vector>

#include "entities/bullet.h"
#include "entities/little_enemy.h"
#include "entities/structure.h"

class Boss;

// The spawn routines: each builds the object, gives it its picture, initialises and places it, and
// appends it to the list; when initialisation fails it says so and appends nothing.

void spawn_bullet(vec2 position, float angle, vec2 scale, float damage, float speed, ArenaPicture picture,
                  std::vector<PlayerBullet>& bullets);

// A structure's shot ("fish"), aimed along `aim`; a zero aim has no direction and fires nothing.
void spawn_fish(vec2 position, vec2 aim, std::vector<EnemyBullet>& bullets);

void spawn_little_enemy(vec2 position, std::vector<LittleEnemy>& enemies);

// Kind 0 heals the given boss, kind 1 is a black hole (at half scale), kind 2 shoots.
void spawn_structure(int kind, Boss* boss, vec2 position, std::vector<std::unique_ptr<Structure>>& structures);
