#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct BeatmapSummary;

// What is known of a library map's fight before it is played.
struct FightForecast {
    // False while it is still being measured.
    bool measured = false;
    // The song time (ms) the good player brings the boss down at; none when the map cannot be read or the
    // boss outlasts the song.
    std::optional<float> good_wins_at_ms;
};

// What song select says of a map's fight: "fight ~m:ss", when the good player is expected to bring the boss
// down, counted as the map's length is (from its first object), so a fight that ends before the song never
// reads as long as it; "fight ..." while it is being measured; nothing when it is not expected to end.
std::string fight_figure(const BeatmapSummary& summary, const FightForecast& forecast);

// The fights of the maps song select shows, measured as a play measures its own, off the frame's thread:
// one worker measures the map asked about last first, and each map once for the game's session. The seed is
// the one every song is played with when one was asked for, else the first.
class FightForecasts {
public:
    explicit FightForecasts(uint64_t seed = 1);
    ~FightForecasts();
    FightForecasts(const FightForecasts&) = delete;
    FightForecasts& operator=(const FightForecasts&) = delete;

    // What is known of the map's fight now; a map not measured yet is measured next.
    FightForecast of(const std::string& beatmap_path);
    // Counts the maps measured: a screen showing forecasts lays its rows out again when it moves.
    uint64_t measured_count() const { return measured.load(); }
    // Lets the map being measured finish and ends the worker; what is known stays known.
    void stop();

private:
    void work();

    const uint64_t seed;
    std::mutex mutex;
    std::condition_variable wanted_or_stopping;
    std::map<std::string, FightForecast> known;
    std::deque<std::string> wanted;
    bool stopping = false;
    std::atomic<uint64_t> measured{0};
    std::thread worker;
};
