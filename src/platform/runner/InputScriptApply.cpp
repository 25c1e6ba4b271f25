#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/runner/InputScript.h"
#include "platform/ui/UiSystem.h"

namespace fr {

void InputScript::Apply(Engine& e, double time) {
    while (next_ < events_.size() && events_[next_].time <= time + 1e-9) {
        const ScriptEvent& ev = events_[next_++];
        int64_t pointer = ev.finger >= 0 ? int64_t(ev.finger) : kMousePointerId;
        bool ok = true;
        switch (ev.kind) {
        case ScriptEvent::Kind::Press:
            ok = e.GetSystem<UiSystem>().PointerDownOn(ev.name, pointer);
            break;
        case ScriptEvent::Kind::Release:
            ok = e.GetSystem<UiSystem>().PointerUpOn(ev.name, pointer);
            break;
        case ScriptEvent::Kind::Click:
            ok = e.GetSystem<UiSystem>().ClickOn(ev.name, pointer);
            break;
        case ScriptEvent::Kind::KeyDown:
            e.GetSystem<InputSystem>().SetKey(KeyFromName(ev.name), true);
            break;
        case ScriptEvent::Kind::KeyUp:
            e.GetSystem<InputSystem>().SetKey(KeyFromName(ev.name), false);
            break;
        case ScriptEvent::Kind::Axis:
            if (ev.release)
                e.GetSystem<InputSystem>().ClearAxisOverride(ev.name);
            else
                e.GetSystem<InputSystem>().SetAxisOverride(ev.name, ev.value);
            break;
        case ScriptEvent::Kind::Button:
            if (ev.down)
                e.GetSystem<InputSystem>().SetButtonOverride(ev.name, true);
            else
                e.GetSystem<InputSystem>().ClearButtonOverride(ev.name);
            break;
        case ScriptEvent::Kind::Window: {
            // Through the window's own event pump when there is one, so the windowed path is the one
            // run; a picture-only surface has no pump.
            WindowAction a = *WindowActionFromName(ev.name);
            RenderSystem* render = e.FindSystem<RenderSystem>();
            Window* w = render ? render->window() : nullptr;
            if (w && !w->def().offscreen)
                w->Post(a);
            else
                ApplyWindowAction(a);
            break;
        }
        case ScriptEvent::Kind::Tilt:
            if (ev.release)
                e.GetSystem<InputSystem>().ClearAcceleration();
            else
                e.GetSystem<InputSystem>().SetAcceleration(ev.tilt);
            break;
        }
        if (!ok)
            LogWarning("input script",
                       "event " + std::to_string(ev.index) + ": no widget named '" + ev.name + "' on screen");
    }
}

} // namespace fr
