#pragma once
// A stand-in for the desktop chat client at the other end of the presence socket, for tests of the
// presence client and of the game code above it. It makes a folder of its own, points XDG_RUNTIME_DIR at
// it (restored when the peer goes) and listens on discord-ipc-0 there. Create it before
// Discord_Initialize, which looks the folder up, and let it go after Discord_Shutdown.
//
//     FakePresencePeer peer;
//     Discord_Initialize("123", &handlers, 0, nullptr);
//     ASSERT_TRUE(peer.accept_and_ready());          // hello read, READY sent
//     auto set = peer.wait_for_command("SET_ACTIVITY");
//     EXPECT_EQ(set->string_at("/args/activity/details"), "Some song");
//
// Everything runs on the test's thread, on demand; each wait ends after its timeout at the latest.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "platform/presence/unique_fd.h"

// How long a wait lasts unless a test says otherwise: ample for a client on a loaded machine.
inline constexpr std::chrono::milliseconds default_wait{5000};

// One frame as the client sent it.
struct ReceivedFrame {
    std::uint32_t opcode = 0;
    std::string payload;
    // The payload parsed; not an object when the payload was not JSON.
    std::shared_ptr<const rapidjson::Document> json;

    bool is_json_object() const;
    // Values by JSON pointer ("/args/activity/details"); nothing when the member is missing or of
    // another type.
    bool has(const char* pointer) const;
    std::optional<std::string> string_at(const char* pointer) const;
    std::optional<std::int64_t> int_at(const char* pointer) const;
    std::optional<bool> bool_at(const char* pointer) const;
    // Members of the object at pointer; 0 when it is not an object.
    std::size_t member_count(const char* pointer) const;
    // The "cmd" member, empty without one.
    std::string command() const;
};

// A folder for the presence sockets, with XDG_RUNTIME_DIR pointed at it until the object goes. On its
// own it stands for a machine with no chat client running.
class PresenceSocketDir {
public:
    PresenceSocketDir();
    ~PresenceSocketDir();
    PresenceSocketDir(const PresenceSocketDir&) = delete;
    PresenceSocketDir& operator=(const PresenceSocketDir&) = delete;

    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
    std::optional<std::string> saved;
};

// The user the fake peer reports as connected, or as asking to join.
struct FakePresenceUser {
    std::string id = "100200300400500600";
    std::string username = "tester";
    std::string discriminator = "0042";
    std::string avatar = "a1b2c3";
};

class FakePresencePeer {
public:
    FakePresencePeer();
    ~FakePresencePeer();
    FakePresencePeer(const FakePresencePeer&) = delete;
    FakePresencePeer& operator=(const FakePresencePeer&) = delete;

    const std::filesystem::path& socket_path() const { return path; }

    // Waits for the client to connect; the new connection replaces the current one, which stays when
    // none comes.
    bool accept(std::chrono::milliseconds timeout = default_wait);
    // accept(), then reads the handshake (kept in handshake()) and answers READY for user.
    bool accept_and_ready(const FakePresenceUser& user = FakePresenceUser{},
                          std::chrono::milliseconds timeout = default_wait);
    const std::optional<ReceivedFrame>& handshake() const { return hello; }
    bool connected() const { return static_cast<bool>(connection); }

    // The next frame from the client; nothing on timeout, or once the client closed the connection.
    std::optional<ReceivedFrame> next_frame(std::chrono::milliseconds timeout = default_wait);
    // The next frame whose "cmd" is command, skipping others.
    std::optional<ReceivedFrame> wait_for_command(std::string_view command,
                                                  std::chrono::milliseconds timeout = default_wait);
    // True once the client has closed the connection (frames still in flight are read and dropped).
    bool wait_closed(std::chrono::milliseconds timeout = default_wait);

    bool send_frame(std::uint32_t opcode, std::string_view payload);
    bool send_raw(std::string_view bytes);
    bool send_ready(const FakePresenceUser& user = FakePresenceUser{});
    // A DISPATCH of evt with data (a JSON object).
    bool send_dispatch(std::string_view evt, std::string_view data_json);
    bool send_join(std::string_view secret);
    bool send_spectate(std::string_view secret);
    bool send_join_request(const FakePresenceUser& user);
    bool send_error(int code, std::string_view message);
    bool send_close(int code, std::string_view message);
    // Closes the connection from the peer's side.
    void drop();

    // A frame of the protocol: header and payload.
    static std::string frame_bytes(std::uint32_t opcode, std::string_view payload);

private:
    // Reads whatever arrives before deadline into buffer; false when the connection closed or failed.
    bool fill(std::chrono::steady_clock::time_point deadline);
    std::optional<ReceivedFrame> take_buffered_frame();

    PresenceSocketDir dir;
    std::filesystem::path path;
    presence_ipc::UniqueFd listener;
    presence_ipc::UniqueFd connection;
    std::string buffer;
    std::optional<ReceivedFrame> hello;
};
