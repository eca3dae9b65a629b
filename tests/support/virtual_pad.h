#pragma once
#include <SDL2/SDL.h>

// SDL's virtual game controller standing in for a pad, for the game's pad layer to read (start the layer
// first). Plugged in on request, unplugged when destroyed.
class VirtualPad {
public:
    using RumbleCallback = int (*)(void* userdata, Uint16 low, Uint16 high);

    VirtualPad() = default;
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad();

    // Attaches the pad and lets the layer open it at rest; true when it is connected.
    bool plug_in(RumbleCallback rumble = nullptr);
    void hold(SDL_GameControllerButton button, bool down);
    void axis(SDL_GameControllerAxis which, Sint16 value);

private:
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};
