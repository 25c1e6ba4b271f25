/*
 * Switches a component on and off, and forwards its routines and timed calls to the engine, which
 * is reached through the owning object and so needs one set.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"

namespace fr {

Component::~Component() = default;

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!owner_) return;
    owner_->NoteShapeChange();
    // Staged objects are woken later by Engine::Commit, which reads the flag set above.
    if (owner_->staged()) return;
    if (on) {
        engine().ActivateComponent(*this);
    } else if (enabledCalled_) {
        // Cleared before the hook runs, so a teardown started inside OnDisable does not call it
        // again.
        enabledCalled_ = false;
        if (!(skip_ & kOnDisable)) OnDisable();
    }
}

RoutineId Component::StartRoutine(Routine r) { return engine().StartRoutine(*this, std::move(r)); }
void Component::StopRoutine(RoutineId id) { engine().StopRoutine(id); }
void Component::StopAllRoutines() { engine().StopRoutines(*this); }

void Component::Invoke(std::string_view callName, float delay, std::function<void()> fn) {
    // Rate 0 means a single call: at game time 10, a delay of 0.5 makes it due at 10.5.
    engine().AddInvoke(*this, callName, engine().time.time + double(delay), 0.0f, std::move(fn));
}
void Component::InvokeRepeating(std::string_view callName, float delay, float rate,
                                std::function<void()> fn) {
    engine().AddInvoke(*this, callName, engine().time.time + double(delay), rate, std::move(fn));
}
void Component::CancelInvoke(std::string_view callName) { engine().CancelInvokes(*this, callName); }
void Component::CancelInvoke() { engine().CancelInvokes(*this); }
bool Component::IsInvoking(std::string_view callName) const { return engine().HasInvoke(*this, callName); }

} // namespace fr
