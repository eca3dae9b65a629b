#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "beatmap/beat_timeline.h"
#include "entities/boss.h"
#include "entities/structure.h"
#include "entities/bullet.h"
#include "entities/health_bar.h"
#include "entities/little_enemy.h"
#include "entities/particles.h"
#include "game/beat_circle.h"
#include "platform/pad/gamepad.h"
#include "render/background.h"
#include "render/math.h"
#include "render/text_renderer.h"
#include "render/texture_catalogue.h"

struct GLFWwindow;

// A screen of the game. The base is also the song level itself: its fields are the whole gameplay
// state and its default operations are the gameplay (update, drawing, keys). The three songs override
// only init; the menus override what they need and leave the gameplay fields idle.
// The shell calls these operations on the current screen only; a screen leaves by queuing its
// successors in the screen list and raising done.
class Level {
public:
    Level(float screen_width, float screen_height);
    virtual ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    virtual bool init() = 0;
    virtual void destroy();
    virtual bool update(float elapsed_ms);
    virtual void draw();
    virtual void on_scroll(GLFWwindow* window, vec2 offset);
    virtual void on_key(int key, int action, int mods);
    virtual void on_mouse_move(double x, double y);
    virtual void on_mouse_click(vec2 cursor);
    virtual std::string get_title();

    bool is_done() const { return done != 0; }

    // Song-level setup and the rhythm of play.
    bool load(std::string audio_path, std::string beatmap_path, float boss_health_rate, float max_health);
    void launch_due_beats();
    void sweep_missed_beats();
    void press_beat(int direction);
    void fire_ult();
    // Reads controller 0 at the start of every update: presses, the ultimate, leaving, steering, rumble.
    void poll_gamepad(float elapsed_ms);
    // Asks the pad to rumble for a while (both motors 0..65535); a new request replaces a running one.
    void set_vibration(unsigned int controller, float duration_ms, unsigned short left_motor,
                       unsigned short right_motor);
    // The score as at least nine digits.
    static std::string format_score();

    float vibration_time_left = 0.f;
    XINPUT_STATE controller_state;
    SoundBank sound_bank;
    TextureCatalogue* texture_catalogue;
    int32_t perfect_window = 40;
    int32_t good_window = 80;
    int32_t bad_window = 120;
    BossHealthBar boss_health_bar;
    HealthBar health_bar;
    int32_t done = 0;
    std::unique_ptr<BeatTimeline> beat_timeline;
    uint64_t launch_index = 0;
    uint64_t beat_index = 0;
    std::vector<PlayerBullet> player_bullets;
    std::vector<EnemyBullet> enemy_bullets;
    Background background;
    float screen_width;
    float screen_height;
    std::vector<BeatCircle> beat_circles;
    float time_scale = 1.f;
    float song_time = 0.f;
    uint32_t song_length = 0;
    std::vector<LittleEnemy> little_enemies;
    std::vector<std::unique_ptr<Structure>> structures;
    Boss boss;
    std::vector<std::unique_ptr<ParticleEmitter>> particle_emitters;
    std::unique_ptr<TextRenderer> text_renderer;
    int32_t state = 0; // 0 running, 2 lost, 3 won
    int32_t combo = 0;
    float max_health = 0.f;
    float ult_charge = 0.f;
    std::string title;
    // Why the level could not start; while set, the level shows it and waits for SPACE.
    std::string load_error;

private:
    void damage_player(vec2 where);
    void burst(vec2 where);
    bool refuse_to_start(const std::string& cause);
};

// Level states.
constexpr int32_t level_running = 0;
constexpr int32_t level_lost = 2;
constexpr int32_t level_won = 3;
