// The game controllers plugged in while the program runs, through SDL's game
// controller layer: each is opened as it comes, given the lowest free slot,
// and its buttons and axes become window messages (WM_GAMEPAD_...).
#pragma once

#include "platform/WindowMessage.h"

#include <array>
#include <cstdint>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace Kesto {

/// The game controllers plugged in while the program runs: each is opened as
/// it comes and given the lowest free slot (0 to GAMEPAD_SLOTS - 1); its
/// buttons and axes become WM_GAMEPAD_... messages. Sticks read 0 inside a
/// dead zone and move in steps, so a resting stick sends nothing.
class Gamepads {
public:
    Gamepads() = default;
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    /// Starts SDL's controller layer; false (with nothing else changed) when
    /// it cannot start. Controllers already plugged in arrive as events.
    bool Start();
    /// Closes every controller and stops the layer.
    void Stop();

    /// Appends the messages a controller event stands for; other events
    /// append nothing.
    void Translate(const SDL_Event& event, std::vector<WindowMessage>& out);

    /// The value an axis reports for SDL's raw value: 0 inside the dead
    /// zone, otherwise the value in steps of kAxisStep (triggers have no
    /// negative half).
    static int FilterAxis(int axis, int raw);
    /// Inside this distance from the middle a stick reads 0.
    static constexpr int kStickDeadZone = 6000;
    /// Axis values move in steps of this size.
    static constexpr int kAxisStep = 256;

    /// How many controllers are open.
    int Count() const;

private:
    struct Pad {
        _SDL_GameController* controller = nullptr;
        int32_t instance = -1;
        std::array<int, GAMEPAD_AXIS_COUNT> axes{};
    };
    int SlotOf(int32_t instance) const;

    std::array<Pad, GAMEPAD_SLOTS> pads{};
    bool started = false;
};

}  // namespace Kesto
