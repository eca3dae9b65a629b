#pragma once
#include <deque>

#include "render/gl.h"

// Tells the frame loop when the driver has drawn what it was sent, so that input can be taken as it comes
// while the frame is drawn.
//
// Mesa's software rasterizer marks a fence done before its thread has woken the fence's waiters and let
// go of its lock. A wait that sees the fence done drops its hold at once, and the driver drops its own as
// the next frames start; a rasterizer thread held up at that moment (a busy machine) then wakes waiters
// of, and unlocks, memory that was freed: the heap is damaged, and a later free inside the driver aborts,
// or the thread spins on the freed lock for good. So each frame's fence is also held by a second sync
// object that is never waited on, and let go only once a later frame's fence is seen done: every
// rasterizer thread has passed that one, so it has long left the older.
class FrameFence {
public:
    FrameFence() = default;
    // Waits for the driver, so that the last fences go while nothing can touch them. The context must
    // still be current.
    ~FrameFence();
    FrameFence(const FrameFence&) = delete;
    FrameFence& operator=(const FrameFence&) = delete;

    // Marks the end of what has been drawn so far and sends it to the driver.
    void submit();
    // Whether the driver has drawn everything submitted (true when nothing was, or the wait failed).
    bool drawn();

    // Sync objects held now: one per frame submitted since the last seen drawn.
    size_t held() const { return holding.size(); }

private:
    GLsync waited = nullptr;
    // Oldest first; the newest is the fence of `waited`.
    std::deque<GLsync> holding;
};
