#pragma once
// What the game thread and the presence worker hand each other, behind one mutex held only for copies:
// the presence and join-request answers going out, and the events coming in until Discord_RunCallbacks
// takes them.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/presence/presence_json.h"

namespace presence_ipc {

struct JoinReply {
    std::string user_id;
    bool accept = false;
};

// Everything waiting to be sent once the connection is ready.
struct Outgoing {
    // Set when the presence changed (or must be sent again): the activity, or nothing to clear it.
    std::optional<std::optional<Activity>> presence;
    std::vector<JoinReply> replies;
};

struct ErrorEvent {
    int code = 0;
    std::string message;
};

struct LostConnection {
    int code = 0;
    std::string message;

    bool operator==(const LostConnection&) const = default;
};

// Everything that happened since the game last looked, in the order the handlers run.
struct Events {
    std::optional<LostConnection> lost;
    // The peer closed a connection before its READY; only the latest such refusal is kept.
    std::optional<LostConnection> refused;
    std::optional<UserInfo> ready;
    std::vector<ErrorEvent> errors;
    std::vector<std::string> joins;
    std::vector<std::string> spectates;
    std::vector<UserInfo> join_requests;
};

class PresenceMailbox {
public:
    // Game side.
    void set_presence(std::optional<Activity> activity);
    void add_reply(JoinReply reply);
    Events take_events();

    // Worker side.
    Outgoing take_outgoing();
    // A fresh connection knows nothing: the presence, if there is one, goes out again.
    void resend_presence();
    void post_ready(UserInfo user);
    // Only for a connection that had been ready. Supersedes a ready the game has not seen yet.
    void post_lost(LostConnection lost);
    // The peer turned the hello down: reported whether or not a ready was.
    void post_refused(LostConnection refusal);
    void post_error(ErrorEvent error);
    void post_join(std::string secret);
    void post_spectate(std::string secret);
    void post_join_request(UserInfo user);

private:
    std::mutex mutex;
    std::optional<Activity> presence;
    bool presence_changed = false;
    std::deque<JoinReply> replies;
    Events events;
};

} // namespace presence_ipc
