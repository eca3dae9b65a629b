/*
 * Holds the latest presence and bounded queues of answers and events between the game's threads
 * and the worker. Each method takes the mutex once and moves or copies data; the two take methods
 * hand over what has gathered and leave it empty, apart from the presence, which is kept for the
 * next connection. Nothing here wakes the worker: the caller signals after putting something in.
 */
#include "platform/presence/presence_mailbox.h"

#include <utility>

namespace presence_ipc {

namespace {

// A game that stops calling Discord_RunCallbacks, or answers while never connected, must not make the
// queues grow without end: past this many the oldest entries go.
constexpr std::size_t queue_limit = 64;

// The caller must hold the mutex. With 64 entries queued, the 65th pushes out the first.
template <typename Queue, typename Item> void push_bounded(Queue& queue, Item&& item)
{
    if (queue.size() >= queue_limit) {
        queue.erase(queue.begin());
    }
    queue.push_back(std::forward<Item>(item));
}

} // namespace

void PresenceMailbox::set_presence(std::optional<Activity> activity)
{
    std::lock_guard lock(mutex);
    // Only the newest value counts: of two updates before the worker looks, just the second is
    // sent. An empty one still marks a change, so that the clearing goes out.
    presence = std::move(activity);
    presence_changed = true;
}

void PresenceMailbox::add_reply(JoinReply reply)
{
    std::lock_guard lock(mutex);
    push_bounded(replies, std::move(reply));
}

Events PresenceMailbox::take_events()
{
    std::lock_guard lock(mutex);
    return std::exchange(events, Events{});
}

Outgoing PresenceMailbox::take_outgoing()
{
    std::lock_guard lock(mutex);
    Outgoing outgoing;
    if (presence_changed) {
        // Copied and not moved, because resend_presence needs the value after a reconnect.
        outgoing.presence = presence;
        presence_changed = false;
    }
    outgoing.replies.assign(std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    replies.clear();
    return outgoing;
}

void PresenceMailbox::resend_presence()
{
    std::lock_guard lock(mutex);
    // With no presence set, this also drops a pending clear, as a fresh connection has nothing to
    // clear.
    presence_changed = presence.has_value();
}

void PresenceMailbox::post_ready(UserInfo user)
{
    std::lock_guard lock(mutex);
    events.ready = std::move(user);
}

void PresenceMailbox::post_lost(LostConnection lost)
{
    std::lock_guard lock(mutex);
    events.lost = std::move(lost);
    // That ready belongs to the connection now lost. One posted later stands beside the loss, and
    // the game hears both in order.
    events.ready.reset();
}

void PresenceMailbox::post_refused(LostConnection refusal)
{
    std::lock_guard lock(mutex);
    events.refused = std::move(refusal);
}

void PresenceMailbox::post_error(ErrorEvent error)
{
    std::lock_guard lock(mutex);
    push_bounded(events.errors, std::move(error));
}

void PresenceMailbox::post_join(std::string secret)
{
    std::lock_guard lock(mutex);
    push_bounded(events.joins, std::move(secret));
}

void PresenceMailbox::post_spectate(std::string secret)
{
    std::lock_guard lock(mutex);
    push_bounded(events.spectates, std::move(secret));
}

void PresenceMailbox::post_join_request(UserInfo user)
{
    std::lock_guard lock(mutex);
    push_bounded(events.join_requests, std::move(user));
}

} // namespace presence_ipc
