#pragma once
#include <string>

// What the player is doing, shown by a desktop chat client on this machine when one is running. Without
// one every call simply has no visible effect; nothing in the game depends on it.

// The application id given to the presence service: the build's setting, or ZYNDRA_PRESENCE_APP_ID from
// the environment when that holds an id (decimal digits).
std::string presence_application_id();

// Connects (in the background) with handlers that print what happens. Once, after the window is up.
void presence_init();
// Runs the handlers of whatever happened since the last frame; once per frame.
void presence_run_callbacks();
// Publishes "Playing Solo" with the song's title, started now.
void update_presence(std::string details);
// Only when the window was closed.
void presence_shutdown();
