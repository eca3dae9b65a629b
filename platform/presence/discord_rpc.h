#pragma once
#include <cstdint>

// Our client of the local presence protocol: the records and calls the game's presence code uses. A
// worker thread owns the socket; the handlers only ever run on the game's thread, inside
// Discord_RunCallbacks. Nothing here blocks the caller.

// The user behind a join request (or the connected user, on ready).
struct DiscordUser {
    const char* userId;
    const char* username;
    const char* discriminator;
    const char* avatar;
};

// Every member may be null: events without a handler are neither subscribed to nor reported.
struct DiscordEventHandlers {
    void (*ready)(const DiscordUser* connected_user);
    void (*disconnected)(int error_code, const char* message);
    void (*errored)(int error_code, const char* message);
    void (*joinGame)(const char* join_secret);
    void (*spectateGame)(const char* spectate_secret);
    void (*joinRequest)(const DiscordUser* request);
};

// What the player is doing. Null or empty strings and zero numbers are left out of what is sent. Strings
// are cut to 128 bytes (at a character boundary) and broken UTF-8 in them becomes U+FFFD.
struct DiscordRichPresence {
    const char* state;
    const char* details;
    int64_t startTimestamp;
    int64_t endTimestamp;
    const char* largeImageKey;
    const char* largeImageText;
    const char* smallImageKey;
    const char* smallImageText;
    const char* partyId;
    int partySize;
    int partyMax;
    const char* matchSecret;
    const char* joinSecret;
    const char* spectateSecret;
    int8_t instance;
};

// Replies to a join request.
constexpr int DISCORD_REPLY_NO = 0;
constexpr int DISCORD_REPLY_YES = 1;
constexpr int DISCORD_REPLY_IGNORE = 2;

// Starts the worker: it finds the socket, connects, says hello with the application id, and keeps the
// connection (reconnecting with randomized back-off from 0.5 s to 60 s, also when READY has not come
// within 10 s of the hello). The handler record is copied.
// auto_register and optional_store_id are accepted for the record's sake; a desktop build has nothing to
// register. The socket's folder is taken from the environment here ($XDG_RUNTIME_DIR, else $TMPDIR, $TMP,
// $TEMP, else /tmp). A second call before Discord_Shutdown does nothing.
void Discord_Initialize(const char* application_id, DiscordEventHandlers* handlers, int auto_register,
                        const char* optional_store_id);
// Runs the handlers of whatever happened since the last call, in order: disconnect/ready, errors, then
// join, spectate and join-request events. Strings handed to a handler are valid during that call only.
// A disconnect is reported for a connection whose ready was reported, and for a peer that closes the
// connection before READY (with its close code and message; the same refusal again is reported only once
// a connection has been ready in between).
void Discord_RunCallbacks();
// Copies the record; only the latest one is kept and sent (again after a reconnect). Null clears it.
void Discord_UpdatePresence(const DiscordRichPresence* presence);
void Discord_ClearPresence();
// Answers a join request: DISCORD_REPLY_NO refuses, DISCORD_REPLY_YES invites, DISCORD_REPLY_IGNORE sends
// nothing. Sent once the connection is ready.
void Discord_Respond(const char* user_id, int reply);
// Stops the worker, joins it and closes the socket; events not yet run and the stored presence are
// dropped, and no handler runs afterwards. Safe to call without Discord_Initialize, and twice; Discord_Initialize
// may start the client again after it.
void Discord_Shutdown();
