/*
 * Translates SDL mouse and finger events into a phase, a source, a pointer id and a position in
 * drawable pixels, and hands them to UiSystem::OnPointerEvent.
 */
#include "platform/ui/UiSdl.h"

#include <SDL_mouse.h>
#include <SDL_touch.h>

namespace fr {

bool HandleUiEvent(UiSystem& ui, const SDL_Event& e, int drawableW, int drawableH, float pixelScale) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Other buttons are reported as not handled, so the caller can still use them.
        if (e.button.button != SDL_BUTTON_LEFT) return false;
        auto source = e.button.which == SDL_TOUCH_MOUSEID ? PointerSource::TouchMouse : PointerSource::Mouse;
        Vec2 p{float(e.button.x) * pixelScale, float(e.button.y) * pixelScale};
        ui.OnPointerEvent(e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, source,
                          kMousePointerId, p);
        // Also true for a mouse event made from a touch, although OnPointerEvent ignores it.
        return true;
    }
    case SDL_MOUSEMOTION: {
        auto source = e.motion.which == SDL_TOUCH_MOUSEID ? PointerSource::TouchMouse : PointerSource::Mouse;
        ui.OnPointerEvent(PointerPhase::Move, source, kMousePointerId,
                          {float(e.motion.x) * pixelScale, float(e.motion.y) * pixelScale});
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        PointerPhase phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
                             : e.type == SDL_FINGERUP ? PointerPhase::Up
                                                      : PointerPhase::Move;
        // On a 1920 x 1080 drawable, a finger at 0.5, 0.5 is at 960, 540; pixelScale plays no part
        // here.
        Vec2 p{e.tfinger.x * float(drawableW), e.tfinger.y * float(drawableH)};
        ui.OnPointerEvent(phase, PointerSource::Touch, int64_t(e.tfinger.fingerId), p);
        return true;
    }
    default:
        return false;
    }
}

} // namespace fr
