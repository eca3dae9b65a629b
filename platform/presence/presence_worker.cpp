/*
 * Keeps a connection to the chat client alive from one thread: connect and send the hello, serve
 * until something fails, report the loss, wait, try again. While serving, the thread sleeps in
 * poll() on the socket and the wake event; bytes read become frames, frames become messages, and
 * messages become events in the mailbox. Outgoing data is held back until the peer's READY. The
 * helpers return false once the connection is to be given up, after fail() has noted the reason,
 * and disconnect() then turns that into what the game hears.
 */
#include "platform/presence/presence_worker.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "platform/presence/ipc_socket.h"

namespace presence_ipc {

namespace {

constexpr std::chrono::milliseconds first_backoff{500};
constexpr std::chrono::milliseconds longest_backoff{60'000};
// A peer that stops reading gets this long to take a frame before the connection is given up.
constexpr std::chrono::milliseconds send_patience{5'000};
constexpr std::size_t read_chunk_bytes = 16 * 1024;

// Rounded up, so 0.3 ms left gives 1 and 0 means the deadline has passed. A passed deadline is
// clamped to 0, since poll() takes a negative timeout as forever.
int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

PresenceWorker::PresenceWorker(WorkerSettings settings, PresenceMailbox& mailbox, WakeEvent& wake,
                               const std::atomic<bool>& stopping)
    : settings(std::move(settings)), mailbox(mailbox), wake(wake), stopping(stopping),
      pid(static_cast<int>(::getpid())), backoff(first_backoff), random(std::random_device{}())
{
}

void PresenceWorker::run()
{
    while (!stopping) {
        if (connect()) {
            serve();
        }
        // Also runs after a failed connect, so every attempt starts from clean state.
        disconnect();
        if (!stopping) {
            back_off();
        }
    }
}

bool PresenceWorker::connect()
{
    socket = connect_to_peer(settings.socket_directory);
    if (!socket) {
        return false;
    }
    handshake_deadline = std::chrono::steady_clock::now() + settings.handshake_timeout;
    // True means only that the hello was written. The connection counts as ready when
    // handle_message sees READY.
    return send(Opcode::handshake, handshake_message(settings.application_id));
}

void PresenceWorker::serve()
{
    while (!stopping) {
        // Taken at the top of each round, so whatever caused the last wake-up is sent before
        // poll() sleeps again. Before READY, updates stay in the mailbox.
        if (ready && !flush_outgoing()) {
            return;
        }
        // A peer that takes the hello and never answers would otherwise hold the worker here for good.
        int wait_ms = -1;
        if (!ready) {
            wait_ms = milliseconds_until(handshake_deadline);
            if (wait_ms == 0) {
                fail(0, "no answer to the handshake");
                return;
            }
        }
        std::array<pollfd, 2> watched{{{socket.get(), POLLIN, 0}, {wake.poll_fd(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, "connection lost");
            return;
        }
        if (watched[1].revents != 0) {
            // Cleared before the mailbox is emptied in the next round: a signal arriving in
            // between wakes poll() again. Clearing afterwards could swallow an update that had
            // just missed the flush.
            wake.clear();
        }
        if (stopping) {
            return;
        }
        // Tests for any event and not just POLLIN, so a hang-up or socket error also leads to a
        // recv() that reveals it.
        if (watched[0].revents != 0 && !read_available()) {
            return;
        }
    }
}

void PresenceWorker::disconnect()
{
    socket.reset();
    // Drops half a frame left from the old connection, which would otherwise garble the start of
    // the next.
    reader = FrameReader{};
    // The game only hears about connections it was told were ready, and about a hello turned down.
    if (ready) {
        // No loss is recorded when the worker stops on request, hence the default text.
        mailbox.post_lost(loss.value_or(LostConnection{0, "connection lost"}));
    } else if (refusal && refusal != reported_refusal) {
        // A peer that keeps turning the hello down would tell the game the same thing at every retry:
        // a refusal is reported when it differs from the last one reported, or again once a connection
        // has been ready since.
        mailbox.post_refused(*refusal);
        reported_refusal = std::move(refusal);
    }
    ready = false;
    subscriptions_due = false;
    loss.reset();
    refusal.reset();
}

// The base doubles from 500 ms up to 60 s and is stretched by a random factor: the first wait is
// 500 to 750 ms, the second 1000 to 1500 ms. Once the base reaches 60 s the cap removes the
// spread.
void PresenceWorker::back_off()
{
    std::uniform_real_distribution<double> spread(1.0, 1.5);
    const double spread_ms = static_cast<double>(backoff.count()) * spread(random);
    const auto delay =
        std::min(longest_backoff, std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(spread_ms)));
    backoff = std::min(longest_backoff, backoff * 2);

    const auto deadline = std::chrono::steady_clock::now() + delay;
    // Woken early by every presence update too; only the stop flag cuts the wait short.
    while (!stopping) {
        const int left = milliseconds_until(deadline);
        if (left == 0) {
            return;
        }
        pollfd watched{wake.poll_fd(), POLLIN, 0};
        if (::poll(&watched, 1, left) > 0) {
            wake.clear();
        }
    }
}

// Reads until the socket has nothing left; true keeps the connection. A frame larger than one
// chunk is put together in reader over several rounds.
bool PresenceWorker::read_available()
{
    std::array<char, read_chunk_bytes> chunk;
    while (!stopping) {
        const IoResult got = receive_some(socket.get(), chunk.data(), chunk.size());
        switch (got.status) {
        case IoStatus::would_block: return true;
        case IoStatus::closed: return fail(got.error, "connection lost");
        case IoStatus::failed: return fail(got.error, "connection lost");
        case IoStatus::done: break;
        }
        reader.feed(std::string_view(chunk.data(), got.bytes));
        // One chunk can hold several frames, so all complete ones are handled before more is read.
        while (std::optional<Frame> frame = reader.next()) {
            if (!handle(std::move(*frame))) {
                return false;
            }
        }
        if (reader.failed()) {
            return fail(0, "bad frame from the peer");
        }
    }
    return true;
}

bool PresenceWorker::handle(Frame frame)
{
    switch (frame.opcode) {
    case Opcode::frame: return handle_message(frame.payload);
    case Opcode::ping: return send(Opcode::pong, frame.payload);
    case Opcode::pong: return true;
    case Opcode::close: {
        // These values stand where the peer gives none: a payload of {"code":4000} yields code
        // 4000 with this text.
        LostConnection closed{0, "connection closed"};
        if (std::optional<CloseReason> reason = parse_close_reason(frame.payload)) {
            closed.code = reason->code;
            if (!reason->message.empty()) {
                closed.message = std::move(reason->message);
            }
        }
        if (!ready) {
            // Copied, because the message is moved into fail() just below. After READY a close
            // counts as an ordinary loss.
            refusal = closed;
        }
        return fail(closed.code, std::move(closed.message));
    }
    case Opcode::handshake: break;
    }
    // Reached by a handshake from the peer, which only our side may send, and by opcode values
    // outside the enum.
    return fail(0, "bad frame from the peer");
}

bool PresenceWorker::handle_message(std::string_view payload)
{
    std::optional<PeerMessage> message = parse_peer_message(payload);
    if (!message) {
        return fail(0, "malformed message from the peer");
    }
    switch (message->event) {
    case PeerEvent::ready:
        // A repeated READY on the same connection is ignored.
        if (!ready) {
            ready = true;
            subscriptions_due = true;
            // The wait is reset here and not on connecting, so a peer that accepts the socket but
            // refuses the hello is still retried ever more slowly.
            backoff = first_backoff;
            reported_refusal.reset();
            // Must come before the flush below, which sends the presence only when it is marked as
            // changed.
            mailbox.resend_presence();
            mailbox.post_ready(std::move(message->user));
            // Presence and subscriptions go out before anything that came after READY is read.
            return flush_outgoing();
        }
        break;
    case PeerEvent::error: mailbox.post_error({message->code, std::move(message->message)}); break;
    case PeerEvent::join: mailbox.post_join(std::move(message->secret)); break;
    case PeerEvent::spectate: mailbox.post_spectate(std::move(message->secret)); break;
    case PeerEvent::join_request: mailbox.post_join_request(std::move(message->user)); break;
    case PeerEvent::other: break;
    }
    return true;
}

// Sends the presence, then subscriptions, then answers. If sending fails, the presence is not
// lost: the mailbox keeps it, and the next READY marks it again.
bool PresenceWorker::flush_outgoing()
{
    Outgoing outgoing = mailbox.take_outgoing();
    if (outgoing.presence) {
        const std::optional<Activity>& activity = *outgoing.presence;
        if (!send(Opcode::frame, set_activity_message(take_nonce(), pid, activity ? &*activity : nullptr))) {
            return false;
        }
    }
    if (subscriptions_due) {
        // Cleared up front; a failed send ends the connection, and the next READY sets it again.
        subscriptions_due = false;
        const std::pair<bool, const char*> events[] = {
            {settings.join, "ACTIVITY_JOIN"},
            {settings.spectate, "ACTIVITY_SPECTATE"},
            {settings.join_request, "ACTIVITY_JOIN_REQUEST"},
        };
        for (const auto& [wanted, event] : events) {
            if (wanted && !send(Opcode::frame, subscribe_message(take_nonce(), event))) {
                return false;
            }
        }
    }
    for (const JoinReply& reply : outgoing.replies) {
        if (!send(Opcode::frame, join_reply_message(take_nonce(), reply.accept, reply.user_id))) {
            return false;
        }
    }
    return true;
}

bool PresenceWorker::send(Opcode opcode, std::string_view payload)
{
    const std::optional<std::string> bytes = encode_frame(opcode, payload);
    if (!bytes) {
        // Only an oversized ping from the peer can get here: our own messages are capped well below.
        return fail(0, "frame too large");
    }
    return write_all(*bytes);
}

// Returns true only when every byte went out, as a frame cut off midway would leave the peer
// unable to find the next one.
bool PresenceWorker::write_all(std::string_view bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + send_patience;
    while (!bytes.empty()) {
        const IoResult sent = send_some(socket.get(), bytes);
        switch (sent.status) {
        // Goes back to the while loop with the rest: if 300 of 1000 bytes were taken, 700 remain.
        case IoStatus::done: bytes.remove_prefix(sent.bytes); continue;
        case IoStatus::closed:
        case IoStatus::failed: return fail(sent.error, "connection lost");
        case IoStatus::would_block: break;
        }
        const int left = milliseconds_until(deadline);
        if (stopping || left == 0) {
            return fail(0, "connection stalled");
        }
        // In short slices, so a stop is noticed while the peer is slow to read.
        pollfd watched{socket.get(), POLLOUT, 0};
        ::poll(&watched, 1, std::min(left, 100));
    }
    return true;
}

bool PresenceWorker::fail(int code, std::string message)
{
    // The first reason wins, so a later failure on the same connection does not hide its cause.
    // Returning false lets callers write return fail(...).
    if (!loss) {
        loss = LostConnection{code, std::move(message)};
    }
    return false;
}

} // namespace presence_ipc
