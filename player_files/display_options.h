#pragma once

// How the window shows the game, as the player set it; the application follows changes from frame to frame.
struct DisplayOptions {
    bool fullscreen = false;
    bool vsync = true;
    // A small display of the last frame's time, at the top left.
    bool show_frame_time = false;

    bool operator==(const DisplayOptions&) const = default;
};
