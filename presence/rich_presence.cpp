/*
 * Passes the game's state to the Discord RPC library and prints the events that come back.
 * Initialising registers the handlers under the application id, and they run from the per-frame
 * callback call. Each update sends a whole new presence, so nothing is kept here between calls.
 */
#include "presence/rich_presence.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/presence/discord_rpc.h"

namespace {

bool is_application_id(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

void handle_ready(const DiscordUser*) { std::printf("\nDiscord: ready\n"); }

void handle_disconnected(int error_code, const char* message)
{
    std::printf("\nDiscord: disconnected (%d: %s)\n", error_code, message);
}

void handle_errored(int error_code, const char* message)
{
    std::printf("\nDiscord: error (%d: %s)\n", error_code, message);
}

// The secrets stay private: only the event is announced.
void handle_join_game(const char*) { std::printf("\nDiscord: join game\n"); }

void handle_spectate_game(const char*) { std::printf("\nDiscord: spectate game\n"); }

// Nobody joins a solo game.
void handle_join_request(const DiscordUser* user)
{
    std::printf("\nDiscord: join request\n");
    Discord_Respond(user->userId, DISCORD_REPLY_NO);
}

} // namespace

std::string presence_application_id()
{
    const char* configured = std::getenv("ZYNDRA_PRESENCE_APP_ID");
    // A value such as "12a" is passed over whole, not cut to its digits, and the build's setting
    // is used.
    if (configured != nullptr && is_application_id(configured)) {
        return configured;
    }
    return ZYNDRA_PRESENCE_APP_ID;
}

void presence_init()
{
    // Zeroed first, so a handler that is not set below stays null.
    DiscordEventHandlers handlers{};
    handlers.ready = handle_ready;
    handlers.disconnected = handle_disconnected;
    handlers.errored = handle_errored;
    handlers.joinGame = handle_join_game;
    handlers.spectateGame = handle_spectate_game;
    handlers.joinRequest = handle_join_request;
    // Held in a local so that the pointer from c_str() lasts through the call below.
    const std::string application_id = presence_application_id();
    Discord_Initialize(application_id.c_str(), &handlers, 1, nullptr);
}

void presence_run_callbacks() { Discord_RunCallbacks(); }

void update_presence(std::string details)
{
    DiscordRichPresence presence{};
    presence.state = "Playing Solo";
    presence.details = details.c_str();
    // Unix time in seconds, taken anew on each call, so every update starts the elapsed time from
    // zero, even with the same details.
    presence.startTimestamp = static_cast<int64_t>(std::time(nullptr));
    presence.instance = 1;
    Discord_UpdatePresence(&presence);
}

void presence_shutdown() { Discord_Shutdown(); }
