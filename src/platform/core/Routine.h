#pragma once
// Timed routines as C++20 coroutines. A routine is started on a component with StartRoutine, runs
// at once up to its first wait, then resumes where the frame loop serves that kind of wait:
//   co_await WaitFrame{};          next frame, after the frame callbacks
//   co_await WaitSeconds{1.5f};    after 1.5 s of game time (paused while the time scale is 0)
//   co_await WaitUnscaledSeconds{1.5f};
//   co_await WaitStep{};           after the next physics step
//   co_await WaitFor{op};          once an AsyncOperation is done
// Routines are member functions or free functions; never coroutine lambdas with captures (the
// captures die with the lambda object before the routine ends).
#include <coroutine>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/BlockPool.h"

namespace fr {

/// Progress of something that finishes later (a scene load).
struct AsyncOperation {
    float progress = 0; ///< 0..1
    bool isDone = false;
    bool failed = false; ///< done, but nothing was loaded
    std::string error;
};

struct WaitFrame {};
struct WaitStep {};
struct WaitSeconds {
    float seconds = 0;
};
struct WaitUnscaledSeconds {
    float seconds = 0;
};
struct WaitFor {
    // A constructor, not an aggregate: GCC 12 destroys a braced aggregate temporary in `co_await`
    // twice, which for a shared pointer frees the operation under the routine.
    explicit WaitFor(std::shared_ptr<AsyncOperation> o) : op(std::move(o)) {}
    std::shared_ptr<AsyncOperation> op;
};

enum class WaitKind : uint8_t { None, Frame, Step, GameTime, UnscaledTime, Operation };

using RoutineId = uint64_t;

class Routine {
  public:
    // Frames come from the block pool: a routine started while running allocates nothing.
    struct promise_type : pool::Pooled {
        WaitKind kind = WaitKind::None;
        double until = 0; ///< game or unscaled time to resume at
        std::shared_ptr<AsyncOperation> op;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitFrame) {
            kind = WaitKind::Frame;
            return {};
        }
        std::suspend_always await_transform(WaitStep) {
            kind = WaitKind::Step;
            return {};
        }
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitUnscaledSeconds w);
        std::suspend_always await_transform(WaitFor w) {
            kind = WaitKind::Operation;
            op = std::move(w.op);
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

  private:
    Handle h_{};
};

} // namespace fr
