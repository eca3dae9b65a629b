// The presence client against a fake peer on a real socket: the worker thread, the frames and the
// handlers as the game gets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/presence/discord_rpc.h"
#include "platform/presence/ipc_socket.h"
#include "platform/presence/presence_mailbox.h"
#include "platform/presence/presence_worker.h"
#include "platform/presence/utf8_text.h"
#include "support/fake_presence_peer.h"
#include "support/std_capture.h"

using namespace std::chrono_literals;

namespace {

// The handshake must carry this string unchanged. The second Initialize, which has to be ignored,
// passes another id, so a mix-up would show.
constexpr const char* app_id = "1187350624961863741";
// The UTF-8 bytes of U+FFFD, the replacement character. It takes three bytes, which matters where
// a limit in bytes is tested.
const std::string fffd = "\xEF\xBF\xBD";

// The handlers are plain function pointers, so they report here: one line per call, and the thread
// it came on.
struct HandlerLog {
    // Guards all the fields below. Handlers write them and the tests read them, possibly on
    // different threads.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Has the same length and order as calls, since both grow under one lock.
    std::vector<std::thread::id> threads;
    // What the join-request handler answers; none: it does not answer.
    std::optional<int> join_reply;
};
HandlerLog handler_log;

// Takes the lock itself, so it must not be called with the lock held: std::mutex cannot be locked
// twice by one thread.
void record(std::string call)
{
    std::lock_guard lock(handler_log.mutex);
    handler_log.calls.push_back(std::move(call));
    handler_log.threads.push_back(std::this_thread::get_id());
}

// Returns a copy, so that a test can go through the lines without holding the lock.
std::vector<std::string> calls()
{
    std::lock_guard lock(handler_log.mutex);
    return handler_log.calls;
}

// An empty field still leaves its separating space, so a user without an avatar gives a line
// ending in a space. The expected lines are written that way.
std::string describe(const DiscordUser* user)
{
    return std::string(user->userId) + " " + user->username + " " + user->discriminator + " " + user->avatar;
}

void on_ready(const DiscordUser* user) { record("ready " + describe(user)); }
void on_disconnected(int code, const char* message) { record("disconnected " + std::to_string(code) + " " + message); }
void on_errored(int code, const char* message) { record("errored " + std::to_string(code) + " " + message); }
void on_join(const char* secret) { record(std::string("join ") + secret); }
void on_spectate(const char* secret) { record(std::string("spectate ") + secret); }
// The reply is copied out under the lock, and the lock is dropped before Discord_Respond. The
// client is thus never entered with the log locked. Answering from inside the handler is part of
// what is tested, as a game may do the same.
void on_join_request(const DiscordUser* user)
{
    record("join_request " + describe(user));
    std::optional<int> reply;
    {
        std::lock_guard lock(handler_log.mutex);
        reply = handler_log.join_reply;
    }
    if (reply) {
        Discord_Respond(user->userId, *reply);
    }
}

// The order is that of the struct's fields, since they are filled by position.
DiscordEventHandlers all_handlers()
{
    return {on_ready, on_disconnected, on_errored, on_join, on_spectate, on_join_request};
}

// What describe gives for the user the fake peer sends in READY when a test names no other.
const std::string default_user_line = "ready 100200300400500600 tester 0042 a1b2c3";

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

long count_prefixed(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

// Runs the callbacks, as the game's frame loop does, until condition holds or timeout passes.
bool run_callbacks_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = default_wait)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Discord_RunCallbacks();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool run_callbacks_until_seen(const std::string& line, std::chrono::milliseconds timeout = default_wait)
{
    return run_callbacks_until([&] { return contains(calls(), line); }, timeout);
}

// A ping answered means every frame the peer sent before it has been handled by the worker.
void expect_ping_answered(FakePresencePeer& peer, const std::string& payload = R"({"marker":7})")
{
    ASSERT_TRUE(peer.send_frame(3, payload));
    for (;;) {
        const std::optional<ReceivedFrame> frame = peer.next_frame();
        ASSERT_TRUE(frame) << "no pong";
        if (frame->opcode == 4) {
            EXPECT_EQ(frame->payload, payload);
            return;
        }
    }
}

class PresenceClientTest : public ::testing::Test {
protected:
    // The log is global and outlives each test, so lines from the previous one have to go before
    // the client starts.
    void SetUp() override
    {
        std::lock_guard lock(handler_log.mutex);
        handler_log.calls.clear();
        handler_log.threads.clear();
        handler_log.join_reply.reset();
    }
    // Runs also when an assertion ended the test early, so no worker lives on into the next test.
    // The peer is still there at this point, as members are destroyed later.
    void TearDown() override { Discord_Shutdown(); }

    // The client is handed a pointer to this function's own parameter, which is gone after the
    // return. It therefore has to copy the handlers during the call.
    static void start(DiscordEventHandlers handlers = all_handlers())
    {
        Discord_Initialize(app_id, &handlers, 1, nullptr);
    }

    // Connects, answers READY and waits until the game has heard it, with a presence already set so
    // that its SET_ACTIVITY shows the worker got past READY.
    void connect_ready()
    {
        // The presence is set before the peer accepts, so it waits in the client and goes out once
        // READY has come. Afterwards the ready line is in the log and this SET_ACTIVITY has been
        // taken from the peer, so tests start from a known state.
        DiscordRichPresence presence{};
        presence.details = "Warming up";
        Discord_UpdatePresence(&presence);
        ASSERT_TRUE(peer.accept_and_ready());
        ASSERT_TRUE(peer.wait_for_command("SET_ACTIVITY"));
        ASSERT_TRUE(run_callbacks_until_seen(default_user_line));
    }

    FakePresencePeer peer;
};

// The first frame has opcode 0 and carries the protocol version and the application's id. A second
// Initialize must neither replace that id nor start another connection.
TEST_F(PresenceClientTest, HandshakeCarriesVersionOneAndTheClientIdOnce)
{
    start();
    DiscordEventHandlers other = all_handlers();
    Discord_Initialize("999", &other, 1, nullptr); // already running: ignored

    ASSERT_TRUE(peer.accept());
    const std::optional<ReceivedFrame> hello = peer.next_frame();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->opcode, 0u);
    EXPECT_EQ(hello->int_at("/v"), 1);
    EXPECT_EQ(hello->string_at("/client_id"), app_id);

    // A second worker would need a moment to connect, so its absence can only be shown by waiting
    // for a while.
    EXPECT_FALSE(peer.accept(1500ms)) << "a second worker connected";
}

// The worker hears READY on its own thread, but the handler may run only where the game asks for
// it. The SET_ACTIVITY arriving first proves that READY is waiting and not merely late, so the
// empty log means something.
TEST_F(PresenceClientTest, ReadyRunsOnlyInsideRunCallbacksOnTheCallingThread)
{
    start();
    DiscordRichPresence presence{};
    presence.details = "Menu";
    Discord_UpdatePresence(&presence);
    ASSERT_TRUE(peer.accept_and_ready());
    ASSERT_TRUE(peer.wait_for_command("SET_ACTIVITY")); // the worker has handled READY by now

    EXPECT_TRUE(calls().empty());
    Discord_RunCallbacks();
    EXPECT_EQ(calls(), std::vector<std::string>{default_user_line});
    Discord_RunCallbacks();
    EXPECT_EQ(calls().size(), 1u) << "ready ran twice";

    // Locked only after the last use of calls(), which takes the same lock.
    std::lock_guard lock(handler_log.mutex);
    ASSERT_EQ(handler_log.threads.size(), 1u);
    EXPECT_EQ(handler_log.threads[0], std::this_thread::get_id());
}

// Gives each field a value of its own, so that two fields swapped on the way into the JSON would
// be noticed.
TEST_F(PresenceClientTest, PresenceCarriesEveryFieldGiven)
{
    start();
    DiscordRichPresence presence{};
    presence.state = "Playing";
    presence.details = "Neon Tide [Hard]";
    presence.startTimestamp = 1700000000;
    presence.endTimestamp = 1700000123;
    presence.largeImageKey = "logo";
    presence.largeImageText = "Zyndra";
    presence.smallImageKey = "hard";
    presence.smallImageText = "Hard";
    presence.partyId = "party-1";
    presence.partySize = 1;
    presence.partyMax = 4;
    presence.matchSecret = "m-secret";
    presence.joinSecret = "j-secret";
    presence.spectateSecret = "s-secret";
    presence.instance = 1;
    Discord_UpdatePresence(&presence);
    ASSERT_TRUE(peer.accept_and_ready());

    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->opcode, 1u);
    EXPECT_EQ(set->int_at("/args/pid"), getpid());
    const std::vector<std::pair<const char*, const char*>> strings = {
        {"/args/activity/state", "Playing"},           {"/args/activity/details", "Neon Tide [Hard]"},
        {"/args/activity/assets/large_image", "logo"}, {"/args/activity/assets/large_text", "Zyndra"},
        {"/args/activity/assets/small_image", "hard"}, {"/args/activity/assets/small_text", "Hard"},
        {"/args/activity/party/id", "party-1"},        {"/args/activity/secrets/match", "m-secret"},
        {"/args/activity/secrets/join", "j-secret"},   {"/args/activity/secrets/spectate", "s-secret"},
    };
    for (const auto& [pointer, expected] : strings) {
        EXPECT_EQ(set->string_at(pointer), expected) << pointer;
    }
    EXPECT_EQ(set->int_at("/args/activity/timestamps/start"), 1700000000);
    EXPECT_EQ(set->int_at("/args/activity/timestamps/end"), 1700000123);
    // The party's size and maximum travel as one array, [1, 4], so the pointers end in an index.
    EXPECT_EQ(set->int_at("/args/activity/party/size/0"), 1);
    EXPECT_EQ(set->int_at("/args/activity/party/size/1"), 4);
    // The field is an int in the struct and has to become a JSON boolean.
    EXPECT_EQ(set->bool_at("/args/activity/instance"), true);
}

TEST_F(PresenceClientTest, EmptyFieldsAreLeftOutClearingSendsOnlyThePidAndNoncesCountUp)
{
    start(DiscordEventHandlers{}); // no handlers: no subscriptions in between
    DiscordRichPresence sparse{};
    sparse.state = ""; // empty: left out like null
    sparse.details = "Song select";
    sparse.largeImageText = nullptr;
    Discord_UpdatePresence(&sparse);
    ASSERT_TRUE(peer.accept_and_ready());

    std::vector<std::string> nonces;
    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    nonces.push_back(set->string_at("/nonce").value_or("none"));
    // One member means that the zero timestamps, the party without a size and the zero instance
    // flag are left out as well, not only the empty and null strings.
    EXPECT_EQ(set->member_count("/args/activity"), 1u) << set->payload;
    EXPECT_EQ(set->string_at("/args/activity/details"), "Song select");

    Discord_ClearPresence();
    const std::optional<ReceivedFrame> cleared = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(cleared);
    nonces.push_back(cleared->string_at("/nonce").value_or("none"));
    // Clearing is sent as the same command without an activity member, so the pid is all that
    // remains in args.
    EXPECT_EQ(cleared->member_count("/args"), 1u) << cleared->payload;
    EXPECT_EQ(cleared->int_at("/args/pid"), getpid());

    Discord_UpdatePresence(&sparse);
    const std::optional<ReceivedFrame> again = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(again);
    nonces.push_back(again->string_at("/nonce").value_or("none"));

    EXPECT_EQ(nonces, (std::vector<std::string>{"1", "2", "3"}));
}

// Updates made before READY overwrite each other and are not queued, so the peer must see one
// activity, the last.
TEST_F(PresenceClientTest, OnlyTheLatestPresenceIsSentWhenSeveralComeBeforeReady)
{
    start();
    for (const char* details : {"First", "Second", "Third"}) {
        DiscordRichPresence presence{};
        presence.details = details;
        Discord_UpdatePresence(&presence);
    }
    ASSERT_TRUE(peer.accept_and_ready());
    std::vector<std::string> sent;
    // The ping marks the end: once its pong arrives, whatever the worker sent before it has been
    // read. The loop can then stop without waiting for a timeout.
    ASSERT_TRUE(peer.send_frame(3, "{}"));
    for (;;) {
        const std::optional<ReceivedFrame> frame = peer.next_frame();
        ASSERT_TRUE(frame);
        if (frame->opcode == 4) {
            break;
        }
        if (frame->command() == "SET_ACTIVITY") {
            sent.push_back(frame->string_at("/args/activity/details").value_or("?"));
        }
    }
    EXPECT_EQ(sent, std::vector<std::string>{"Third"});
}

TEST_F(PresenceClientTest, HostileTitleArrivesAsValidJsonWithBrokenBytesReplaced)
{
    start();
    DiscordRichPresence presence{};
    // Quotes, backslashes and control characters are valid and must survive the JSON escaping. Of
    // the broken parts, FF gives one replacement, C0 AF two, the encoded surrogate ED A0 80 three,
    // and the character cut off at the end one.
    presence.details = "Say \"hi\" \\ back\x01\x1f\x7f | \xff\xc0\xaf caf\xc3\xa9 \xed\xa0\x80 end\xe2\x82";
    Discord_UpdatePresence(&presence);
    ASSERT_TRUE(peer.accept_and_ready());

    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->is_json_object()) << set->payload;
    // Text that is already valid passes through unchanged, so equality shows that no broken byte
    // reached the wire.
    EXPECT_EQ(presence_ipc::valid_utf8(set->payload, set->payload.size()), set->payload) << "raw bytes on the wire";
    EXPECT_EQ(set->string_at("/args/activity/details"), "Say \"hi\" \\ back\x01\x1f\x7f | " + fffd + fffd + fffd +
                                                            " caf\xc3\xa9 " + fffd + fffd + fffd + " end" + fffd);
}

// Text limits apply before escaping, which can make a byte six times longer. The frame as a whole
// has to stay within 64 KiB even when all the text fields grow like that.
TEST_F(PresenceClientTest, HugeFieldsAreCutAtACharacterBoundaryAndTheFrameStaysSmall)
{
    start();
    // Every byte a control byte (six bytes once escaped) or a two-byte character, in every field.
    const std::string controls(100'000, '\x01');
    std::string accents;
    for (int i = 0; i < 50'000; ++i) {
        accents += "\xc3\xa9";
    }
    // After the x each character starts at an odd offset. The first 128 bytes hold x, 63 whole
    // characters and half of another, so a correct cut leaves at most 127 bytes.
    const std::string odd = "x" + accents; // the cut falls inside a character unless it is done right
    DiscordRichPresence presence{};
    presence.state = odd.c_str();
    presence.details = controls.c_str();
    presence.largeImageKey = controls.c_str();
    presence.largeImageText = controls.c_str();
    presence.smallImageKey = controls.c_str();
    presence.smallImageText = controls.c_str();
    presence.partyId = controls.c_str();
    presence.matchSecret = controls.c_str();
    presence.joinSecret = controls.c_str();
    presence.spectateSecret = controls.c_str();
    Discord_UpdatePresence(&presence);
    ASSERT_TRUE(peer.accept_and_ready());

    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    // The 8 bytes are the frame's header, the opcode and the length, which count towards the limit
    // too.
    EXPECT_LE(set->payload.size() + 8, 64u * 1024);
    const std::string state = set->string_at("/args/activity/state").value_or("");
    // A lower bound, so that dropping the field or cutting it to almost nothing does not pass.
    EXPECT_GT(state.size(), 64u);
    EXPECT_LE(state.size(), 128u);
    EXPECT_EQ(state, odd.substr(0, state.size()));
    EXPECT_EQ(presence_ipc::valid_utf8(state, state.size()), state);
}

// Ready, disconnected and errored need no subscription, so a client with only those handlers sends
// none. The others are requested in a fixed order: join, spectate, join request.
TEST_F(PresenceClientTest, SubscribesOnlyToEventsWithHandlers)
{
    struct Case {
        DiscordEventHandlers handlers;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{on_ready, nullptr, nullptr, nullptr, nullptr, nullptr}, {}},
        {{nullptr, nullptr, nullptr, on_join, nullptr, nullptr}, {"ACTIVITY_JOIN"}},
        {{nullptr, nullptr, on_errored, nullptr, on_spectate, on_join_request},
         {"ACTIVITY_SPECTATE", "ACTIVITY_JOIN_REQUEST"}},
        {all_handlers(), {"ACTIVITY_JOIN", "ACTIVITY_SPECTATE", "ACTIVITY_JOIN_REQUEST"}},
    };
    // One client after another: Initialize works again after Shutdown.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        start(cases[i].handlers);
        ASSERT_TRUE(peer.accept_and_ready());
        // The pong shows that the subscriptions are complete, which makes an empty list a result
        // and not just a short wait.
        ASSERT_TRUE(peer.send_frame(3, "{}"));
        std::vector<std::string> subscribed;
        for (;;) {
            const std::optional<ReceivedFrame> frame = peer.next_frame();
            ASSERT_TRUE(frame);
            if (frame->opcode == 4) {
                break;
            }
            if (frame->command() == "SUBSCRIBE") {
                subscribed.push_back(frame->string_at("/evt").value_or("?"));
                EXPECT_EQ(frame->member_count("/args"), 0u);
                // The args object has to be present although it is empty, so its existence is
                // checked apart from its member count of 0.
                EXPECT_TRUE(frame->has("/args"));
            }
        }
        EXPECT_EQ(subscribed, cases[i].expected);
        Discord_Shutdown();
    }
}

// The worker must answer pings while it still waits for READY, and the payload has to come back as
// it was sent.
TEST_F(PresenceClientTest, PingIsAnsweredWithPongCarryingTheSamePayloadBeforeAndAfterReady)
{
    start();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.next_frame()); // the handshake
    expect_ping_answered(peer, R"({"before":"ready"})");
    ASSERT_TRUE(peer.send_ready());
    expect_ping_answered(peer, R"({"after":"ready","n":[1,2,3]})");
}

// Handlers run grouped by kind and not by arrival: the error first, then joins, then spectate,
// then the join request, although the request was sent first. Within one kind the order of arrival
// holds, so j-1 comes before j-2.
TEST_F(PresenceClientTest, EventsRunInTheirOrderWithTheirData)
{
    start();
    connect_ready();
    FakePresenceUser asker;
    asker.id = "555";
    asker.username = "Rival \"Quote\"";
    asker.discriminator = "0001";
    asker.avatar = "";
    ASSERT_TRUE(peer.send_join_request(asker));
    ASSERT_TRUE(peer.send_spectate("s-1"));
    ASSERT_TRUE(peer.send_join("j-1"));
    ASSERT_TRUE(peer.send_error(4000, "Invalid payload"));
    ASSERT_TRUE(peer.send_join("j-2"));
    // After the pong the worker has taken in all five events, so a single RunCallbacks has to
    // deliver them all.
    expect_ping_answered(peer);

    Discord_RunCallbacks();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           default_user_line,
                           "errored 4000 Invalid payload",
                           "join j-1",
                           "join j-2",
                           "spectate s-1",
                           "join_request 555 Rival \"Quote\" 0001 ",
                       }));
}

// The answer is given inside the handler while the callbacks run. Ignoring a request sends
// nothing, which only the marker sent afterwards can show without a long wait.
TEST_F(PresenceClientTest, JoinRequestAnswersSendTheirCommand)
{
    struct Case {
        int reply;
        std::vector<std::string> expected; // the frames sent for the request, before the marker's
    };
    const std::vector<Case> cases = {
        {DISCORD_REPLY_NO, {"CLOSE_ACTIVITY_JOIN_REQUEST 777"}},
        {DISCORD_REPLY_YES, {"SEND_ACTIVITY_JOIN_INVITE 777"}},
        {DISCORD_REPLY_IGNORE, {}},
    };
    start();
    connect_ready();
    FakePresenceUser asker;
    asker.id = "777";
    for (const Case& c : cases) {
        SCOPED_TRACE("reply " + std::to_string(c.reply));
        {
            // The reply is set before the request is sent, as the handler looks it up when it
            // runs. Clearing the log lets the wait below see this case's call and not the previous
            // one's.
            std::lock_guard lock(handler_log.mutex);
            handler_log.calls.clear();
            handler_log.join_reply = c.reply;
        }
        ASSERT_TRUE(peer.send_join_request(asker));
        ASSERT_TRUE(run_callbacks_until([] { return !calls().empty(); }));
        // Answers go out in order, so whatever the request caused comes before the marker's answer.
        Discord_Respond("marker", DISCORD_REPLY_NO);
        std::vector<std::string> sent;
        for (;;) {
            const std::optional<ReceivedFrame> frame = peer.next_frame();
            ASSERT_TRUE(frame);
            // Frames without a user, such as the subscriptions still unread from the start, give
            // an empty string here and are passed over.
            const std::string user = frame->string_at("/args/user_id").value_or("");
            if (user == "marker") {
                break;
            }
            if (!user.empty()) {
                sent.push_back(frame->command() + " " + user);
            }
        }
        EXPECT_EQ(sent, c.expected);
    }
}

// A loss has to reach the game as one disconnected line followed by a new ready. The game sets its
// presence only once, before the first case, so the client has to remember it and send it on each
// new connection by itself.
TEST_F(PresenceClientTest, LostConnectionIsReportedThenTheClientReconnectsAndSendsThePresenceAgain)
{
    struct Case {
        const char* how;
        std::function<void(FakePresencePeer&)> end;
        // When the peer just hangs up the code comes from the system, so only the start and the
        // end of the line are compared. A close frame brings its own code, and then the whole line
        // must match.
        std::optional<int> code; // none: whatever the socket reported
        std::string message;
    };
    const std::vector<Case> cases = {
        {"peer hangs up", [](FakePresencePeer& p) { p.drop(); }, std::nullopt, "connection lost"},
        {"peer closes", [](FakePresencePeer& p) { ASSERT_TRUE(p.send_close(4000, "Invalid Client ID")); }, 4000,
         "Invalid Client ID"},
    };
    start();
    connect_ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        {
            std::lock_guard lock(handler_log.mutex);
            handler_log.calls.clear();
        }
        // No callbacks run from here until the client is back, so the loss and the new READY are
        // both waiting when the game next asks.
        c.end(peer);
        // Back on the next connection: the presence goes out again after READY.
        ASSERT_TRUE(peer.accept_and_ready());
        const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
        ASSERT_TRUE(set);
        EXPECT_EQ(set->string_at("/args/activity/details"), "Warming up");
        // Lost, then ready again, in that order, in one call.
        Discord_RunCallbacks();
        const std::vector<std::string> seen = calls();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(seen[0].starts_with("disconnected ") && seen[0].ends_with(" " + c.message)) << seen[0];
        if (c.code) {
            EXPECT_EQ(seen[0], "disconnected " + std::to_string(*c.code) + " " + c.message);
        }
        EXPECT_EQ(seen[1], default_user_line);
    }
}

// A worker with an open connection spends its time waiting for data, and Shutdown has to end that
// wait at once. What was still queued for the game is thrown away.
TEST_F(PresenceClientTest, ShutdownWhileConnectedIsPromptClosesTheSocketAndDropsPendingEvents)
{
    start();
    connect_ready();
    ASSERT_TRUE(peer.send_join("late"));
    expect_ping_answered(peer); // the join is queued for the game now

    const auto before = std::chrono::steady_clock::now();
    Discord_Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_TRUE(peer.wait_closed(2s));

    // Without a running client this does nothing: neither the queued join nor a disconnect caused
    // by the shutdown itself may reach the game.
    Discord_RunCallbacks();
    Discord_Shutdown(); // twice is fine
    EXPECT_FALSE(contains(calls(), "join late"));
    EXPECT_EQ(count_prefixed(calls(), "disconnected"), 0) << "no handler runs after Shutdown";
}

TEST_F(PresenceClientTest, ShutdownWhileBackingOffIsPrompt)
{
    start();
    // Connections that never get READY keep doubling the wait: after the fourth it is at least 4 s.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The limit is generous because the client's pause between attempts grows with each
        // failure.
        ASSERT_TRUE(peer.accept(10s)) << "attempt " << attempt;
        ASSERT_TRUE(peer.next_frame()); // the handshake
        peer.drop();
    }
    const auto before = std::chrono::steady_clock::now();
    Discord_Shutdown();
    // Well below the pause the worker is in by now, so passing means that the pause was
    // interrupted and not slept out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);

    Discord_RunCallbacks();
    EXPECT_TRUE(calls().empty()) << "never ready, so nothing to report";
}

// A client refused for the same reason on every attempt would otherwise call the game's handler
// again and again. A refusal is reported when it differs from the last one, and a connection that
// reached READY makes the next one count as new.
TEST_F(PresenceClientTest, RefusedHandshakeIsReportedOnceAndRetriedUntilThePeerAccepts)
{
    struct Step {
        const char* what;
        // Answers the hello the peer has just read.
        std::function<void(FakePresencePeer&)> answer;
        // What the game hears of it, by the time the client says hello again.
        std::vector<std::string> heard;
    };
    // The inner lambda captures by value, because it runs long after refuse and its parameters are
    // gone.
    const auto refuse = [](int code, const char* message) {
        return [=](FakePresencePeer& p) { ASSERT_TRUE(p.send_close(code, message)); };
    };
    const std::vector<Step> steps = {
        {"refused", refuse(4000, "Invalid Client ID"), {"disconnected 4000 Invalid Client ID"}},
        {"refused again alike", refuse(4000, "Invalid Client ID"), {}},
        {"refused otherwise", refuse(4006, "Not authenticated"), {"disconnected 4006 Not authenticated"}},
        {"accepted, then closed",
         [](FakePresencePeer& p) {
             // Runs the callbacks itself, so ready is delivered before the close arrives. Both
             // lines still belong to this step, as the log is measured from before the answer.
             ASSERT_TRUE(p.send_ready());
             ASSERT_TRUE(run_callbacks_until_seen(default_user_line));
             ASSERT_TRUE(p.send_close(4009, "Session ended"));
         },
         {default_user_line, "disconnected 4009 Session ended"}},
        {"refused as before, after a ready connection",
         refuse(4006, "Not authenticated"),
         {"disconnected 4006 Not authenticated"}},
    };
    start();
    DiscordRichPresence presence{};
    presence.details = "Warming up";
    Discord_UpdatePresence(&presence);

    // Each answer is followed by the next connection's hello: the worker has dealt with the answer by then.
    const auto expect_hello = [this] {
        ASSERT_TRUE(peer.accept(10s)) << "the client did not try again";
        const std::optional<ReceivedFrame> hello = peer.next_frame();
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->opcode, 0u);
    };
    // Each step answers a hello that has already been read, so the first one is taken here.
    ASSERT_NO_FATAL_FAILURE(expect_hello());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The log is not cleared between steps, so only the lines after this count belong to the
        // step.
        const std::size_t before = calls().size();
        ASSERT_NO_FATAL_FAILURE(step.answer(peer));
        ASSERT_NO_FATAL_FAILURE(expect_hello());
        Discord_RunCallbacks();
        const std::vector<std::string> seen = calls();
        EXPECT_EQ(std::vector<std::string>(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end()), step.heard);
    }

    // The last step has already accepted the next connection and read its hello, so only READY is
    // missing. It is the second ready line, after the one from the accepted step.
    ASSERT_TRUE(peer.send_ready());
    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->string_at("/args/activity/details"), "Warming up");
    EXPECT_TRUE(run_callbacks_until([] { return count_prefixed(calls(), "ready") == 2; }));
}

// One worker on a thread of its own, with settings the game's calls do not reach.
class WorkerRun {
public:
    // The worker is created on the new thread and runs there until it is told to stop. The lambda
    // is mutable because it moves the settings out of its own capture.
    explicit WorkerRun(presence_ipc::WorkerSettings settings)
        : thread([this, settings = std::move(settings)]() mutable {
              presence_ipc::PresenceWorker(std::move(settings), mailbox, wake, stopping).run();
          })
    {
    }
    ~WorkerRun() { stop(); }
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // The flag is set before the signal, so a worker woken by it already sees that it should end.
    // The joinable check lets the destructor call this again after a test has done so.
    void stop()
    {
        stopping = true;
        wake.signal();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Open to the tests, which read the events here directly, as no game-side handlers are
    // attached to this worker.
    presence_ipc::PresenceMailbox mailbox;

private:
    presence_ipc::WakeEvent wake;
    std::atomic<bool> stopping{false};
    std::thread thread; // last: it uses the members above
};

// The same id and socket folder as in the other tests, so the worker finds the fake peer; only the
// patience for READY differs.
presence_ipc::WorkerSettings worker_settings(std::chrono::milliseconds handshake_timeout)
{
    presence_ipc::WorkerSettings settings;
    settings.application_id = app_id;
    settings.socket_directory = presence_ipc::socket_directory();
    settings.handshake_timeout = handshake_timeout;
    return settings;
}

// The timeout must apply to the handshake only. A quiet peer is normal afterwards, and hanging up
// on it would make the client reconnect without end.
TEST(PresenceHandshakeTimeoutTest, APeerThatNeverAnswersIsGivenUpAndShutdownDoesNotWaitForIt)
{
    FakePresencePeer peer;
    {
        // Lives in a block of its own, so it is stopped before the second worker starts and the
        // peer deals with one client at a time.
        WorkerRun worker(worker_settings(300ms));
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            ASSERT_TRUE(peer.accept(10s)) << "the worker did not try again";
            const std::optional<ReceivedFrame> hello = peer.next_frame();
            ASSERT_TRUE(hello);
            EXPECT_EQ(hello->opcode, 0u);
            // No READY: the worker hangs up by itself.
            EXPECT_TRUE(peer.wait_closed(10s)) << "the worker is still waiting for READY";
        }
        // Once READY has come the connection is kept, however long the peer then stays quiet.
        ASSERT_TRUE(peer.accept_and_ready(FakePresenceUser{}, 10s));
        // More than three times the 300 ms timeout, so a timer still running after READY would
        // have closed the connection by now.
        std::this_thread::sleep_for(1s);
        expect_ping_answered(peer);
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(worker.mailbox.take_events().ready);
    }

    // With the game's own patience, a shutdown while the hello is unanswered does not wait it out.
    WorkerRun worker(worker_settings(presence_ipc::handshake_patience));
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.next_frame());
    // Stopped on another thread so that the time can be limited. The future is destroyed before
    // the worker, and its destructor waits for the call to finish, so this stop and the one in the
    // worker's destructor cannot overlap.
    std::future<void> stopped = std::async(std::launch::async, [&] { worker.stop(); });
    // Half the patience is enough to tell a stop that wakes the worker from one that waits until
    // the handshake times out.
    EXPECT_EQ(stopped.wait_for(presence_ipc::handshake_patience / 2), std::future_status::ready);
    EXPECT_TRUE(peer.wait_closed(1s));
}

// Bytes from the peer that must cost only the connection, and bytes that must not cost it at all.
struct HostileCase {
    // Becomes part of the test's name, where only letters, digits and underscores are allowed.
    const char* name;
    std::vector<std::string> writes; // sent one after another with a pause between
    bool peer_hangs_up = false;      // the peer closes after writing
    bool kept = false;               // the connection survives and the join event below arrives
};

// payload_bytes is the size of the whole payload without the header, reached by padding a field
// the client has no use for. With 0, or a size smaller than the text itself, nothing is added.
std::string join_frame(const std::string& secret, std::size_t payload_bytes = 0)
{
    std::string payload = R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{"secret":")" + secret + R"(","pad":")";
    const std::string tail = R"("}})";
    if (payload_bytes > payload.size() + tail.size()) {
        payload.append(payload_bytes - payload.size() - tail.size(), 'p');
    }
    return FakePresencePeer::frame_bytes(1, payload + tail);
}

// A header alone, claiming length bytes of payload.
std::string header(std::uint32_t opcode, std::uint32_t length)
{
    // Starts from a valid empty frame and overwrites bytes 4 to 7, the length, lowest byte first:
    // 100 becomes 64 00 00 00 in hex. The opcode in the first four bytes stays.
    std::string bytes = FakePresencePeer::frame_bytes(opcode, "");
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The 60,000 brackets keep the payload below the limit of 64 KiB, so the frame gets as far as the
// JSON parser. The nesting sits beside the secret, which must still be read.
std::string deeply_nested_join()
{
    const std::size_t depth = 30'000;
    const std::string payload = R"({"cmd":"DISPATCH","evt":"ACTIVITY_JOIN","data":{"secret":"kept","deep":)" +
                                std::string(depth, '[') + std::string(depth, ']') + "}}";
    return FakePresencePeer::frame_bytes(1, payload);
}

std::vector<HostileCase> hostile_cases()
{
    // The first split, after 3 bytes, falls inside the 8-byte header; the second, after 20, falls
    // 12 bytes into the payload. A payload of 65,536 bytes is still accepted and one of 65,537
    // ends the connection, even though its content is a valid join.
    const std::string join = join_frame("kept");
    return {
        {"garbage", {"\xde\xad\xbe\xef this is no frame at all"}},
        {"four_gib_length", {header(1, 0xFFFFFFFFu) + "{}"}},
        {"one_byte_over_the_limit", {join_frame("kept", 64 * 1024 + 1)}},
        {"truncated_then_hang_up", {header(1, 100) + R"({"cmd":"DI)"}, true},
        {"invalid_json", {FakePresencePeer::frame_bytes(1, R"({"cmd":"DISPATCH",)")}},
        {"json_but_not_an_object", {FakePresencePeer::frame_bytes(1, "[1,2,3]")}},
        {"unknown_opcode", {FakePresencePeer::frame_bytes(9, "{}")}},
        {"handshake_from_the_peer", {FakePresencePeer::frame_bytes(0, R"({"v":1})")}},
        {"split_in_the_header", {join.substr(0, 3), join.substr(3)}, false, true},
        {"split_in_the_payload", {join.substr(0, 20), join.substr(20)}, false, true},
        {"at_the_limit", {join_frame("kept", 64 * 1024)}, false, true},
        {"deeply_nested", {deeply_nested_join()}, false, true},
    };
}

// GoogleTest finds this by its name and prints the case's name in messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const HostileCase& input, std::ostream* out) { *out << input.name; }

// Takes the client and the peer from the first base and the parameter from the second, so the
// cases run with the same setup as the tests above.
class PresenceHostileInputTest : public PresenceClientTest, public ::testing::WithParamInterface<HostileCase> {};

// After bad bytes the client has to drop the connection, connect again and restore its presence,
// with one disconnected line for the game. After odd but valid bytes the connection has to stay
// and the join must arrive.
TEST_P(PresenceHostileInputTest, ClientSurvives)
{
    const HostileCase& input = GetParam();
    start();
    connect_ready();
    for (std::size_t i = 0; i < input.writes.size(); ++i) {
        if (i > 0) {
            // Gives the worker time to read the first part alone, so that it has to keep an
            // unfinished frame until the rest comes.
            std::this_thread::sleep_for(100ms);
        }
        peer.send_raw(input.writes[i]); // may fail once the client has given up on the connection
    }
    if (input.peer_hangs_up) {
        peer.drop();
    }

    if (input.kept) {
        expect_ping_answered(peer);
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(run_callbacks_until_seen("join kept"));
        EXPECT_EQ(count_prefixed(calls(), "disconnected"), 0);
        return;
    }
    // When the peer hung up itself there is nothing to learn from the close, so it is awaited only
    // where the client has to decide on it.
    if (!input.peer_hangs_up) {
        EXPECT_TRUE(peer.wait_closed()) << "the client kept the connection";
    }
    ASSERT_TRUE(peer.accept_and_ready()) << "the client did not come back";
    const std::optional<ReceivedFrame> set = peer.wait_for_command("SET_ACTIVITY");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->string_at("/args/activity/details"), "Warming up");
    EXPECT_TRUE(run_callbacks_until([] { return count_prefixed(calls(), "ready") == 2; }));
    const std::vector<std::string> seen = calls();
    EXPECT_EQ(count_prefixed(seen, "disconnected"), 1);
    // The frame one byte over the limit contains a well-formed join with this secret. It must be
    // dropped and not delivered before the connection goes.
    EXPECT_FALSE(contains(seen, "join kept"));
}

INSTANTIATE_TEST_SUITE_P(Bytes, PresenceHostileInputTest, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& test) { return test.param.name; });

// A player without the chat client running is an ordinary case: no output, no handler calls and no
// delay in the frame loop, however often the worker fails to connect behind it.
TEST(PresenceWithoutPeerTest, NothingHappensAndNoCallWaits)
{
    PresenceSocketDir empty; // no socket in it
    StdCapture out(STDOUT_FILENO);
    StdCapture err(STDERR_FILENO);
    {
        std::lock_guard lock(handler_log.mutex);
        // Not part of the fixture that clears the log, so it is done here.
        handler_log.calls.clear();
    }

    // Long enough for a few failed attempts and back-offs; only the time inside the calls counts.
    std::chrono::steady_clock::duration in_calls{};
    // Adds up only the time spent inside the client's calls and not the sleeps between frames,
    // which last 40 * 40 ms = 1.6 s in all.
    const auto timed = [&](const std::function<void()>& call) {
        const auto before = std::chrono::steady_clock::now();
        call();
        in_calls += std::chrono::steady_clock::now() - before;
    };
    DiscordEventHandlers handlers = all_handlers();
    timed([&] { Discord_Initialize(app_id, &handlers, 1, nullptr); });
    DiscordRichPresence presence{};
    presence.details = "Alone";
    for (int frame = 0; frame < 40; ++frame) {
        timed([&] { Discord_UpdatePresence(&presence); });
        timed([] { Discord_RunCallbacks(); });
        std::this_thread::sleep_for(40ms);
    }
    timed([] { Discord_Respond("1", DISCORD_REPLY_YES); });
    timed([] { Discord_ClearPresence(); });
    timed([] { Discord_Shutdown(); });
    // A back-off slept on the game's thread would take 0.5 s at least.
    EXPECT_LT(in_calls, 400ms);

    // A failed attempt must not be logged to the terminal either. Both streams are captured from
    // before Initialize until after Shutdown.
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(err.finish(), "");
    EXPECT_TRUE(calls().empty());
}

// Calls the whole interface with no client running, including null for the presence and the user
// id. Passing means that each call returns.
TEST(PresenceWithoutPeerTest, CallsBeforeInitializeAndRepeatedShutdownsAreHarmless)
{
    DiscordRichPresence presence{};
    presence.details = "Nobody listening";
    Discord_Shutdown();
    Discord_RunCallbacks();
    Discord_UpdatePresence(&presence);
    Discord_UpdatePresence(nullptr);
    Discord_ClearPresence();
    Discord_Respond("1", DISCORD_REPLY_NO);
    Discord_Respond(nullptr, DISCORD_REPLY_NO);
    Discord_Shutdown();
    Discord_Shutdown();
    SUCCEED();
}

// A byte that cannot belong to any valid character is replaced by itself, so the overlong E0 80 AF
// gives three replacements. A correct start that breaks off is replaced as a whole: E2 82 before a
// z gives one, and the z is kept.
TEST(PresenceText, BrokenUtf8IsReplacedAndValidTextKept)
{
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"ascii with controls", "a\"b\\c\x01\x1f\x7f", "a\"b\\c\x01\x1f\x7f"},
        {"valid multi-byte", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf",
         "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf"},
        {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
        {"byte 0xFF", "\xff", fffd},
        {"bytes 0xC0 and 0xC1 never lead", "\xc1\xbf", fffd + fffd},
        {"overlong two bytes", "\xc0\xaf", fffd + fffd},
        {"overlong three bytes", "\xe0\x80\xaf", fffd + fffd + fffd},
        {"overlong four bytes", "\xf0\x80\x80\xaf", fffd + fffd + fffd + fffd},
        {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
        {"truncated at the end", "ab\xe2\x82", "ab" + fffd},
        {"truncated before text", "\xe2\x82z", fffd + "z"},
        {"truncated four bytes", "\xf0\x9d\x84!", fffd + "!"},
        {"lone lead at the end", "\xc3", fffd},
        {"lead followed by a lead", "\xc3\xc3\xa9", fffd + "\xc3\xa9"},
    };
    for (const Case& c : cases) {
        // The limit is far above the length of each result, so nothing is cut here and only the
        // replacing is tested.
        EXPECT_EQ(presence_ipc::valid_utf8(c.in, 1000), c.out) << c.what;
    }
}

// The limit counts bytes of the result, replacements included. Two FF bytes with a limit of 4 give
// one three-byte replacement, as a second would need 6. Three two-byte characters with a limit of
// 5 give two of them, 4 bytes.
TEST(PresenceText, CutsAtACharacterBoundary)
{
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"abcdef", 3, "abc"},      {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9"},
        {"a\xe2\x82\xac", 3, "a"}, {"a\xe2\x82\xac", 4, "a\xe2\x82\xac"},
        {"\xff\xff", 4, fffd},     {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presence_ipc::valid_utf8(c.in, c.limit), c.out) << c.in << " / " << c.limit;
    }
    EXPECT_EQ(presence_ipc::valid_utf8_from(nullptr, 10), "");
    // The cut of a long string read through the C-string door lands where the full string's would.
    std::string long_text = "x";
    // Gives 1 + 100 * 3 = 301 bytes, longer than each limit tried below. At 128 the result is 127
    // bytes, the x and 42 characters, since the next would end at 130. Limits 1 to 4 cover each
    // position inside the first of them.
    for (int i = 0; i < 100; ++i) {
        long_text += "\xe2\x82\xac";
    }
    for (std::size_t limit : {0u, 1u, 2u, 3u, 4u, 5u, 127u, 128u}) {
        EXPECT_EQ(presence_ipc::valid_utf8_from(long_text.c_str(), limit), presence_ipc::valid_utf8(long_text, limit))
            << limit;
    }
}

// The first variable in the list that is set and not empty decides, and /tmp is used when none is.
// The environment belongs to the whole process, so the old values are put back at the end.
TEST(PresenceSocketDirectory, FollowsTheEnvironmentInOrder)
{
    const char* names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // Copied into a string at once, because setenv may invalidate what getenv returned. An
        // unset variable is kept apart from an empty one, so each can be restored as it was.
        saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    struct Case {
        std::vector<const char*> values; // for names, in order; null: unset
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"/run/user/7", "/t1", "/t2", "/t3"}, "/run/user/7"},
        {{nullptr, "/t1", "/t2", "/t3"}, "/t1"},
        {{"", "/t1", "/t2", "/t3"}, "/t1"},
        {{nullptr, nullptr, "/t2", "/t3"}, "/t2"},
        {{nullptr, nullptr, nullptr, "/t3"}, "/t3"},
        {{nullptr, nullptr, nullptr, nullptr}, "/tmp"},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (c.values[i] != nullptr) {
                setenv(names[i], c.values[i], 1);
            } else {
                unsetenv(names[i]);
            }
        }
        // A plain expectation: after a mismatch the loop goes on, and the variables are still
        // restored below.
        EXPECT_EQ(presence_ipc::socket_directory(), c.expected) << c.expected;
    }

    // Tests that run later in this process look for the peer's socket through the same variables.
    for (std::size_t i = 0; i < 4; ++i) {
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

} // namespace
