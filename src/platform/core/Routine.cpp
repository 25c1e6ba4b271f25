#include "platform/core/Routine.h"

#include <cstdio>
#include <exception>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace fr {

void Routine::promise_type::unhandled_exception() {
    // Game code throws no exceptions; one escaping a routine is a bug, and it must not cross the loop.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        LogError("routine", std::string("exception escaped a routine: ") + e.what());
    } catch (...) {
        LogError("routine", "exception escaped a routine");
    }
}

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    kind = WaitKind::GameTime;
    until = Engine::Current().time.time + double(w.seconds);
    return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitUnscaledSeconds w) {
    kind = WaitKind::UnscaledTime;
    until = Engine::Current().time.unscaledTime + double(w.seconds);
    return {};
}

} // namespace fr
