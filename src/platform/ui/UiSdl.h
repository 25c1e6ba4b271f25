#pragma once
// The SDL side of the interface's pointers, for the event pump only; game code never includes it.
//
//   while (SDL_PollEvent(&e)) { ...; HandleUiEvent(engine.GetSystem<UiSystem>(), e, drawableW, drawableH,
//   pixelScale); }
#include <SDL_events.h>

#include "platform/ui/UiSystem.h"

namespace fr {

/// Feeds one SDL event: the left mouse button and its moves (pointer kMousePointerId) and touch
/// fingers (by finger id). Mouse events that SDL makes from touches are dropped, so a finger is one
/// pointer. Window points are turned into drawable pixels with `pixelScale`; touch positions
/// (0..1 of the window) with the drawable size. True when the event was a pointer event.
bool HandleUiEvent(UiSystem& ui, const SDL_Event& e, int drawableW, int drawableH, float pixelScale);

} // namespace fr
