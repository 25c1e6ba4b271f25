#pragma once
// The SDL side of input, for the window owner only; game code never includes this header.
//
//   SDL_Init(SDL_INIT_VIDEO ...);
//   AttachSdlInput(engine.GetSystem<InputSystem>());   // controllers, accelerometer
//   ... each frame, before Engine::Frame (or in a system with order() < kInputSystemOrder):
//   while (SDL_PollEvent(&e)) HandleInputEvent(input, e);
// Events fed after the input system's BeginFrame count from the next frame.
#include <SDL_events.h>

#include "platform/input/Input.h"

namespace fr {

/// InputSystem::order(): the frame's input is latched at this point of BeginFrame.
inline constexpr int kInputSystemOrder = -50;

/// Sets the "accelerometer as joystick" hint off, starts SDL's game-controller and sensor
/// subsystems and opens the accelerometer if the device has one. Call once after SDL_Init.
/// Failures are logged; input then works without those devices.
void AttachSdlInput(InputSystem& input);
/// Closes what AttachSdlInput opened (before SDL_Quit).
void DetachSdlInput(InputSystem& input);

/// Feeds one SDL event: keys, mouse (touches arrive as SDL's mouse events and count as the left
/// button and "Mouse X"), game controllers (hot-plugged), focus loss (releases every key) and
/// display orientation. Returns true when the event was an input event.
bool HandleInputEvent(InputSystem& input, const SDL_Event& e);

} // namespace fr
