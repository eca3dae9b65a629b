#pragma once
// The JSON messages the game exchanges with the presence peer, built and read with RapidJSON. Every
// string that goes out is made valid UTF-8 and cut to text_field_bytes, so no message can outgrow a frame;
// every string that comes in is made valid UTF-8 too, since it ends up in the game's handlers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace presence_ipc {

// The longest string field sent, in bytes. Even with every field full and every byte escaped as \u00XX
// the activity message stays far below a frame.
constexpr std::size_t text_field_bytes = 128;
// The longest string taken from a message of the peer.
constexpr std::size_t peer_text_bytes = 512;

// The player's activity as the game last set it. Empty strings and zero numbers are left out of the
// message, and so are groups (timestamps, assets, party, secrets) with nothing in them.
struct Activity {
    std::string state;
    std::string details;
    std::int64_t start_timestamp = 0;
    std::int64_t end_timestamp = 0;
    std::string large_image_key;
    std::string large_image_text;
    std::string small_image_key;
    std::string small_image_text;
    std::string party_id;
    int party_size = 0;
    int party_max = 0;
    std::string match_secret;
    std::string join_secret;
    std::string spectate_secret;
    bool instance = false;
};

std::string handshake_message(std::string_view application_id);
// SET_ACTIVITY with the activity, or with none to clear what the peer shows.
std::string set_activity_message(std::uint64_t nonce, int pid, const Activity* activity);
// SUBSCRIBE to one event, e.g. "ACTIVITY_JOIN".
std::string subscribe_message(std::uint64_t nonce, std::string_view event);
// The answer to a join request: SEND_ACTIVITY_JOIN_INVITE when accepted, else CLOSE_ACTIVITY_JOIN_REQUEST.
std::string join_reply_message(std::uint64_t nonce, bool accept, std::string_view user_id);

struct UserInfo {
    std::string id;
    std::string username;
    std::string discriminator;
    std::string avatar;
};

enum class PeerEvent {
    ready,        // the handshake was accepted; user is the connected user
    error,        // a command failed: code, message
    join,         // the player accepted an invitation: secret
    spectate,     // the player chose to watch: secret
    join_request, // someone asks to join: user
    other,        // replies to our commands and anything else the game does not act on
};

struct PeerMessage {
    PeerEvent event = PeerEvent::other;
    std::string secret;
    UserInfo user;
    int code = 0;
    std::string message;
};

// A message from a frame with opcode 1; nothing when the payload is not a JSON object.
std::optional<PeerMessage> parse_peer_message(std::string_view payload);

struct CloseReason {
    int code = 0;
    std::string message;
};

// The payload of the peer's close frame; nothing when it is not a JSON object.
std::optional<CloseReason> parse_close_reason(std::string_view payload);

} // namespace presence_ipc
