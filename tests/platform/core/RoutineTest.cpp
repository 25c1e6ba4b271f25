/*
 * Tests the coroutines and the delayed calls that components start, by running the engine's frames
 * by hand. Each Frame is given its length, so game time follows from the number of frames and the
 * time scale and never from a real clock. A routine runs until its first co_await, and the engine
 * resumes it in a later frame or physics step; the tests then read what it left in its component.
 * Invokes are followed in the same way, through counters that their lambdas capture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/Engine.h"

using namespace fr;

namespace {

// Supplies the routines and holds what they record. Tests also add it to objects simply to have a
// component to call Invoke on.
class Timed : public Component {
  public:
    std::vector<double> marks; ///< game time at each resume
    int steps = 0;

    Routine WaitTwice() {
        co_await WaitSeconds{0.5f};
        marks.push_back(engine().time.time);
        co_await WaitSeconds{0.5f};
        marks.push_back(engine().time.time);
    }
    // Never finishes by itself, so it goes away only when the engine drops it. The count rises
    // after the wait, so starting the routine leaves steps at 0.
    Routine CountSteps() {
        for (;;) {
            co_await WaitStep{};
            ++steps;
        }
    }
    Routine FrameThenDone() {
        // The -1 marks the part that runs inside StartRoutine, before any frame.
        marks.push_back(-1);
        co_await WaitFrame{};
        marks.push_back(engine().time.frameCount);
    }
};

TEST(Routines, WaitSecondsPausesWithTheTimeScale) {
    Engine e;
    auto* t = e.CreateObject("T")->AddComponent<Timed>();
    t->StartRoutine(t->WaitTwice());
    // Stops 0.1 s short of the first wait, so a wait that ran on real time would end during the
    // pause that follows.
    for (int i = 0; i < 20; ++i) e.Frame(0.02); // 0.4 s
    e.time.timeScale = 0;
    for (int i = 0; i < 100; ++i) e.Frame(0.02);
    EXPECT_TRUE(t->marks.empty()) << "no game time passes while paused";
    e.time.timeScale = 1;
    // Another 0.8 s brings game time to about 1.2 s, past both waits.
    for (int i = 0; i < 40; ++i) e.Frame(0.02);
    ASSERT_EQ(t->marks.size(), 2u);
    // 0.5 s falls on a frame boundary, 25 frames of 0.02. If rounding made the wait miss that
    // frame, the mark would be 0.52 and fail here.
    EXPECT_NEAR(t->marks[0], 0.5, 1e-6);
    EXPECT_NEAR(t->marks[1], 1.0, 1e-6);
}

TEST(Routines, RunAtOnceToTheFirstWaitAndResumeNextFrame) {
    Engine e;
    auto* t = e.CreateObject("T")->AddComponent<Timed>();
    t->StartRoutine(t->FrameThenDone());
    EXPECT_EQ(t->marks, std::vector<double>{-1});
    e.Frame(0.02);
    // The routine resumes within the first frame, while frameCount is still 0.
    EXPECT_EQ(t->marks, (std::vector<double>{-1, 0}));
    EXPECT_EQ(e.routineCount(), 0u) << "a finished routine is gone";
}

TEST(Routines, StepWaitsResumeOncePerPhysicsStep) {
    Engine e;
    auto* t = e.CreateObject("T")->AddComponent<Timed>();
    t->StartRoutine(t->CountSteps());
    // One second in 60 frames holds 50 steps of 0.02 s, so some frames run no step and the routine
    // must not resume in them. The 50 rests on the step in the project's physics settings.
    for (int i = 0; i < 60; ++i) e.Frame(1.0 / 60);
    EXPECT_EQ(t->steps, 50);
}

TEST(Routines, EndWithTheirObject) {
    struct Row {
        bool destroy;
        const char* why;
    } rows[] = {{true, "destroyed"}, {false, "deactivated"}};
    for (auto& r : rows) {
        Engine e;
        GameObject* o = e.CreateObject("T");
        auto* t = o->AddComponent<Timed>();
        t->StartRoutine(t->CountSteps());
        // One frame of 0.02 s runs one physics step, so steps is 1 when the object goes.
        e.Frame(0.02);
        if (r.destroy) {
            e.Destroy(o);
        } else {
            o->SetActive(false);
        }
        e.Frame(0.02);
        e.Frame(0.02);
        EXPECT_EQ(e.routineCount(), 0u) << r.why;
        // After Destroy the component must not be read. The deactivated one still exists, and its
        // count must have stayed at 1 through the two extra frames.
        if (!r.destroy) {
            EXPECT_EQ(t->steps, 1) << r.why;
        }
    }
}

TEST(Routines, WaitForAnOperation) {
    Engine e;
    auto op = std::make_shared<AsyncOperation>();
    struct Waiter : Component {
        bool done = false;
        // Taken by value, so the coroutine keeps its own share of the operation while it waits.
        Routine Run(std::shared_ptr<AsyncOperation> o) {
            co_await WaitFor{o};
            done = true;
        }
    };
    auto* w = e.CreateObject("W")->AddComponent<Waiter>();
    w->StartRoutine(w->Run(op));
    e.Frame(0.02);
    EXPECT_FALSE(w->done);
    op->isDone = true;
    e.Frame(0.02);
    EXPECT_TRUE(w->done);
}

TEST(Invokes, DelayedAndRepeatingCallsInGameTime) {
    Engine e;
    auto* c = e.CreateObject("C")->AddComponent<Timed>();
    int once = 0, repeats = 0;
    c->Invoke("Once", 0.1f, [&] { ++once; });
    c->InvokeRepeating("Spawn", 0.5f, 0.25f, [&] { ++repeats; });
    EXPECT_TRUE(c->IsInvoking("Spawn"));
    for (int i = 0; i < 50; ++i) e.Frame(0.02); // 1.0 s: calls at 0.5, 0.75, 1.0
    EXPECT_EQ(once, 1);
    // Due times follow the 0.25 s grid, not the frame that ran the last call. The call due at 0.75
    // runs at 0.76; counting on from there would put the next at 1.01 and leave only two calls.
    EXPECT_EQ(repeats, 3);
    c->CancelInvoke("Spawn");
    EXPECT_FALSE(c->IsInvoking("Spawn"));
    for (int i = 0; i < 50; ++i) e.Frame(0.02);
    EXPECT_EQ(repeats, 3);
}

TEST(Invokes, CancelledWithTheirComponent) {
    Engine e;
    GameObject* o = e.CreateObject("C");
    auto* c = o->AddComponent<Timed>();
    int calls = 0;
    c->InvokeRepeating("Tick", 0, 0.02f, [&] { ++calls; });
    e.Frame(0.02);
    int before = calls;
    e.Destroy(o);
    for (int i = 0; i < 10; ++i) e.Frame(0.02);
    // One late call is allowed around the destruction; a timer that lived on would add about ten.
    EXPECT_LE(calls, before + 1);
}

// Finished calls give their slots to later ones: nothing of the old call lives on in a reused slot.
TEST(Invokes, FinishedCallsLetGoAndTheirSlotsServeNewOnes) {
    Engine e;
    auto* a = e.CreateObject("A")->AddComponent<Timed>();
    auto* b = e.CreateObject("B")->AddComponent<Timed>();
    // The use count shows how many captures are alive: back at 1, both lambdas have been destroyed
    // and not merely skipped.
    auto held = std::make_shared<int>(0);
    int aCalls = 0, bCalls = 0;
    a->InvokeRepeating("Tick", 0, 0.02f, [&aCalls, held] { ++aCalls; });
    a->Invoke("Once", 0, [held] {});
    e.Frame(0.02);
    a->CancelInvoke("Tick");
    e.Frame(0.02);
    EXPECT_EQ(held.use_count(), 1) << "a finished or cancelled call lets go of what it captured";
    const int aBefore = aCalls;
    // Four new calls are more than the two that ended, so they go through any slots set free.
    for (int i = 0; i < 4; ++i) b->Invoke("Later", 0.05f, [&bCalls] { ++bCalls; });
    EXPECT_TRUE(b->IsInvoking("Later"));
    EXPECT_FALSE(a->IsInvoking("Tick")) << "a reused slot does not answer for its old owner";
    EXPECT_FALSE(b->IsInvoking("Tick"));
    for (int i = 0; i < 10; ++i) e.Frame(0.02);
    EXPECT_EQ(bCalls, 4);
    EXPECT_EQ(aCalls, aBefore);
    EXPECT_FALSE(b->IsInvoking("Later"));
}

// A race schedules a call every step, so hundreds wait at once: each runs once, when due, in the
// order they were asked for, and one cancelled among them never runs.
TEST(Invokes, HundredsWaitingRunOnceEachInTheirTurn) {
    Engine e;
    auto* c = e.CreateObject("C")->AddComponent<Timed>();
    auto* other = e.CreateObject("D")->AddComponent<Timed>();
    std::vector<int> ran;
    for (int i = 0; i < 300; ++i) {
        // Call i is asked for at about i * 0.02 s and due 10 s later, so the due times run from 10
        // s to nearly 16 s. This loop ends at 6 s, before the first.
        c->Invoke("Spawn", 10, [&ran, i] { ran.push_back(i); });
        // Belongs to another component and sits in the middle of the queue; had it run, its -1
        // would show up in ran.
        if (i == 150) other->Invoke("Gone", 10, [&ran] { ran.push_back(-1); });
        e.Frame(0.02);
    }
    other->CancelInvoke("Gone");
    EXPECT_TRUE(ran.empty()) << "none is due before 10 s";
    // 16 s more take game time to 22 s, well past the last call.
    for (int i = 0; i < 800; ++i) e.Frame(0.02);
    ASSERT_EQ(ran.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(ran[size_t(i)], i);
    EXPECT_FALSE(c->IsInvoking("Spawn"));
}

} // namespace
