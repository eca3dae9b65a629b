#pragma once
// The presence worker: the one thread that owns the socket. It connects, says hello, waits for the
// peer's READY, then sends the latest presence, subscribes to the events the game handles, answers
// pings and sends the game's answers to join requests. Whatever goes wrong with a connection (the peer
// hangs up, a bad frame, a message that is not JSON, no READY in time) costs only that connection: the
// worker drops it and tries again after a randomized back-off that doubles from 0.5 s up to 60 s, back
// to 0.5 s after each READY. A peer that closes the connection before READY has refused the hello: the
// game hears its code and message through the disconnected handler.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/presence/frame_codec.h"
#include "platform/presence/presence_mailbox.h"
#include "platform/presence/unique_fd.h"
#include "platform/presence/wake_event.h"

namespace presence_ipc {

// How long the peer has to answer the hello with READY before the connection is given up.
constexpr std::chrono::milliseconds handshake_patience{10'000};

struct WorkerSettings {
    std::string application_id;
    std::string socket_directory;
    // Events the game has handlers for; only these are subscribed to.
    bool join = false;
    bool spectate = false;
    bool join_request = false;
    std::chrono::milliseconds handshake_timeout = handshake_patience;
};

class PresenceWorker {
public:
    // The mailbox, wake event and stop flag must outlive run().
    PresenceWorker(WorkerSettings settings, PresenceMailbox& mailbox, WakeEvent& wake,
                   const std::atomic<bool>& stopping);
    // Returns once stopping is set (and the wake event signalled).
    void run();

private:
    bool connect();
    // Until the connection is lost or the worker is told to stop.
    void serve();
    void disconnect();
    void back_off();

    bool read_available();
    bool handle(Frame frame);
    bool handle_message(std::string_view payload);
    bool flush_outgoing();
    bool send(Opcode opcode, std::string_view payload);
    bool write_all(std::string_view bytes);
    std::uint64_t take_nonce() { return next_nonce++; }
    // Notes why the connection is going (the first reason wins) and answers false for the caller to
    // return.
    bool fail(int code, std::string message);

    WorkerSettings settings;
    PresenceMailbox& mailbox;
    WakeEvent& wake;
    const std::atomic<bool>& stopping;
    const int pid;

    UniqueFd socket;
    FrameReader reader;
    bool ready = false;
    bool subscriptions_due = false;
    std::optional<LostConnection> loss;
    // Until READY: when the peer has to have answered the hello.
    std::chrono::steady_clock::time_point handshake_deadline;
    // Set when the peer closed this connection before READY.
    std::optional<LostConnection> refusal;
    // The refusal the game last heard of, forgotten at each READY.
    std::optional<LostConnection> reported_refusal;
    std::uint64_t next_nonce = 1;
    std::chrono::milliseconds backoff;
    std::mt19937 random;
};

} // namespace presence_ipc
