#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "app/level.h"

// The screens in the order they run: the current one, and the ones queued after it. A screen hands over by
// queuing its successors here and raising its done flag; the application then moves on. Screens are never
// reused: going back to a menu queues a new one.
class ScreenFlow {
public:
    // Runs `screen` after everything queued so far.
    void queue(std::unique_ptr<Level> screen) { screens.push_back(std::move(screen)); }

    Level& current() { return *screens[current_position]; }
    bool has_current() const { return current_position < screens.size(); }
    // Whether nothing is queued after the current screen.
    bool is_last() const { return current_position + 1 >= screens.size(); }
    // Drops the current screen (already destroyed by the caller) and makes the next one current; its init
    // is the caller's.
    void advance()
    {
        screens[current_position].reset();
        ++current_position;
    }
    // Runs `screen` right after the current one, before what was queued.
    void queue_next(std::unique_ptr<Level> screen)
    {
        screens.insert(screens.begin() + static_cast<std::ptrdiff_t>(current_position + 1), std::move(screen));
    }
    // Drops what is queued after the current screen but the last: a song left midway skips the rest of
    // its run (songs, name entry, leaderboard) to the screen the run ends on.
    void drop_queued_but_last()
    {
        if (screens.size() > current_position + 2) {
            screens.erase(screens.begin() + static_cast<std::ptrdiff_t>(current_position + 1), screens.end() - 1);
        }
    }
    // Drops every screen, the current one already destroyed.
    void clear()
    {
        screens.clear();
        current_position = 0;
    }

    // Where the current screen stands in the order, from 0.
    size_t position() const { return current_position; }
    // Every screen so far, in order: finished ones are null.
    size_t size() const { return screens.size(); }
    Level* at(size_t index) const { return screens[index].get(); }

private:
    std::vector<std::unique_ptr<Level>> screens;
    size_t current_position = 0;
};
