#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/runner/InputScript.h"
#include "platform/ui/UiSystem.h"

namespace fr {

namespace {

/// The same switch: a key, a named button, a widget under one pointer, or the window.
bool SameSwitch(const ScriptEvent& a, const ScriptEvent& b) {
    using K = ScriptEvent::Kind;
    auto family = [](K k) {
        switch (k) {
        case K::KeyDown:
        case K::KeyUp:
            return 0;
        case K::Press:
        case K::Release:
        case K::Click:
            return 1;
        case K::Button:
            return 2;
        case K::Window:
            return 3;
        case K::Axis:
        case K::Tilt:
            return 4; // values: the last one holds, nothing to lose
        }
        return 4;
    };
    const int f = family(a.kind);
    if (f != family(b.kind) || f == 4) return false;
    return f == 3 || (a.name == b.name && a.finger == b.finger);
}

} // namespace

void InputScript::Apply(Engine& e, double time, bool oneEdgePerFrame) {
    applied_.clear();
    while (next_ < events_.size() && events_[next_].time <= time + 1e-9) {
        if (oneEdgePerFrame) {
            const ScriptEvent& due = events_[next_];
            if (std::any_of(applied_.begin(), applied_.end(),
                            [&](const ScriptEvent* done) { return SameSwitch(*done, due); }))
                break; // the rest wait for the next frame, in order
            applied_.push_back(&due);
        }
        const ScriptEvent& ev = events_[next_++];
        int64_t pointer = ev.finger >= 0 ? int64_t(ev.finger) : kMousePointerId;
        bool ok = true, posted = false;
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
                posted = (w->Post(a), true);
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
        // The window hears of it at the next event pump: what follows waits until then, so a key
        // after a loss of focus comes after it in a slow frame too.
        if (posted && oneEdgePerFrame) break;
    }
}

} // namespace fr
