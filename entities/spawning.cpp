/*
 * Builds each shot, enemy and structure as a local object, fills it in, runs the base body's
 * initialisation and appends to the caller's list last, so a failure leaves that list as it was.
 * Bullets, fish and little enemies are stored by value, so an append may relocate earlier ones and
 * leave pointers to them dangling. Structures sit behind unique_ptr and keep their address as the
 * list grows.
 */
#include "entities/spawning.h"

#include "geometry/exact_trig.h"

#include <cmath>
#include <cstdio>

void spawn_bullet(vec2 position, float angle, vec2 scale, float damage, float speed, ArenaPicture picture,
                  std::vector<PlayerBullet>& bullets)
{
    PlayerBullet bullet(picture);
    bullet.damage = damage;
    bullet.speed = speed;
    if (!bullet.Body::init()) {
        std::fprintf(stderr, "Failed to spawn bullet");
        return;
    }
    bullet.set_position(position);
    bullet.set_rotation(angle);
    bullet.set_scale(scale);
    // y grows downwards: angle 1.57 points up the screen.
    bullet.set_direction({exact_cos(angle), -exact_sin(angle)});
    bullets.push_back(std::move(bullet));
}

void spawn_fish(vec2 position, vec2 aim, std::vector<EnemyBullet>& bullets)
{
    if (aim.x == 0.f && aim.y == 0.f) {
        return;
    }
    // The fish's velocity keeps its default, because EnemyBullet::update moves along direction
    // alone.
    EnemyBullet fish(ArenaPicture::enemy);
    fish.damage = 2.f;
    fish.speed = 200.f;
    if (!fish.Body::init()) {
        std::fprintf(stderr, "Failed to spawn fish");
        return;
    }
    fish.set_position(position);
    // The one-argument arctangent: aims that differ only in sign share a rotation.
    fish.set_rotation(1.57f + exact_atan(aim.y / aim.x));
    // Unit length makes the speed independent of the distance to the target: aim (300, 400)
    // becomes (0.6, 0.8), so at 200 pixels per second a 500 ms step moves the fish by (60, 80).
    fish.direction = normalize(aim);
    bullets.push_back(std::move(fish));
}

void spawn_little_enemy(vec2 position, std::vector<LittleEnemy>& enemies)
{
    LittleEnemy enemy;
    if (!enemy.Body::init()) {
        std::fprintf(stderr, "Failed to spawn little enemy");
        return;
    }
    enemy.set_position(position);
    enemies.push_back(std::move(enemy));
}

void spawn_structure(int kind, Boss* boss, vec2 position, std::vector<std::unique_ptr<Structure>>& structures)
{
    std::unique_ptr<Structure> structure;
    // A typed view of the same object, since the boss field is out of reach through a Structure
    // pointer. It owns nothing and stays null for the other kinds.
    Healing_Structure* healing = nullptr;
    switch (kind) {
    case 0:
        structure = std::make_unique<Healing_Structure>();
        healing = static_cast<Healing_Structure*>(structure.get());
        break;
    case 1: structure = std::make_unique<Black_Hole_Structure>(); break;
    default: structure = std::make_unique<Shooting_Structure>(); break;
    }
    structure->set_picture(kind == 2 ? ArenaPicture::shooting_enemy : ArenaPicture::enemy);
    const vec2 scale = kind == 1 ? vec2{0.5f, 0.5f} : vec2{1.f, 1.f};
    structure->position = position;
    structure->scale = scale;
    structure->rotation = 0.f;
    if (!structure->Body::init()) {
        std::printf("Structure couldnt init\n");
        return;
    }
    if (healing != nullptr) {
        // Not owned, so the boss has to outlive the structure's updates; a null boss is accepted
        // and simply gets no healing.
        healing->boss = boss;
    }
    structures.push_back(std::move(structure));
}
