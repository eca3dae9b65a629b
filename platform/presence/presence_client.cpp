// The calls the game makes. They only copy data under the mailbox's mutex and wake the worker; the
// handlers run here, on the caller's thread, inside Discord_RunCallbacks.
#include "platform/presence/discord_rpc.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/presence/ipc_socket.h"
#include "platform/presence/presence_mailbox.h"
#include "platform/presence/presence_worker.h"
#include "platform/presence/utf8_text.h"
#include "platform/presence/wake_event.h"

namespace {

using namespace presence_ipc;

// Owns the worker thread and everything it shares with the game's threads. The game side puts data
// in the mailbox and signals the wake event; the worker posts events back, which wait there until
// run_callbacks takes them.
class PresenceClient {
public:
    explicit PresenceClient(const DiscordEventHandlers& handlers) : handlers(handlers) {}
    // A std::thread destroyed while still joinable ends the whole process, so the worker is joined
    // here even when nobody called stop().
    ~PresenceClient() { stop(); }
    PresenceClient(const PresenceClient&) = delete;
    PresenceClient& operator=(const PresenceClient&) = delete;

    // False when the worker cannot run; the game then simply has no presence.
    bool start(WorkerSettings settings)
    {
        if (!wake.valid()) {
            return false;
        }
        try {
            // The worker gets references to mailbox, wake and stopping, so these members must stay
            // alive until the thread is joined.
            worker = std::thread([this, settings = std::move(settings)]() mutable {
                PresenceWorker(std::move(settings), mailbox, wake, stopping).run();
            });
        } catch (const std::system_error&) {
            // The std::thread constructor throws this when the system cannot create a thread.
            return false;
        }
        return true;
    }

    // The flag is set before the signal, so a worker woken from poll() finds it set. With a ready
    // connection that poll() has no timeout, and without the signal the join could wait for good.
    // A second call finds nothing to join.
    void stop()
    {
        stopping = true;
        wake.signal();
        if (worker.joinable()) {
            worker.join();
        }
    }

    void update(std::optional<Activity> activity)
    {
        mailbox.set_presence(std::move(activity));
        wake.signal();
    }

    void reply(JoinReply answer)
    {
        mailbox.add_reply(std::move(answer));
        wake.signal();
    }

    void run_callbacks()
    {
        // Takes the whole batch at once, so handlers run without the mailbox's mutex and may call
        // update() or reply(). What the worker posts meanwhile waits for the next call.
        const Events events = mailbox.take_events();
        // A handler may call Discord_Shutdown; nothing runs after that.
        const auto live = [this] { return !stopping.load(); };

        // The game hears ready and disconnected in turn: a connection lost before its ready was reported
        // needs no disconnect.
        if (events.lost && reported_ready.exchange(false)) {
            if (handlers.disconnected != nullptr && live()) {
                handlers.disconnected(events.lost->code, events.lost->message.c_str());
            }
        }
        // A refused hello is the exception: no ready came, and the game is told why.
        if (events.refused && handlers.disconnected != nullptr && live()) {
            handlers.disconnected(events.refused->code, events.refused->message.c_str());
        }
        if (events.ready) {
            // Set even without a ready handler, so that a later loss still reaches the
            // disconnected handler. If the connection is lost and ready again between two calls,
            // the game hears disconnected first and then ready.
            reported_ready = true;
            if (handlers.ready != nullptr && live()) {
                const DiscordUser user = as_discord_user(*events.ready);
                handlers.ready(&user);
            }
        }
        for (const ErrorEvent& error : events.errors) {
            if (handlers.errored != nullptr && live()) {
                handlers.errored(error.code, error.message.c_str());
            }
        }
        for (const std::string& secret : events.joins) {
            if (handlers.joinGame != nullptr && live()) {
                handlers.joinGame(secret.c_str());
            }
        }
        for (const std::string& secret : events.spectates) {
            if (handlers.spectateGame != nullptr && live()) {
                handlers.spectateGame(secret.c_str());
            }
        }
        for (const UserInfo& requester : events.join_requests) {
            if (handlers.joinRequest != nullptr && live()) {
                const DiscordUser user = as_discord_user(requester);
                handlers.joinRequest(&user);
            }
        }
    }

private:
    // The result borrows the strings of user, so its pointers hold only while the taken events
    // live; a handler that wants to keep them must copy.
    static DiscordUser as_discord_user(const UserInfo& user)
    {
        return {user.id.c_str(), user.username.c_str(), user.discriminator.c_str(), user.avatar.c_str()};
    }

    const DiscordEventHandlers handlers;
    PresenceMailbox mailbox;
    WakeEvent wake;
    // Set once and not cleared again: a stopped client stays stopped, and the next
    // Discord_Initialize makes a new one.
    std::atomic<bool> stopping{false};
    std::atomic<bool> reported_ready{false};
    std::thread worker;
};

// Guards the client pointer below, not the object it points to.
std::mutex client_mutex;
// Shared so that Discord_RunCallbacks can run handlers without holding client_mutex (a handler may call
// back into any of these functions) while Discord_Shutdown drops the client.
std::shared_ptr<PresenceClient> client;

// The returned copy keeps the client alive for the caller, even if Discord_Shutdown empties the
// global pointer in the meantime.
std::shared_ptr<PresenceClient> current_client()
{
    std::lock_guard lock(client_mutex);
    return client;
}

// Runs on the caller's thread and copies each text, so the game may reuse its buffers as soon as
// Discord_UpdatePresence returns.
Activity copy_activity(const DiscordRichPresence& presence)
{
    const auto text = [](const char* field) { return valid_utf8_from(field, text_field_bytes); };
    Activity activity;
    activity.state = text(presence.state);
    activity.details = text(presence.details);
    activity.start_timestamp = presence.startTimestamp;
    activity.end_timestamp = presence.endTimestamp;
    activity.large_image_key = text(presence.largeImageKey);
    activity.large_image_text = text(presence.largeImageText);
    activity.small_image_key = text(presence.smallImageKey);
    activity.small_image_text = text(presence.smallImageText);
    activity.party_id = text(presence.partyId);
    activity.party_size = presence.partySize;
    activity.party_max = presence.partyMax;
    activity.match_secret = text(presence.matchSecret);
    activity.join_secret = text(presence.joinSecret);
    activity.spectate_secret = text(presence.spectateSecret);
    activity.instance = presence.instance != 0;
    return activity;
}

} // namespace

// While a client exists, a second call changes nothing: the first handlers and application id
// stay. The last two arguments are ignored.
void Discord_Initialize(const char* application_id, DiscordEventHandlers* handlers, int, const char*)
{
    std::lock_guard lock(client_mutex);
    if (client) {
        return;
    }
    // Without handlers the copy holds null pointers, so no events are subscribed to and only the
    // presence is sent.
    const DiscordEventHandlers copied = handlers != nullptr ? *handlers : DiscordEventHandlers{};
    WorkerSettings settings;
    settings.application_id = valid_utf8_from(application_id, text_field_bytes);
    settings.socket_directory = socket_directory();
    // The worker subscribes only to events the game has a handler for.
    settings.join = copied.joinGame != nullptr;
    settings.spectate = copied.spectateGame != nullptr;
    settings.join_request = copied.joinRequest != nullptr;

    auto created = std::make_shared<PresenceClient>(copied);
    // The client is published only once its worker runs. After a failed start the pointer stays
    // empty, the other calls do nothing, and Discord_Initialize can be tried again.
    if (created->start(std::move(settings))) {
        client = std::move(created);
    }
}

void Discord_RunCallbacks()
{
    if (const std::shared_ptr<PresenceClient> current = current_client()) {
        current->run_callbacks();
    }
}

void Discord_UpdatePresence(const DiscordRichPresence* presence)
{
    if (const std::shared_ptr<PresenceClient> current = current_client()) {
        current->update(presence != nullptr ? std::optional<Activity>(copy_activity(*presence)) : std::nullopt);
    }
}

void Discord_ClearPresence()
{
    if (const std::shared_ptr<PresenceClient> current = current_client()) {
        current->update(std::nullopt);
    }
}

void Discord_Respond(const char* user_id, int reply)
{
    // Only a plain no or yes leads to a message; for another value the request is left unanswered.
    if (user_id == nullptr || user_id[0] == '\0' || (reply != DISCORD_REPLY_NO && reply != DISCORD_REPLY_YES)) {
        return;
    }
    if (const std::shared_ptr<PresenceClient> current = current_client()) {
        current->reply({valid_utf8_from(user_id, text_field_bytes), reply == DISCORD_REPLY_YES});
    }
}

void Discord_Shutdown()
{
    std::shared_ptr<PresenceClient> stopping;
    {
        std::lock_guard lock(client_mutex);
        // Moving the pointer out under the lock makes later calls find no client. The join in
        // stop() comes after the lock is released, so other threads calling in do not wait for the
        // worker to finish.
        stopping = std::move(client);
    }
    if (stopping) {
        stopping->stop();
    }
}
